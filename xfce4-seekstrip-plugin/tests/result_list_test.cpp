// SPDX-License-Identifier: GPL-2.0-or-later
// The result list's layout, insert positions, limits, counters and icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/locks.h"
#include "common/glib_owners.h"
#include "result_list.h"
#include "search_runner.h"
#include "tests/fixture.h"

namespace {

// Works out the expected rows on its own, as a measure for reset_results(). With only the first
// two sections enabled it gives MUSIC, a spacer, VIDEOS, a spacer and the closing row. With none
// enabled the list is empty and has no closing row either.
std::vector<std::string> empty_layout(const std::array<gint, SECTION_COUNT> &enabled)
{
    std::vector<std::string> rows;
    for (int section = 0; section < SECTION_COUNT; ++section) {
        if (enabled[section]) {
            rows.push_back(SECTION_TITLES[section]);
            rows.push_back(SPACER_TEXT);
        }
    }
    if (!rows.empty())
        rows.push_back(MORE_TEXT);
    return rows;
}

// The files are made once for the whole suite, while each test gets a new store and a record
// without a window. Tests hold the GDK lock themselves while they work on the list.
class ResultListTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string music = test_desktop().home + "/Music";
        for (int i = 1; i <= 12; ++i)
            write_file(music + "/track" + std::to_string(i) + ".mp3");
        // The literal is split because b, a and d are hex digits: written in one piece they would
        // be read as part of the \xff escape.
        write_file(music + "/\xff" "bad.mp3");
        write_file(test_desktop().home + "/Videos/film.avi");
        write_file(test_desktop().home + "/Apps/viewer.desktop",
                   "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\nIcon=image-x-generic\n");
        write_file(test_desktop().home + "/Apps/plain.desktop",
                   "[Desktop Entry]\nType=Application\nName=Plain\nExec=true\nIcon=no-such-icon-anywhere\n");
    }

    void SetUp() override
    {
        store = result_store_new();
        state = search_plugin_new(nullptr, store);
    }
    void TearDown() override
    {
        search_plugin_free(state);
        g_object_unref(store);
    }

    // A row that does not exist also gives false, so tests check the row's text first where it
    // matters. The model hands out a reference of its own with the icon, which is dropped here;
    // after that the pointer is only compared with null.
    bool row_has_icon(int index)
    {
        GtkTreeIter iter;
        if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), &iter, nullptr, index))
            return false;
        GdkPixbuf *icon = nullptr;
        gtk_tree_model_get(GTK_TREE_MODEL(store), &iter, COLUMN_ICON, &icon, -1);
        if (icon)
            g_object_unref(icon);
        return icon != nullptr;
    }

    // add_hit() takes a writable line that ends in a newline, the form in which locate prints a
    // path. The buffer lives only until the call returns.
    void add(const std::string &path)
    {
        std::string line = path + "\n";
        add_hit(state, line.data());
    }

    std::string music(int i) { return test_desktop().home + "/Music/track" + std::to_string(i) + ".mp3"; }

    GtkListStore *store = nullptr;
    SearchPlugin *state = nullptr;
};

TEST_F(ResultListTest, EmptyLayoutForEveryChoiceOfSections)
{
    GdkLock lock;
    // Bit i of the mask enables section i, so the 64 values cover every combination, from none to
    // all six.
    for (int mask = 0; mask < 1 << SECTION_COUNT; ++mask) {
        for (int section = 0; section < SECTION_COUNT; ++section)
            state->section_enabled[section] = (mask >> section) & 1;
        // The counters start at 3 so that the zeros checked below can only come from the reset.
        // Disabled sections must be cleared as well.
        state->hit_count.fill(3);
        state->shown_count.fill(3);
        reset_results(state);
        std::vector<std::string> rows = store_texts(store);
        ASSERT_EQ(rows, empty_layout(state->section_enabled)) << "sections " << mask;
        for (int section = 0; section < SECTION_COUNT; ++section) {
            EXPECT_EQ(state->hit_count[section], 0);
            EXPECT_EQ(state->shown_count[section], 0u);
            if (state->section_enabled[section]) {
                // Hits go to the spacer row's place, just below the header.
                ASSERT_LT(state->insert_pos[section], int(rows.size()));
                EXPECT_EQ(rows[state->insert_pos[section]], SPACER_TEXT) << mask << " " << section;
                EXPECT_EQ(rows[state->insert_pos[section] - 1], SECTION_TITLES[section]);
            }
        }
    }
    state->section_enabled.fill(1);
    reset_results(state);
    // Six sections with two rows each and the closing row make 13.
    EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr), 13);
}

TEST_F(ResultListTest, HitsGoBetweenTheirHeaderAndSpacer)
{
    GdkLock lock;
    state->section_enabled = {1, 1, 0, 0, 0, 0};
    reset_results(state);
    ASSERT_EQ(store_texts(store), (std::vector<std::string>{"MUSIC", " ", "VIDEOS", " ", "more..."}));
    // Rows 0 to 4 are MUSIC, spacer, VIDEOS, spacer, closing row. A video goes in at 3 and moves
    // only its own position, to 4; MUSIC stays at 1. The song put in at 1 then pushes everything
    // below it down, so VIDEOS moves on to 5. Without that shift the second video would land above
    // the first.
    EXPECT_EQ(state->insert_pos[SECTION_VIDEOS], 3);
    insert_row(state, SECTION_VIDEOS, "/v/one.avi");
    EXPECT_EQ(state->insert_pos[SECTION_MUSIC], 1);
    insert_row(state, SECTION_MUSIC, "/m/one.mp3\n");
    EXPECT_EQ(state->insert_pos[SECTION_VIDEOS], 5);
    insert_row(state, SECTION_VIDEOS, "/v/two.avi");
    insert_row(state, SECTION_PICTURES, "/p/one.png");  // disabled: no row
    insert_row(state, SECTION_MUSIC, "/m/\xff.mp3");    // not UTF-8: no row
    insert_row(state, SECTION_MUSIC, nullptr);
    EXPECT_EQ(store_texts(store), (std::vector<std::string>{"MUSIC", "/m/one.mp3", " ", "VIDEOS", "/v/one.avi",
                                                            "/v/two.avi", " ", "more..."}));
}

TEST_F(ResultListTest, NoSectionsNoRows)
{
    GdkLock lock;
    state->section_enabled.fill(0);
    reset_results(state);
    add(music(1));
    for (int section = 0; section < SECTION_COUNT; ++section)
        insert_row(state, section, "/x/y.mp3");
    EXPECT_TRUE(store_texts(store).empty());
    // The count goes by what was found, so it rises even for a section that has no rows.
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 1);  // counted, never shown
}

TEST_F(ResultListTest, EachSectionShowsUpToTheLimitAndCountsAll)
{
    GdkLock lock;
    reset_results(state);
    for (int i = 1; i <= 12; ++i)
        add(music(i));
    add(test_desktop().home + "/Videos/film.avi");
    // This file does not exist, so it must not be counted: the total below stays at 12 and does
    // not become 13.
    add(test_desktop().home + "/Music/gone.mp3");
    std::vector<std::string> expected = {"MUSIC"};
    for (int i = 1; i <= 5; ++i)
        expected.push_back(music(i));
    for (const char *row : {" ", "VIDEOS"})
        expected.push_back(row);
    expected.push_back(test_desktop().home + "/Videos/film.avi");
    for (const char *row : {" ", "PICTURES", " ", "APPLICATIONS", " ", "FILES", " ", "FOLDERS", " ", "more..."})
        expected.push_back(row);
    EXPECT_EQ(store_texts(store), expected);
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 12);
    EXPECT_EQ(state->shown_count[SECTION_MUSIC], 5u);
    EXPECT_EQ(state->hit_count[SECTION_VIDEOS], 1);

    // With a limit of 0 the list stays as it was after the reset, yet the hit is still counted.
    state->max_search_results = 0;
    reset_results(state);
    add(music(1));
    EXPECT_EQ(store_texts(store), empty_layout(state->section_enabled));
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 1);
}

// The limit is 2. The unreadable name uses up the first place without a row, track1 gets the
// second, and track2 is over the limit. So three hits are counted and one row is shown.
TEST_F(ResultListTest, AHitThatIsNotUtf8TakesAPlaceButNoRow)
{
    GdkLock lock;
    state->max_search_results = 2;
    reset_results(state);
    add(test_desktop().home + "/Music/\xff" "bad.mp3");
    add(music(1));
    add(music(2));
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 3);
    std::vector<std::string> rows = store_texts(store);
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3),
              (std::vector<std::string>{"MUSIC", music(1), " "}));
}

TEST_F(ResultListTest, RowsGetTheIconsOfTheirFiles)
{
    GdkLock lock;
    reset_results(state);
    add(music(1));
    add(test_desktop().home + "/Apps/viewer.desktop");
    add(test_desktop().home + "/Apps/plain.desktop");
    std::vector<std::string> rows = store_texts(store);
    ASSERT_EQ(rows[1], music(1));
    EXPECT_TRUE(row_has_icon(1));
    EXPECT_FALSE(row_has_icon(0));  // header
    EXPECT_FALSE(row_has_icon(2));  // spacer
    // The song at row 1 pushes the later rows down by one: APPLICATIONS stands at 7, and its two
    // hits follow at 8 and 9 in the order they were added.
    ASSERT_EQ(rows[8], test_desktop().home + "/Apps/viewer.desktop");
    EXPECT_TRUE(row_has_icon(8));
    ASSERT_EQ(rows[9], test_desktop().home + "/Apps/plain.desktop");
    EXPECT_FALSE(row_has_icon(9));
    EXPECT_FALSE(row_has_icon(int(rows.size()) - 1));  // "more..."
}

TEST_F(ResultListTest, IconNamesFallBackToFileNameAndLowerCase)
{
    GdkLock lock;
    struct Case {
        const char *value;
        bool found;
    } cases[] = {
        {"image-x-generic", true},
        {"/usr/share/pixmaps/image-x-generic.png", true},  // the file name without extension
        {"image-x-generic.xpm", true},
        {"IMAGE-X-GENERIC", true},  // lower-cased
        {"no-such-icon-anywhere", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case &c : cases) {
        auto icon = adopt_gobject(icon_for_name(c.value));
        EXPECT_EQ(bool(icon), c.found) << (c.value ? c.value : "(none)");
        if (icon) {
            // A found icon comes back 16 pixels wide, also when the name was reached through one
            // of the fallbacks.
            EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 16);
        }
    }
}

// Icons are kept from list to list; one that the theme gains shows from its next row on.
TEST_F(ResultListTest, AnIconTheThemeGainsShowsInTheNextRow)
{
    GdkLock lock;
    constexpr char NAME[] = "seekstrip-late-icon";
    reset_results(state);
    // The first lookup has to fail, and the failure must not be remembered: the same name is asked
    // for again below, once the theme has it.
    EXPECT_EQ(adopt_gobject(icon_for_name(NAME)).get(), nullptr);

    const std::string folder = test_desktop().root + "/late-icons";
    make_dir(folder);
    auto picture = adopt_gobject(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16));
    gdk_pixbuf_fill(picture.get(), 0x3366ccff);
    ASSERT_TRUE(gdk_pixbuf_save(picture.get(), (folder + "/" + NAME + ".png").c_str(), "png", nullptr, nullptr));
    // GTK finds loose pictures in a search folder by their file name without the extension, so the
    // file is named after the icon. The folder stays in the default theme for the rest of the
    // program, which is why the name is one that no other test uses.
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), folder.c_str());

    auto icon = adopt_gobject(icon_for_name(NAME));
    ASSERT_NE(icon.get(), nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 16);
}

}  // namespace
