// SPDX-License-Identifier: GPL-2.0-or-later
// The plugin's pieces inside the private test desktop: the panel picture,
// the settings file (a failed save keeps the old file), the corner change of
// Properties, and a plugin built through the panel layer torn down or
// configured while its workers run.
#include <dlfcn.h>
#include <errno.h>
#include <gdk-pixbuf/gdk-pixdata.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "common/locks.h"
#include "open_results.h"
#include "overflow_folder.h"
#include "panel/xfce_panel.h"
#include "panel_icon_pixdata.h"
#include "plugin.h"
#include "properties.h"
#include "search_runner.h"
#include "search_window.h"
#include "testing/gdk_pthread_lock.h"
#include "tests/fixture.h"

// The system's fsync, failing with EIO while `failing_fsync` is set: a disk
// that cannot keep what was written.
std::atomic<bool> failing_fsync{false};

// Defined in the test program itself, this version is found by the dynamic linker before the C
// library's, so code that calls fsync through the linker lands here. With the flag set it fails
// before the descriptor is touched; otherwise the call goes on to the real function. extern "C"
// keeps the plain symbol name that this depends on.
extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    // RTLD_NEXT looks for the next definition after this program's own. A search from the start
    // would find this function again and recurse without end. The static makes the lookup happen
    // once, on the first call.
    static auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (failing_fsync) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

namespace {

// The rows of a list without hits while all six sections are enabled: a header and a spacer for
// each, then the closing row, 13 in all.
const std::vector<std::string> EMPTY_LAYOUT = {"MUSIC", " ", "VIDEOS", " ", "PICTURES", " ", "APPLICATIONS",
                                               " ", "FILES", " ", "FOLDERS", " ", "more..."};

// The mask can only be read by setting it, so it is zero for a moment and then put back. A file
// created by another thread between the two calls would get its mode unmasked.
mode_t current_umask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Returns the lines of a file without the empty ones and the group headers, so that tests can
// compare keys alone. Comment lines are kept. For example "a=1\n\n[G]\nb=2" gives "a=1" and "b=2".
std::vector<std::string> file_lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::string content = read_file(path);
    for (std::string::size_type start = 0, end; start < content.size(); start = end + 1) {
        // A last line without a newline ends at the end of the content. The next start then lies
        // one past the size, which ends the loop.
        end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        if (end > start && content[start] != '[')
            lines.push_back(content.substr(start, end - start));
    }
    return lines;
}

TEST(PanelIcon, IsTheStatedStreamAndScalesToThePanel)
{
    GdkPixdata pixdata;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    ASSERT_TRUE(gdk_pixdata_deserialize(&pixdata, sizeof PANEL_ICON_PIXDATA, PANEL_ICON_PIXDATA, nullptr));
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_EQ(sizeof PANEL_ICON_PIXDATA, 1083u);
    EXPECT_EQ(pixdata.length, 1083);
    EXPECT_EQ(pixdata.pixdata_type,
              guint32(GDK_PIXDATA_COLOR_TYPE_RGBA | GDK_PIXDATA_SAMPLE_WIDTH_8 | GDK_PIXDATA_ENCODING_RLE));
    // 32 pixels of 4 bytes each (RGBA, 8 bits a sample) make a row of 128 bytes without padding.
    EXPECT_EQ(pixdata.rowstride, 128u);
    UniqueGObject<GdkPixbuf> icon(panel_icon_new());
    ASSERT_TRUE(icon);
    EXPECT_EQ(gdk_pixbuf_get_width(icon.get()), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(icon.get()), 32);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon.get()));

    // The picture is 5 pixels smaller than the button, but never below 1: 40 gives 35, 6 gives 1,
    // and 5 would give 0 and so gets 1.
    struct Case {
        gint size, image;
    };
    // At 5 pixels and below a 1-pixel picture stands in.
    for (Case c : {Case{40, 35}, Case{32, 27}, Case{6, 1}, Case{5, 1}, Case{1, 1}}) {
        GtkWidget *button = gtk_button_new();
        // A new widget has only a floating reference. Sinking it gives the owner a real one, so
        // the button outlives gtk_widget_destroy() below and is also released when an assertion
        // leaves the test early.
        UniqueGObject<GtkWidget> owned_button(GTK_WIDGET(g_object_ref_sink(button)));
        EXPECT_TRUE(set_panel_icon(nullptr, c.size, button));
        gint width = 0, height = 0;
        gtk_widget_get_size_request(button, &width, &height);
        EXPECT_EQ(width, c.size);
        EXPECT_EQ(height, c.size);
        // Both getters lend their result without a reference. The pointer is good only until the
        // next set_panel_icon() call replaces the image, which is why the later check fetches it
        // anew.
        GdkPixbuf *shown = gtk_image_get_pixbuf(GTK_IMAGE(gtk_button_get_image(GTK_BUTTON(button))));
        ASSERT_TRUE(shown) << c.size;
        EXPECT_EQ(gdk_pixbuf_get_width(shown), c.image) << c.size;
        EXPECT_EQ(gdk_pixbuf_get_height(shown), c.image) << c.size;
        // A second size replaces the image.
        set_panel_icon(nullptr, 20, button);
        EXPECT_EQ(gdk_pixbuf_get_width(gtk_image_get_pixbuf(GTK_IMAGE(gtk_button_get_image(GTK_BUTTON(button))))),
                  15);
        gtk_widget_destroy(button);
    }
}

// Gives each test its own window, result store and plugin record with default settings, and the
// path of a settings file inside the test desktop. The functions under test get path and state
// directly, so no panel plugin is needed here.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        store = result_store_new();
        state = search_plugin_new(window, store);
        path = test_desktop().root + "/settings/seekstrip-1.rc";
        make_dir(test_desktop().root + "/settings");
    }
    void TearDown() override
    {
        // The record goes first, while the window and the store it was built with still exist.
        search_plugin_free(state);
        g_object_unref(store);
        gtk_widget_destroy(window);
    }
    GtkWidget *window = nullptr;
    GtkListStore *store = nullptr;
    SearchPlugin *state = nullptr;
    std::string path;
};

// A read changes only the fields whose keys it finds; the others keep what search_plugin_new() put
// there. Three of the twelve keys are given here, and section_enabled_4 clears just the fifth
// entry of the array.
TEST_F(SettingsTest, MissingKeysKeepTheirDefaults)
{
    write_file(path, "max_search_results=3\ncoord_y=17\nsection_enabled_4=0\n");
    settings_read_file(path.c_str(), state);
    EXPECT_EQ(state->max_search_results, 3u);
    EXPECT_EQ(state->coord_y, 17);
    EXPECT_EQ(state->coord_x, gdk_screen_get_width(gdk_screen_get_default()) / 2);
    EXPECT_EQ(state->grow_corner, 1);
    EXPECT_EQ(state->decorated, 1);
    EXPECT_EQ(state->min_char_for_search, 2u);
    EXPECT_EQ(state->section_enabled, (std::array<gint, SECTION_COUNT>{1, 1, 1, 1, 0, 1}));
    // No file at all: everything stays.
    settings_read_file((path + ".none").c_str(), state);
    EXPECT_EQ(state->max_search_results, 3u);
}

TEST_F(SettingsTest, ValuesOutsideTheRangesStandAsTheyAre)
{
    // 4294967396 is 2^32 + 100, so a reader that dropped the upper bits would yield 100.
    // -2147483649 is one below the smallest int and would wrap to the largest. The last value does
    // not even fit 64 bits.
    write_file(path, "max_search_results=-1\ngrow_corner=9\ndecorated=4\nmin_char_for_search=50\n"
                     "section_enabled_2=-7\n"
                     // Beyond what an int holds: its nearest end, not the wrapped bits.
                     "coord_x=4294967396\ncoord_y=-2147483649\nsection_enabled_0=99999999999999999999999\n");
    settings_read_file(path.c_str(), state);
    EXPECT_EQ(state->max_search_results, G_MAXUINT);  // a negative limit is a very large one
    EXPECT_EQ(state->grow_corner, 9);
    EXPECT_EQ(state->decorated, 4);
    EXPECT_EQ(state->min_char_for_search, 50u);
    EXPECT_EQ(state->section_enabled[2], -7);
    EXPECT_EQ(state->coord_x, G_MAXINT);
    EXPECT_EQ(state->coord_y, G_MININT);
    EXPECT_EQ(state->section_enabled[0], G_MAXINT);
}

// The limit is unsigned in the record but goes through the file as a signed number: G_MAXUINT is
// written as -1 and must come back as G_MAXUINT. The twelve keys are six single settings and one
// for each of the six sections.
TEST_F(SettingsTest, WritesTheTwelveKeysInOrderAndReadsThemBack)
{
    state->max_search_results = G_MAXUINT;
    state->grow_corner = 2;
    state->decorated = 0;
    state->coord_x = -5;
    state->coord_y = 900;
    state->min_char_for_search = 4;
    state->section_enabled = {0, 1, 0, 1, 0, 1};
    ASSERT_TRUE(settings_write_file(path.c_str(), state));
    EXPECT_EQ(file_lines(path), (std::vector<std::string>{
                                    "max_search_results=-1", "grow_corner=2", "decorated=0", "coord_x=-5",
                                    "coord_y=900", "min_char_for_search=4", "section_enabled_0=0",
                                    "section_enabled_1=1", "section_enabled_2=0", "section_enabled_3=1",
                                    "section_enabled_4=0", "section_enabled_5=1"}));
    // A second record starts from the defaults, so values that match the first one's can only have
    // come from the file.
    SearchPlugin *again = search_plugin_new(window, store);
    settings_read_file(path.c_str(), again);
    EXPECT_EQ(again->max_search_results, G_MAXUINT);
    EXPECT_EQ(again->coord_x, -5);
    EXPECT_EQ(again->section_enabled, state->section_enabled);
    search_plugin_free(again);
}

// The first key of ours is on the second line, so the whole block goes there and both coord_x
// lines vanish into it. The translation stays in its place but takes the new value 4. What follows
// [Later] comes out byte for byte, even the two bytes that are not UTF-8.
TEST_F(SettingsTest, ASaveKeepsWhatElseTheFileHolds)
{
    // Hand-edited, or from a later version: lines of no key of ours, a
    // key given twice, keys in blanks, translations and a group of its own
    // that holds names like ours.
    write_file(path, "# my panel's search\n"
                     "  max_search_results = 9 \n"
                     "future_key=abc\n"
                     "coord_x=10\n"
                     "max_search_results[de]=7\n"
                     "coord_x=20\n"
                     "not a setting\n"
                     "\n"
                     "[Later]\n"
                     "grow_corner=3\n"
                     "colour=\xff\xfe\n");
    settings_read_file(path.c_str(), state);
    EXPECT_EQ(state->max_search_results, 9u);
    EXPECT_EQ(state->coord_x, 20) << "the last of a key given twice counts";
    EXPECT_EQ(state->grow_corner, 1) << "a key of another group was read as the plugin's";
    state->max_search_results = 4;
    state->coord_x = 30;
    state->grow_corner = 2;
    ASSERT_TRUE(settings_write_file(path.c_str(), state));
    // The twelve stand together, in their order, where the first stood.
    EXPECT_EQ(read_file(path), "# my panel's search\n"
                               "max_search_results=4\n"
                               "grow_corner=2\n"
                               "decorated=1\n"
                               "coord_x=30\n"
                               "coord_y=" + std::to_string(state->coord_y) + "\n"
                               "min_char_for_search=2\n"
                               "section_enabled_0=1\n"
                               "section_enabled_1=1\n"
                               "section_enabled_2=1\n"
                               "section_enabled_3=1\n"
                               "section_enabled_4=1\n"
                               "section_enabled_5=1\n"
                               "future_key=abc\n"
                               "max_search_results[de]=4\n"
                               "not a setting\n"
                               "\n"
                               "[Later]\n"
                               "grow_corner=3\n"
                               "colour=\xff\xfe\n");
    SearchPlugin *again = search_plugin_new(window, store);
    settings_read_file(path.c_str(), again);
    EXPECT_EQ(again->max_search_results, 4u);
    EXPECT_EQ(again->coord_x, 30);
    EXPECT_EQ(again->grow_corner, 2);
    search_plugin_free(again);
    // None of them yet: they come after the top level, before any group.
    write_file(path, "other=1\n[Later]\ngrow_corner=3\n");
    ASSERT_TRUE(settings_write_file(path.c_str(), again = search_plugin_new(window, store)));
    search_plugin_free(again);
    std::vector<std::string> lines = split_lines(read_file(path));
    // Fifteen lines: other=1, the twelve keys, and the two lines of [Later]. The key block thus
    // takes indexes 1 to 12, and the foreign group begins at 13.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "other=1");
    EXPECT_EQ(lines[1], "max_search_results=5");
    EXPECT_EQ(lines[12], "section_enabled_5=1");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 13, lines.end()),
              (std::vector<std::string>{"[Later]", "grow_corner=3"}));
    // A file too large to be read, so whose content could not be kept, is
    // left as it is.
    const std::string large = std::string(200 * 1024, '#') + "\nmax_search_results=9\n";
    write_file(path, large);
    EXPECT_FALSE(settings_write_file(path.c_str(), state));
    EXPECT_EQ(read_file(path), large);
}

TEST_F(SettingsTest, WhatASaveWritesIsReadBackInTheUsersLanguage)
{
    // The reader takes a key's translation for the language of messages
    // over the key itself: C.UTF-8 reads the translation "C".
    const std::string language = setlocale(LC_MESSAGES, nullptr);
    // The locale belongs to the whole process, so the old one is kept as a string of our own: the
    // buffer setlocale() returns may be overwritten by the next call.
    ASSERT_TRUE(setlocale(LC_MESSAGES, "C.UTF-8"));
    write_file(path, "max_search_results=9\nmax_search_results[C]=7\n  coord_x[de] = 8\n");
    settings_read_file(path.c_str(), state);
    const guint read_first = state->max_search_results;
    state->max_search_results = 4;
    state->coord_x = 30;
    const bool saved = settings_write_file(path.c_str(), state);
    SearchPlugin *again = search_plugin_new(window, store);
    settings_read_file(path.c_str(), again);
    const guint read_back = again->max_search_results;
    search_plugin_free(again);
    // The locale is put back before anything is asserted. A failed ASSERT leaves the function at
    // once, and later tests would then run in the wrong language. This is why the results are
    // first gathered in local variables.
    setlocale(LC_MESSAGES, language.c_str());
    ASSERT_EQ(read_first, 7u) << "the translation was not read, so the case shows nothing";
    ASSERT_TRUE(saved);
    EXPECT_EQ(read_back, 4u);
    // Each translation stays where it stood and says what was saved.
    const std::vector<std::string> lines = split_lines(read_file(path));
    // A count of exactly one shows that the translation was neither dropped nor written a second
    // time beside the block. The blanks around the coord_x translation are gone, as its line is
    // written anew.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "max_search_results[C]=4"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "coord_x[de]=30"), 1);
}

// The old content is 35 bytes and fits under the limit of 40, while the twelve keys do not: the
// six section lines alone take 20 bytes each. The save therefore fails partway through its writing
// and must leave the old file whole.
TEST_F(SettingsTest, ASaveCutShortKeepsTheOldFile)
{
    const std::string old_content = "max_search_results=9\ngrow_corner=3\n";
    write_file(path, old_content);
    state->max_search_results = 12;
    // A child whose files may not grow past 40 bytes, as on a full disk.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default the signal for passing the size limit kills the process. Ignored, it lets the
        // write fail with an error instead, which is the path the save has to handle.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {40, 40};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit() ends the child without running the parent's exit handlers or flushing its copied
        // buffers, and keeps it from going on with the other tests. Code 3 tells a refused save
        // from a successful one, and a crash shows up as no normal exit at all.
        _exit(settings_write_file(path.c_str(), state) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the cut save was reported as done";
    EXPECT_EQ(read_file(path), old_content);
    Owner<GDir, g_dir_close> dir(g_dir_open((test_desktop().root + "/settings").c_str(), 0, nullptr));
    ASSERT_TRUE(dir);
    std::vector<std::string> names;
    while (const gchar *name = g_dir_read_name(dir.get()))
        names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{"seekstrip-1.rc"}) << "no temporary file is left";
}

// Here the writes themselves succeed and only the flush to disk fails. The same save is repeated
// at the end with a working fsync, which shows that nothing but the flush was in its way.
TEST_F(SettingsTest, ASaveTheDiskCannotKeepIsNoSave)
{
    const std::string old_content = "max_search_results=9\n";
    write_file(path, old_content);
    state->max_search_results = 12;
    failing_fsync = true;
    bool saved = settings_write_file(path.c_str(), state);
    // The flag acts on the whole process, so it is set around this one save only.
    failing_fsync = false;
    EXPECT_FALSE(saved) << "a save whose data never reached the disk was reported as done";
    EXPECT_EQ(read_file(path), old_content);
    EXPECT_TRUE(settings_write_file(path.c_str(), state));
}

// Replacing the path itself would turn the link into a plain file and leave the linked file out of
// date. The save has to reach the link's target, and must also keep the target's mode of 0600
// rather than give it that of a new file.
TEST_F(SettingsTest, ASettingsFileKeptThroughALinkStaysWhereItIsWithItsMode)
{
    const std::string kept = test_desktop().root + "/dotfiles/seekstrip.rc";
    write_file(kept, "grow_corner=3\n");
    ASSERT_EQ(g_chmod(kept.c_str(), 0600), 0);
    ASSERT_EQ(symlink(kept.c_str(), path.c_str()), 0);
    state->grow_corner = 0;
    ASSERT_TRUE(settings_write_file(path.c_str(), state));
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_EQ(read_file(path), read_file(kept));
    EXPECT_NE(read_file(kept).find("grow_corner=0\n"), std::string::npos);
    struct stat status;
    ASSERT_EQ(stat(kept.c_str(), &status), 0);
    // The mask 07777 cuts off the file type, which st_mode carries beside the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    g_remove(path.c_str());
    // A first save makes a file others may read, as panels' settings are.
    ASSERT_TRUE(settings_write_file(path.c_str(), state));
    // lstat() looks at the path itself, so a link left there would not pass for a regular file.
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // A new file gets 0644 less the process's mask: 0644 under a mask of 022, 0600 under 077.
    EXPECT_EQ(status.st_mode & 07777, 0644u & ~current_umask());
}

TEST_F(SettingsTest, ASettingsFileThatIsNoRegularFileLeavesTheDefaults)
{
    struct Case {
        const char *what;
        std::function<int()> plant;
    } cases[] = {
        {"a pipe nobody writes", [this] { return mkfifo(path.c_str(), 0644); }},
        // A device of our own like /dev/zero, so that a save that did
        // replace it harms no device of the machine.
        {"a link to a device that never ends", [this] {
             // Character device 1:5 is the number of /dev/zero on Linux, and making such a node
             // takes privileges. The two results are joined with | so that both calls run and the
             // sum is 0 only when both succeeded.
             const std::string zero = test_desktop().root + "/settings-zero";
             g_remove(zero.c_str());
             return mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) | symlink(zero.c_str(), path.c_str());
         }},
        {"a folder", [this] { return g_mkdir(path.c_str(), 0755); }},
    };
    // A reader that blocks never returns: the alarm ends the test instead.
    alarm(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the path for the next case whatever stands there, a pipe, a link or a folder. A
        // link is removed itself, and its target is left alone.
        std::filesystem::remove_all(path);
        ASSERT_EQ(c.plant(), 0);
        SearchPlugin *fresh = search_plugin_new(window, store);
        // 7 differs from the default of 5, so finding it afterwards shows that the read left the
        // record alone rather than resetting it.
        fresh->max_search_results = 7;
        settings_read_file(path.c_str(), fresh);
        EXPECT_EQ(fresh->max_search_results, 7u);
        EXPECT_EQ(fresh->grow_corner, 1);
        search_plugin_free(fresh);
        // Nor is it replaced by a save.
        EXPECT_FALSE(settings_write_file(path.c_str(), state));
    }
    // Without this the pending alarm would go off during a later test and end the whole program.
    alarm(0);
    std::filesystem::remove_all(path);
}

TEST_F(SettingsTest, ASaveIntoAMissingFolderChangesNothing)
{
    EXPECT_FALSE(settings_write_file((test_desktop().root + "/no such folder/seekstrip-1.rc").c_str(), state));
}

TEST_F(SettingsTest, ANewCornerKeepsTheWindowWhereItWas)
{
    // The left and top edges are at 100 and 200, the right and bottom ones at 100 + 150 = 250 and
    // 200 + 300 = 500. Each corner must store the pair of edges it lies on. The unknown corner 9
    // is stored as given but gets the top left point.
    const WindowRectangle last{100, 200, 150, 300};
    struct Case {
        gint corner, x, y;
    };
    for (Case c : {Case{CORNER_TOP_LEFT, 100, 200}, Case{CORNER_TOP_RIGHT, 250, 200},
                   Case{CORNER_BOTTOM_LEFT, 100, 500}, Case{CORNER_BOTTOM_RIGHT, 250, 500}, Case{9, 100, 200}}) {
        change_grow_corner(state, c.corner, last);
        EXPECT_EQ(state->grow_corner, c.corner);
        EXPECT_EQ(state->coord_x, c.x) << c.corner;
        EXPECT_EQ(state->coord_y, c.y) << c.corner;
        gint x = 0, y = 0;
        // Shown again at that size, the window covers the same rectangle.
        if (corner_origin(state, last.width, last.height, &x, &y)) {
            EXPECT_EQ(x, last.x);
            EXPECT_EQ(y, last.y);
        }
    }
    // A window last seen at the coordinates' far end (a settings file may put
    // its point anywhere an int reaches) keeps its new corner at that end.
    change_grow_corner(state, CORNER_BOTTOM_RIGHT, WindowRectangle{G_MAXINT, G_MAXINT, 150, 300});
    // The far edges would be at G_MAXINT + 150 and G_MAXINT + 300, which an int cannot hold. The
    // sums have to stop at G_MAXINT and not wrap to negative coordinates.
    EXPECT_EQ(state->coord_x, G_MAXINT);
    EXPECT_EQ(state->coord_y, G_MAXINT);
    // The rectangle comes from the remembered corner and the window's size.
    gtk_window_resize(GTK_WINDOW(window), 150, 300);
    state->grow_corner = CORNER_BOTTOM_RIGHT;
    state->coord_x = 250;
    state->coord_y = 500;
    // This is the way back from the stored point: 250 - 150 = 100 and 500 - 300 = 200.
    WindowRectangle seen = last_window_rectangle(state);
    EXPECT_EQ((std::vector<gint>{seen.x, seen.y, seen.width, seen.height}), (std::vector<gint>{100, 200, 150, 300}));
}

// A plugin built through the panel layer as the program builds it, with a
// locate that streams hits for a few seconds.
class RunningPluginTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string home = test_desktop().home;
        for (int i = 0; i < 5; ++i)
            write_file(home + "/Music/song" + std::to_string(i) + ".mp3");
        const std::string bin = test_desktop().root + "/stream-bin";
        // The script answers --help at once and otherwise prints 150 paths with a pause of 0.02 s
        // after each, so a search lasts at least 3 seconds. The remainder i % 5 goes through song0
        // to song4, files that exist.
        write_file(bin + "/locate", "#!/bin/sh\n[ \"$1\" = --help ] && exit 0\nfor i in $(seq 1 150); do printf '%s\\n' '" + home
                                        + "/Music/song'$((i % 5))'.mp3'; sleep 0.02; done\n");
        write_file(bin + "/thunar", "#!/bin/sh\nexit 0\n");
        g_chmod((bin + "/locate").c_str(), 0755);
        g_chmod((bin + "/thunar").c_str(), 0755);
        g_setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), TRUE);

        char program[] = "xfce4-seekstrip-plugin";
        char *argv[] = {program, nullptr};
        plugin = XFCE_PANEL_PLUGIN(xfce_external_panel_plugin_new(1, argv, plugin_construct));
        ASSERT_TRUE(plugin);
        // GLib sets the member to null when the plugin object goes away. Tests and TearDown() can
        // so tell whether it has already been removed.
        g_object_add_weak_pointer(G_OBJECT(plugin), reinterpret_cast<gpointer *>(&plugin));
        gtk_widget_show(GTK_WIDGET(plugin));
        state = plugin_state(plugin);
        // Construction took the GDK lock, as for the program's main loop.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_threads_leave();
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    void TearDown() override
    {
        if (plugin) {
            // The lock is held for the removal only. The wait below has to run without it, or work
            // that needs the GDK lock could not come to its end.
            GdkLock lock;
            xfce_panel_plugin_remove(plugin);
        }
        EXPECT_TRUE(wait_until([] { return search_workers_running() == 0 && exports_running() == 0; }));
    }
    // Takes the GDK lock for a single read, so it can be polled from wait_until() while the search
    // goes on filling the list.
    gint music_hits()
    {
        GdkLock lock;
        return state->hit_count[SECTION_MUSIC];
    }
    // Changing the entry's text is what starts a search; the tests then wait for hits instead of
    // expecting them on return.
    void type(const char *query)
    {
        GdkLock lock;
        gtk_entry_set_text(GTK_ENTRY(state->query_entry), query);
    }
    XfcePanelPlugin *plugin = nullptr;
    SearchPlugin *state = nullptr;
};

TEST_F(RunningPluginTest, RemovedWhileASearchStreamsAndAnExportRuns)
{
    type("song");
    {
        GdkLock lock;
        activate_row(state, "more...");
    }
    // Waits until both kinds of work are under way, so that the removal below meets a search in
    // the middle of its output and an export that has not finished.
    ASSERT_TRUE(wait_until([this] { return music_hits() > 3 && exports_running() > 0; }));
    EXPECT_GT(search_workers_running(), 0);
    {
        GdkLock lock;
        xfce_panel_plugin_remove(plugin);
    }
    EXPECT_EQ(plugin, nullptr) << "the plugin's widget is gone with its toplevel";
    // The workers go on to their end without the record.
    EXPECT_TRUE(wait_until([] { return search_workers_running() == 0 && exports_running() == 0; }, 30));
    // With the last worker and export gone, the overflow folder must be gone too, and the settings
    // file must hold its twelve keys; file_lines() leaves out group headers.
    EXPECT_FALSE(g_file_test(overflow_folder_path().c_str(), G_FILE_TEST_EXISTS));
    const std::string rc = test_desktop().root + "/config/xfce4/panel/seekstrip-0.rc";
    EXPECT_EQ(file_lines(rc).size(), 12u);
}

// Answers the Properties dialog once it shows.
gboolean close_properties(gpointer)
{
    // The list is ours to free, but the windows in it are not, so only the list cells are
    // released.
    Owner<GList, g_list_free> windows(gtk_window_list_toplevels());
    bool closed = false;
    for (GList *w = windows.get(); w; w = w->next) {
        const gchar *title = gtk_window_get_title(GTK_WINDOW(w->data));
        // A window may have no title, and g_str_equal() must not be given null, so the title is
        // tested first. A dialog that is not yet visible is passed over until a later round.
        if (GTK_IS_DIALOG(w->data) && title && g_str_equal(title, "Properties") && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CLOSE);
            closed = true;
        }
    }
    // The timeout comes again until it has found and answered the dialog, so it may be started
    // before the dialog exists.
    return closed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// The Properties dialog's check button without a label: the decorations'.
GtkWidget *decoration_button(GtkWidget *widget)
{
    // A radio button is a kind of check button in GTK, so it has to be ruled out by name. The
    // search goes depth first through the containers and returns the first match, or null when
    // there is none.
    if (GTK_IS_CHECK_BUTTON(widget) && !GTK_IS_RADIO_BUTTON(widget) && !gtk_button_get_label(GTK_BUTTON(widget)))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    UniqueGList<> children(gtk_container_get_children(GTK_CONTAINER(widget)));
    for (GList *child = children.get(); child; child = child->next)
        if (GtkWidget *found = decoration_button(GTK_WIDGET(child->data)))
            return found;
    return nullptr;
}

TEST_F(RunningPluginTest, TheDecorationBoxSwitchesTheWindowAtOnce)
{
    struct Seen {
        SearchPlugin *state;
        std::vector<bool> decorated;  // after each click, while the dialog is open
    } seen{state, {}};
    GdkLock lock;
    ASSERT_TRUE(gtk_window_get_decorated(GTK_WINDOW(state->search_window)));
    // The timeout has to be set up before show_properties(), which returns only once the dialog is
    // answered. GDK calls it with its lock held, so it takes none itself. The pointer to the local
    // record stays good, as the last round happens before that return.
    gdk_threads_add_timeout(100, [](gpointer data) {
        auto *watched = static_cast<Seen *>(data);
        UniqueGList<> windows(gtk_window_list_toplevels());
        for (GList *w = windows.get(); w; w = w->next) {
            const gchar *title = gtk_window_get_title(GTK_WINDOW(w->data));
            if (!GTK_IS_DIALOG(w->data) || !title || !g_str_equal(title, "Properties"))
                continue;
            GtkWidget *button = decoration_button(GTK_WIDGET(w->data));
            for (int click = 0; button && click < 2; ++click) {
                gtk_button_clicked(GTK_BUTTON(button));
                watched->decorated.push_back(gtk_window_get_decorated(GTK_WINDOW(watched->state->search_window)));
            }
            // The window starts decorated, so the two clicks recorded above give false, then true.
            // This third one is not recorded; it leaves the decorations off, which the checks
            // after the dialog has closed expect to last.
            gtk_button_clicked(GTK_BUTTON(button));
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CLOSE);
            return gboolean(G_SOURCE_REMOVE);
        }
        return gboolean(G_SOURCE_CONTINUE);
    }, &seen);
    show_properties(plugin, state);
    EXPECT_EQ(seen.decorated, (std::vector<bool>{false, true}));
    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(state->search_window)));
    EXPECT_EQ(state->decorated, 0);
}

TEST_F(RunningPluginTest, PropertiesStopsTheSearchBehindIt)
{
    type("song");
    ASSERT_TRUE(wait_until([this] { return music_hits() > 3; }));
    // From here to the end the test holds the GDK lock, apart from the pause below. It is taken
    // only after the wait, since music_hits() locks for itself.
    GdkLock lock;
    gdk_threads_add_timeout(100, close_properties, nullptr);
    show_properties(plugin, state);
    EXPECT_EQ(current_search_get(), nullptr);
    EXPECT_EQ(store_texts(state->result_store), EMPTY_LAYOUT);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(state->query_entry)), "song") << "the query stays";
    EXPECT_FALSE(gtk_widget_get_visible(state->search_window));
    // locate still prints; nothing may come back into the list.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_threads_leave();
    // The condition is never true, so this just lets half a second pass with the lock free, time
    // for up to about 25 more lines from the script. A late hit would have every chance to get
    // into the list.
    wait_until([] { return false; }, 0.5);
    // The lock is taken back for the reads below, and because the GdkLock above will release it
    // when the test ends.
    gdk_threads_enter();
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_EQ(store_texts(state->result_store), EMPTY_LAYOUT);
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 0);
}

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The test desktop has to stand before gtk_init(), which connects to whatever display the
    // environment names at that moment.
    test_desktop_setup();
    search_threads_init();
    gtk_init(&argc, &argv);
    // GDK's thread support itself is set up by plugin_construct.
    use_pthread_gdk_lock();
    // The result is kept so that the desktop can be taken down before the program ends with it.
    int status = RUN_ALL_TESTS();
    test_desktop_teardown();
    return status;
}
