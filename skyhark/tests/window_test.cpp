// SPDX-License-Identifier: GPL-2.0-or-later
// The main window under a private X server: rows, lights, menus, columns
// and the About window, read through the widgets and the rows' model.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "about.h"
#include "common/glib_owners.h"
#include "light_images.h"
#include "testing/temp_folder.h"
#include "window_test_support.h"

namespace {

// Drives the main window through its row updates, light expiry, menus and column clicks, then
// checks the result by reading the list store back as plain Row values. A test feeds update_row or
// update_rows with addresses whose first byte is its own, and takes a fresh snapshot through
// all_rows or row_of, since a Row does not follow later updates. The window, its store, the sort
// state and activation_time are shared by the tests of one process, so a test that picks another
// activation time puts 3 seconds back before it ends. The last two tests need no fixture and check
// how images are loaded and scaled.
struct Row {
    std::string address, ssid, vendor, strength, packets;
    // Both images are borrowed: all_rows drops the references it was given, so a pointer is good
    // only while the store still holds that image. Read the row again after an update instead of
    // keeping these.
    GdkPixbuf *bar = nullptr;
    GdkPixbuf *light = nullptr;
    // gtk_tree_model_get writes through the address of this field and of last_seen using the
    // column's own type, so both must keep the C types of their store columns.
    gboolean active = FALSE;
    glong last_seen = 0;
};

// Walks the model in its current order, so with a sort in force the vector is in sorted order. The
// ordering tests depend on that. An empty store gives an empty vector.
std::vector<Row> all_rows()
{
    GtkTreeModel *model = GTK_TREE_MODEL(main_window_store());
    std::vector<Row> rows;
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        gchar *texts[5];
        Row row;
        // The list is pairs of column and address, ended by -1. Strings come back as new copies
        // and images with an added reference, which is why both are released further down.
        gtk_tree_model_get(model, &iter, COLUMN_ADDRESS, &texts[0], COLUMN_SSID, &texts[1], COLUMN_VENDOR,
                           &texts[2], COLUMN_STRENGTH, &texts[3], COLUMN_PACKETS, &texts[4], COLUMN_BAR,
                           &row.bar, COLUMN_LIGHT, &row.light, COLUMN_ACTIVE, &row.active, COLUMN_LAST_SEEN,
                           &row.last_seen, -1);
        // A std::string cannot be built from a null pointer, so this needs each row to have its
        // five texts set.
        row.address = texts[0];
        row.ssid = texts[1];
        row.vendor = texts[2];
        row.strength = texts[3];
        row.packets = texts[4];
        for (gchar *text : texts)
            g_free(text);
        // The store keeps its own references; these are for reading only.
        if (row.bar)
            g_object_unref(row.bar);
        if (row.light)
            g_object_unref(row.light);
        rows.push_back(row);
    }
    return rows;
}

// Reads the whole store again on each call. A missing address is recorded as a failure but does
// not stop the test: the caller gets an empty Row with null images, so callers check an image with
// ASSERT_TRUE before measuring it.
Row row_of(const std::string &address)
{
    for (const Row &row : all_rows())
        if (row.address == address)
            return row;
    ADD_FAILURE() << "no row " << address;
    return {};
}

// Whole seconds of the wall clock, the unit last_seen is compared in. Two calls within one second
// are equal, so bounds taken around an update have to be inclusive.
long seconds_now()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return long(now.tv_sec);
}

// Each test uses addresses of its own (first byte), as rows are never removed.
std::array<std::uint8_t, 6> mac(std::uint8_t test, std::uint8_t last)
{
    // The four middle bytes must match the digits written out in address(), or row_of would look
    // for a row that was never made.
    return {test, 0x0a, 0x1b, 0x2c, 0x3d, last};
}

// The text under which the store shows mac(test, last): mac(1, 0x4e) becomes "01:0a:1b:2c:3d:4e",
// in lower case and with leading zeros.
std::string address(std::uint8_t test, std::uint8_t last)
{
    // Six pairs of digits and five colons make 17 characters, plus the closing zero byte.
    std::array<char, 18> text;
    g_snprintf(text.data(), text.size(), "%02x:0a:1b:2c:3d:%02x", test, last);
    return text.data();
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_main_window();
        // Clicks on column headings change the sort state of the shared store, so an earlier test
        // may have left it sorted. Starting unsorted also means that the first click on a column
        // sorts ascending, which the sorting tests count on.
        gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(main_window_store()),
                                             GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID, GTK_SORT_ASCENDING);
    }
};

TEST_F(Window, IsBuiltWithItsMenusAndStatusBar)
{
    GtkWidget *window = test_main_window();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Skyhark");
    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
    // Wider when the columns need it (below).
    EXPECT_GE(width, 820);
    EXPECT_EQ(height, 300);
    std::vector<GtkWidget *> box = window_box_children();
    // Fatal, unlike most checks here, because the lines below index into the vector.
    ASSERT_EQ(box.size(), 3u);
    EXPECT_TRUE(GTK_IS_MENU_BAR(box[0]));
    EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(box[1]));
    EXPECT_TRUE(GTK_IS_STATUSBAR(box[2]));
    EXPECT_TRUE(gtk_widget_get_visible(window));

    std::vector<std::string> titles;
    for (GtkWidget *top : children_of(box[0]))
        titles.push_back(item_label(top));
    // The underscores mark the keyboard mnemonics and are part of the raw label, so menu_of is
    // given them as well.
    EXPECT_EQ(titles, (std::vector<std::string>{"_File", "_Activation Time", "_Show Columns", "_Help"}));

    std::vector<GtkWidget *> file = menu_of("_File");
    ASSERT_EQ(file.size(), 3u);
    // A stock item has the stock id as its label, not the translated text the user sees.
    EXPECT_EQ(item_label(file[0]), GTK_STOCK_PREFERENCES);
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(file[1]));
    EXPECT_FALSE(gtk_widget_get_sensitive(file[1]));
    EXPECT_EQ(item_label(file[2]), GTK_STOCK_QUIT);
    std::vector<GtkWidget *> help = menu_of("_Help");
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(item_label(help[0]), "_About");
    GtkWidget *image = gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(help[0]));
    ASSERT_TRUE(GTK_IS_IMAGE(image));
    // When its file cannot be read, GtkImage shows a stock broken-image icon instead, and the
    // storage type is then no longer a pixbuf.
    EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_PIXBUF) << "about_menu.png not loaded";
}

TEST_F(Window, ColumnsHaveTheirTitlesOrderAndSorting)
{
    struct Expected {
        const char *title;
        int width;
        int sorts_by;
    };
    // Strength and its bar share one sort id because the bar draws the same number. Strength and
    // packet count have sort ids apart from their text columns, as text order would put "100%"
    // before "20%".
    const Expected expected[] = {{"Ethernet Address", 110, COLUMN_ADDRESS},
                                 {"SSID", 150, COLUMN_SSID},
                                 {"Manufacturer", 150, COLUMN_VENDOR},
                                 {"Strength", 60, SORT_BY_STRENGTH},
                                 {"Strength Bar", 200, SORT_BY_STRENGTH},
                                 {"Packet Count", 100, SORT_BY_PACKETS},
                                 {"Active", 20, COLUMN_LAST_SEEN}};
    GList *columns = gtk_tree_view_get_columns(main_window_view());
    ASSERT_EQ(g_list_length(columns), 7u);
    int i = 0;
    for (GList *l = columns; l; l = l->next, ++i) {
        GtkTreeViewColumn *column = GTK_TREE_VIEW_COLUMN(l->data);
        // The list counts from 0 and main_window_column from 1.
        EXPECT_EQ(column, main_window_column(i + 1));
        EXPECT_STREQ(gtk_tree_view_column_get_title(column), expected[i].title);
        // With fixed sizing the cells' contents do not widen a column, so its width has to be
        // chosen to fit them beforehand.
        EXPECT_EQ(gtk_tree_view_column_get_sizing(column), GTK_TREE_VIEW_COLUMN_FIXED);
        // At least the layout's width; more when the font needs it (below).
        EXPECT_GE(gtk_tree_view_column_get_fixed_width(column), expected[i].width);
        EXPECT_EQ(gtk_tree_view_column_get_sort_column_id(column), expected[i].sorts_by);
        EXPECT_TRUE(gtk_tree_view_column_get_visible(column));
        // A text cut by its column ends in an ellipsis.
        UniqueGList<> renderers(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)));
        ASSERT_TRUE(renderers);
        // The bar and the light are drawn by renderers that are not text and have no "ellipsize"
        // property to read.
        if (GTK_IS_CELL_RENDERER_TEXT(renderers->data)) {
            PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
            g_object_get(renderers->data, "ellipsize", &ellipsize, nullptr);
            EXPECT_EQ(ellipsize, PANGO_ELLIPSIZE_END) << expected[i].title;
        }
    }
    // Frees the list alone; the columns in it belong to the view.
    g_list_free(columns);
    EXPECT_TRUE(gtk_tree_view_get_rules_hint(main_window_view()));
}

TEST_F(Window, ANewNodeGetsARowWithBarAndOnLight)
{
    // The clock is read on both sides of the update, so the check on last_seen holds even when the
    // second turns over in between.
    long before = seconds_now();
    update_row(mac(1, 0x4e).data(), "Home Net", "Acme Radio", 40, 1);
    long after = seconds_now();
    Row row = row_of(address(1, 0x4e));
    EXPECT_EQ(row.ssid, "Home Net");
    EXPECT_EQ(row.vendor, "Acme Radio");
    EXPECT_EQ(row.strength, "40%");
    EXPECT_EQ(row.packets, "1");
    ASSERT_TRUE(row.bar);
    // A full bar is 200 pixels wide, two for each percent, so 40 percent gives 80.
    EXPECT_EQ(gdk_pixbuf_get_width(row.bar), 80);
    EXPECT_EQ(gdk_pixbuf_get_height(row.bar), 15);
    EXPECT_TRUE(row.active);
    ASSERT_TRUE(row.light);
    // Compares pointers: the row has to hold the very image that on_light_image returns, not a
    // copy with equal pixels.
    EXPECT_EQ(row.light, on_light_image());
    EXPECT_EQ(gdk_pixbuf_get_height(row.light), 15);
    EXPECT_GE(row.last_seen, before);
    EXPECT_LE(row.last_seen, after);
}

// Rows are one line high, all of them as high as the first: a text that
// breaks its line would make every row two lines high and show half of
// itself. A manufacturer file is anyone's to replace.
TEST_F(Window, AManufacturerTextShowsItsFirstLineOnly)
{
    // U+2028, a carriage return and U+2029 each end the first line, and an ellipsis (U+2026) takes
    // the place of the break and what follows. The third case gets one although nothing follows
    // the break. The byte 0xff is not valid UTF-8 and becomes the replacement character U+FFFD,
    // with the rest of the text kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Acme\u2028Radio", "Acme\u2026"},
        {"Acme\rRadio", "Acme\u2026"},
        {"Acme\u2029", "Acme\u2026"},
        {"Plain Radio", "Plain Radio"},
        {std::string("Bad \xff byte"), "Bad \ufffd byte"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case needs an address of its own, since a row keeps the manufacturer from its first
        // update and would ignore the later ones.
        update_row(mac(0x77, std::uint8_t(i)).data(), "ssid", cases[i].first.c_str(), 40, 1);
        EXPECT_EQ(row_of(address(0x77, std::uint8_t(i))).vendor, cases[i].second) << i;
    }
}

TEST_F(Window, UpdatesChangeTheSameRow)
{
    update_row(mac(2, 1).data(), "first", "Acme", 40, 1);
    update_row(mac(2, 2).data(), "second", "Other", 10, 1);
    std::size_t rows = all_rows().size();
    // Passes a new SSID and manufacturer on purpose: the row keeps the ones it was made with, and
    // only the strength, the bar and the packet count follow. At 60 percent the bar grows from 80
    // to 120 pixels.
    update_row(mac(2, 1).data(), "renamed", "Changed", 60, 2);
    EXPECT_EQ(all_rows().size(), rows) << "an update added a row";
    Row row = row_of(address(2, 1));
    EXPECT_EQ(row.ssid, "first");
    EXPECT_EQ(row.vendor, "Acme");
    EXPECT_EQ(row.strength, "60%");
    EXPECT_EQ(row.packets, "2");
    ASSERT_TRUE(row.bar);
    EXPECT_EQ(gdk_pixbuf_get_width(row.bar), 120);
    EXPECT_EQ(row_of(address(2, 2)).strength, "10%") << "the neighbour changed";
    // Long SSIDs keep their first 255 characters.
    std::string long_ssid(300, 's');
    // The SSID is taken when a row is made, so the long one needs a fresh address to be seen at
    // all.
    update_row(mac(2, 3).data(), long_ssid.c_str(), "Acme", 5, 1);
    EXPECT_EQ(row_of(address(2, 3)).ssid, std::string(255, 's'));
}

// Compares sizes and channel counts first, then the pixels line by line. The lines cannot be
// compared as one block, because each may end in padding up to the rowstride, and padding bytes
// mean nothing.
bool same_pixels(GdkPixbuf *a, GdkPixbuf *b)
{
    int width = gdk_pixbuf_get_width(a), height = gdk_pixbuf_get_height(a);
    if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b) ||
        gdk_pixbuf_get_n_channels(a) != gdk_pixbuf_get_n_channels(b))
        return false;
    // The bytes of a line that hold pixels, without the padding. One byte per channel, as
    // gdk-pixbuf stores 8 bits per sample.
    std::size_t row_bytes = std::size_t(width) * std::size_t(gdk_pixbuf_get_n_channels(a));
    for (int y = 0; y < height; ++y)
        if (std::memcmp(gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a),
                        gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b), row_bytes) != 0)
            return false;
    return true;
}

TEST_F(Window, BarsAreAlwaysScaledFromTheImage)
{
    // Weak, then strong: a bar stretched from its weak predecessor would be
    // a blur of a few pixels.
    update_row(mac(6, 1).data(), "bar", "Acme", 2, 1);
    // The first update made a bar 4 pixels wide; this one has to go back to the source image for
    // all 200.
    update_row(mac(6, 1).data(), "bar", "Acme", 100, 2);
    GdkPixbuf *source = bar_source_image();
    ASSERT_TRUE(source);
    // scale_bar takes over the reference it is given, so an extra one is added here to keep the
    // shared source image alive for later bars.
    auto expected = adopt_gobject(scale_bar(GDK_PIXBUF(g_object_ref(source)), 100));
    Row row = row_of(address(6, 1));
    ASSERT_TRUE(row.bar);
    EXPECT_TRUE(same_pixels(row.bar, expected.get()));
}

TEST_F(Window, LightsGoOutAfterTheActivationTime)
{
    // The offsets of 2 and 3 seconds below are right only for this setting. A test that failed to
    // put it back shows up here rather than as a puzzling light.
    ASSERT_EQ(activation_time, 3);
    update_row(mac(3, 1).data(), "quiet", "Acme", 50, 1);
    long seen = row_of(address(3, 1)).last_seen;
    // expire_rows is told what time it is, so the test can step forward from the recorded second
    // without waiting. Two seconds of silence are short of the limit of 3.
    expire_rows(seen + 2);
    EXPECT_TRUE(row_of(address(3, 1)).active) << "out before 3 seconds of silence";
    // Silence equal to the activation time is already enough to put the light out.
    expire_rows(seen + 3);
    Row row = row_of(address(3, 1));
    EXPECT_FALSE(row.active);
    EXPECT_EQ(row.light, off_light_image());
    // A new frame lights the row again, and the row must be read once more, as the earlier copy
    // still says inactive.
    update_row(mac(3, 1).data(), "quiet", "Acme", 50, 2);
    row = row_of(address(3, 1));
    EXPECT_TRUE(row.active);
    EXPECT_EQ(row.light, on_light_image());
}

TEST_F(Window, ALightGoesOutWhenTheClockIsSetBack)
{
    // The clock put back an hour (a time server's correction, a user's
    // change): the node's latest frame now lies ahead, and waiting for the
    // clock to reach it would show a silent node as active for that hour.
    ASSERT_EQ(activation_time, 3);
    update_row(mac(15, 1).data(), "set back", "Acme", 50, 1);
    long seen = row_of(address(15, 1)).last_seen;
    // The same second as the frame counts as no silence at all, not as a clock set back, so only
    // an earlier time may put the light out.
    expire_rows(seen);
    EXPECT_TRUE(row_of(address(15, 1)).active) << "out in the second of its frame";
    // The silence works out as -3600 seconds, which is below the limit of 3, so a plain comparison
    // with the activation time would leave the light on.
    expire_rows(seen - 3600);
    EXPECT_FALSE(row_of(address(15, 1)).active);
    EXPECT_EQ(row_of(address(15, 1)).light, off_light_image());
}

TEST_F(Window, TheTimerPutsTheLightOut)
{
    std::vector<GtkWidget *> times = menu_of("_Activation Time");
    ASSERT_EQ(times.size(), 5u);
    // The entries run from 1 to 5 seconds, so index 0 sets 1 second and index 2 sets 3.
    gtk_menu_item_activate(GTK_MENU_ITEM(times[0]));
    ASSERT_EQ(activation_time, 1);
    // GLib drops a timeout whose callback returns FALSE, so refresh_lights must return TRUE to run
    // again. The first call comes after half a second, before the light is due to go out, and a
    // later one has to do it.
    guint timer = g_timeout_add(500, refresh_lights, nullptr);
    update_row(mac(4, 1).data(), "timer", "Acme", 50, 1);
    long seen = row_of(address(4, 1)).last_seen;
    long went_out = 0;
    bool out = run_main_loop_until(
        [&] {
            // Set at each poll before the row is read, so it ends up as the time of the poll that
            // found the light out.
            went_out = seconds_now();
            return !row_of(address(4, 1)).active;
        },
        5.0);
    // The timer is removed and the setting put back before the assertion below, because a failed
    // ASSERT returns at once and would leave both to the tests that follow.
    g_source_remove(timer);
    gtk_menu_item_activate(GTK_MENU_ITEM(times[2]));
    ASSERT_TRUE(out) << "the light stayed on";
    // Counted in whole seconds, so less than a full second may really have passed between the
    // frame and the light going out.
    EXPECT_GE(went_out, seen + 1);
    EXPECT_EQ(row_of(address(4, 1)).light, off_light_image());
}

TEST_F(Window, ActivationTimeMenu)
{
    std::vector<GtkWidget *> times = menu_of("_Activation Time");
    ASSERT_EQ(times.size(), 5u);
    // The space after "1 second" is part of the label and is compared too.
    const char *labels[] = {"1 second ", "2 seconds", "3 seconds", "4 seconds", "5 seconds"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(GTK_IS_RADIO_MENU_ITEM(times[i]));
        EXPECT_EQ(item_label(times[i]), labels[i]);
        // Index 2 is the 3 second entry, the one expected at the start. This also depends on other
        // tests having put it back.
        EXPECT_EQ(bool(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(times[i]))), i == 2);
    }
    gtk_menu_item_activate(GTK_MENU_ITEM(times[4]));
    EXPECT_EQ(activation_time, 5);
    gtk_menu_item_activate(GTK_MENU_ITEM(times[0]));
    EXPECT_EQ(activation_time, 1);
    // The entries form one radio group, so choosing the first has to clear the fifth.
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(times[0])));
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(times[4])));
    // Puts back the 3 seconds that the light tests assert before they begin.
    gtk_menu_item_activate(GTK_MENU_ITEM(times[2]));
    EXPECT_EQ(activation_time, 3);
}

TEST_F(Window, ShowColumnsFlipsVisibilityAndCheckMark)
{
    std::vector<GtkWidget *> items = menu_of("_Show Columns");
    // These follow the order of the columns, but the last label is "Active Light" where the
    // column's title is "Active".
    const char *labels[] = {"Ethernet Address", "SSID",         "Manufacturer", "Strength",
                            "Strength Bar",     "Packet Count", "Active Light"};
    ASSERT_EQ(items.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(item_label(items[i]), labels[i]);
        EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[i])));
    }
    // Menu items count from 0 and columns from 1, so items[3] belongs to column 4.
    GtkTreeViewColumn *strength = main_window_column(4);
    gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
    EXPECT_FALSE(gtk_tree_view_column_get_visible(strength));
    EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[3])));
    EXPECT_TRUE(gtk_tree_view_column_get_visible(main_window_column(5))) << "another column hid";
    // The second activation undoes the first, which also leaves the shared window complete for the
    // tests that measure columns.
    gtk_menu_item_activate(GTK_MENU_ITEM(items[3]));
    EXPECT_TRUE(gtk_tree_view_column_get_visible(strength));
    EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[3])));
}

// The rows of this test (first address byte) in the store's order, as
// the column's texts.
std::vector<std::string> shown_order(std::uint8_t test, int column)
{
    std::vector<std::string> order;
    for (const Row &row : all_rows()) {
        // The first three characters, such as "05:", pick out the rows of the test. rfind with
        // position 0 looks at the start only, so the same digits later in an address do not match.
        if (row.address.rfind(address(test, 0).substr(0, 3), 0) != 0)
            continue;
        // Column 5 is a picture, so the strength text speaks for it. Any column other than 3 and 6
        // gives the strength.
        order.push_back(column == 6 ? row.packets : column == 3 ? row.vendor : row.strength);
    }
    return order;
}

TEST_F(Window, NumbersSortAsNumbersAndTextsAsTexts)
{
    // The numbers are chosen so that text order would be wrong: as text the strengths would run
    // 100%, 20%, 5%, 9% and the counts 1, 10, 100, 9. No value appears twice in a column, so the
    // descending order is the exact reverse.
    update_row(mac(5, 1).data(), "a", "beta", 20, 10);
    update_row(mac(5, 2).data(), "b", "Alpha", 100, 9);
    update_row(mac(5, 3).data(), "c", "alpha", 5, 100);
    update_row(mac(5, 4).data(), "d", "Beta", 9, 1);
    struct Case {
        int column;
        std::vector<std::string> ascending;
    };
    const Case cases[] = {
        {4, {"5%", "9%", "20%", "100%"}},
        {5, {"5%", "9%", "20%", "100%"}},
        {6, {"1", "9", "10", "100"}},
        // Text columns keep the store's text order, whatever it is; only
        // numbers are not compared as text.
        {3, {}},
    };
    for (const Case &c : cases) {
        // Sorts ascending for each case. Column 5 has the same sort id as column 4, which the
        // second click left descending, so this click turns it round to ascending again.
        gtk_tree_view_column_clicked(main_window_column(c.column));
        std::vector<std::string> order = shown_order(5, c.column);
        std::vector<std::string> expected = c.ascending;
        // An empty list stands for an order that depends on the locale. It is worked out from the
        // texts shown, using the same kind of comparison the column is expected to use.
        if (expected.empty()) {
            gint id = 0;
            GtkSortType direction = GTK_SORT_ASCENDING;
            gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(main_window_store()), &id, &direction);
            EXPECT_EQ(id, COLUMN_VENDOR);
            expected = order;
            std::sort(expected.begin(), expected.end(), [](const std::string &a, const std::string &b) {
                return g_utf8_collate(a.c_str(), b.c_str()) < 0;
            });
        }
        EXPECT_EQ(order, expected) << "column " << c.column;
        // The second click reverses the order.
        gtk_tree_view_column_clicked(main_window_column(c.column));
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(shown_order(5, c.column), expected) << "column " << c.column << " descending";
    }
    // Updates still reach their rows once the store is sorted, and move them.
    gtk_tree_view_column_clicked(main_window_column(6));
    // The count drops from 100 to 2, so this row moves from last place to second, between 1 and 9.
    update_row(mac(5, 3).data(), "c", "alpha", 7, 2);
    EXPECT_EQ(row_of(address(5, 3)).packets, "2");
    EXPECT_EQ(shown_order(5, 6), (std::vector<std::string>{"1", "2", "9", "10"}));
    // A row added to the sorted view lands in its place.
    update_row(mac(5, 5).data(), "e", "alpha", 50, 5);
    EXPECT_EQ(shown_order(5, 6), (std::vector<std::string>{"1", "2", "5", "9", "10"}));
}

TEST_F(Window, ABatchReachesEveryRowAndASortedViewEndsInOrder)
{
    // As the node table hands rows over: a batch of new nodes, then one of
    // changes to all of them, with the view sorted by packet count.
    std::vector<std::array<std::uint8_t, 6>> macs;
    // Filled completely before the batch is built, because a RowUpdate holds a pointer to the
    // address, and a growing vector could move the addresses away from under it.
    for (int i = 0; i < 40; ++i)
        macs.push_back(mac(11, std::uint8_t(i)));
    std::vector<RowUpdate> batch;
    for (int i = 0; i < 40; ++i)
        batch.push_back({macs[std::size_t(i)].data(), "batch", "Acme", 1 + i, 1 + i, seconds_now()});
    update_rows(batch.data(), batch.size());
    GtkTreeSortable *sortable = GTK_TREE_SORTABLE(main_window_store());
    // The first batch arrived in an unsorted store; from here on the second has to keep a sort in
    // force. Node 39 is now on top with a count of 40.
    gtk_tree_sortable_set_sort_column_id(sortable, SORT_BY_PACKETS, GTK_SORT_DESCENDING);
    // The counts now run the other way: the last node has the fewest.
    for (int i = 0; i < 40; ++i)
        batch[std::size_t(i)] = {macs[std::size_t(i)].data(), "batch", "Acme", 50, 1000 - i, seconds_now()};
    // Node 0 now has 1000 packets and node 39 has 961, so the descending order is turned
    // completely round by one batch.
    update_rows(batch.data(), batch.size());
    std::vector<std::string> order = shown_order(11, 6);
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(order[std::size_t(i)], std::to_string(1000 - i));
    // If a batch switches sorting off while it works, it must put back both the column and the
    // direction. The right order alone would not show that, as the next update would then leave
    // its row in the wrong place.
    gint id = 0;
    GtkSortType direction = GTK_SORT_ASCENDING;
    EXPECT_TRUE(gtk_tree_sortable_get_sort_column_id(sortable, &id, &direction));
    EXPECT_EQ(id, SORT_BY_PACKETS) << "the batch left the view unsorted";
    EXPECT_EQ(direction, GTK_SORT_DESCENDING);
    EXPECT_EQ(row_of(address(11, 0)).strength, "50%");
}

// What a view column orders its rows by, -1, 0 or 1 as a comes before, with
// or after b when ascending.
int compare_for_column(int column, const Row &a, const Row &b)
{
    // Reduces any comparison to -1, 0 or 1. It does not subtract the values themselves, so large
    // numbers cannot overflow, and it evens out collation results, where only the sign has a
    // meaning.
    auto three_way = [](auto left, auto right) { return (left > right) - (left < right); };
    switch (column) {
    case 1:
        // Addresses have a fixed length and lower-case digits, so comparing the text gives the
        // same order as comparing the bytes.
        return three_way(a.address.compare(b.address), 0);
    case 2:
        return three_way(g_utf8_collate(a.ssid.c_str(), b.ssid.c_str()), 0);
    case 3:
        return three_way(g_utf8_collate(a.vendor.c_str(), b.vendor.c_str()), 0);
    case 4:
    case 5:
        // atoi stops at the percent sign, so "40%" compares as 40.
        return three_way(std::atoi(a.strength.c_str()), std::atoi(b.strength.c_str()));
    case 6:
        return three_way(std::atol(a.packets.c_str()), std::atol(b.packets.c_str()));
    default:
        // Column 7, the light, is ordered by the time of the latest frame and not by whether the
        // light is on.
        return three_way(a.last_seen, b.last_seen);
    }
}

TEST_F(Window, EverySortedColumnStaysInOrderThroughBatches)
{
    // Batches of new rows and of changes to earlier ones, in a random order,
    // with the view sorted by each column both ways: every batch leaves all
    // rows in order and each row showing its latest values.
    std::mt19937 random(20261231);
    const char *ssids[] = {"b net", "A net", "a net", "Zed", "(none)", "\xc3\xa9t\xc3\xa9"};
    const char *vendors[] = {"beta", "Alpha", "alpha", "Beta", "unknown", "\303\211cole"};
    std::vector<std::array<std::uint8_t, 6>> macs;
    // Seven columns, two directions, three rounds and 30 rows make 1260, the most addresses that
    // can be added. Without this room a push_back could move the vector and leave earlier entries
    // of the same batch pointing at freed memory.
    macs.reserve(7 * 2 * 3 * 30);  // a batch borrows the addresses
    std::map<std::string, std::pair<std::string, std::string>> latest;  // strength, packets
    long now = seconds_now();
    for (int column = 1; column <= 7; ++column) {
        for (bool descending : {false, true}) {
            // The first click on a column sorts ascending and the second descending. Column 5
            // shares its sort id with column 4, left descending, so its first click sorts
            // ascending again.
            gtk_tree_view_column_clicked(main_window_column(column));
            gint id = 0;
            GtkSortType direction = GTK_SORT_ASCENDING;
            ASSERT_TRUE(gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(main_window_store()), &id,
                                                             &direction));
            ASSERT_EQ(direction == GTK_SORT_DESCENDING, descending) << "column " << column;
            for (int round = 0; round < 3; ++round) {
                std::vector<RowUpdate> batch;
                for (int i = 0; i < 30; ++i) {
                    // An index equal to the size means a new node. Every third entry is new, at
                    // least 10 of the 30, and the others pick a known node, possibly one already
                    // in this batch.
                    std::size_t which = macs.size();
                    if (i % 3 != 0 && !macs.empty())
                        which = random() % macs.size();
                    // The index goes into the last two bytes, so each address is unique: node 300
                    // ends in 01:2c.
                    if (which == macs.size())
                        macs.push_back({13, 0x0a, 0x1b, 0x2c, std::uint8_t(which >> 8), std::uint8_t(which)});
                    int strength = 1 + int(random() % 100);
                    int count = int(random() % 1000);
                    // The times run from 50 seconds before now to 49 after it, so an update can
                    // carry an earlier time than the row already has, and the row then has to move
                    // the other way in column 7.
                    batch.push_back({macs[which].data(), ssids[random() % 6], vendors[random() % 6], strength,
                                     count, now - 50 + long(random() % 100)});
                    const auto &m = macs[which];
                    std::array<char, 18> text;
                    g_snprintf(text.data(), text.size(), "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3],
                               m[4], m[5]);
                    // When a node appears twice in a batch, the later entry overwrites the earlier
                    // here, and the row is expected to do the same.
                    latest[text.data()] = {std::to_string(strength) + "%", std::to_string(count)};
                }
                update_rows(batch.data(), batch.size());
                std::vector<Row> rows = all_rows();
                // Checking each neighbouring pair is enough to show that the whole list is in
                // order. It takes in the rows left by other tests too.
                for (std::size_t i = 1; i < rows.size(); ++i) {
                    int order = compare_for_column(column, rows[i - 1], rows[i]);
                    // Equal values pass in both directions, since ties may stand in any order.
                    ASSERT_LE(descending ? -order : order, 0)
                        << "column " << column << (descending ? " descending" : "") << ", round " << round
                        << ": " << rows[i - 1].address << " before " << rows[i].address;
                }
                std::size_t shown = 0;
                for (const Row &row : rows) {
                    // Rows of other tests are not in the map and are passed over.
                    if (latest.count(row.address)) {
                        ASSERT_EQ(std::make_pair(row.strength, row.packets), latest[row.address]) << row.address;
                        ++shown;
                    }
                }
                // A missing row makes the number too small, and a node shown in two rows makes it
                // too large.
                ASSERT_EQ(shown, latest.size()) << "rows went missing from the view";
                // With a null parent this counts the top-level rows, which has to agree with the
                // number found by walking them.
                ASSERT_EQ(std::size_t(gtk_tree_model_iter_n_children(main_window_store(), nullptr)), rows.size());
            }
        }
    }
    EXPECT_EQ(latest.size(), macs.size());
}

TEST_F(Window, EachOfManyScatteredAddressesKeepsOneRow)
{
    // Addresses from all over, so that their hashes collide: every second
    // frame must find the row the first one made.
    std::mt19937 random(42);
    std::vector<std::array<std::uint8_t, 6>> macs(5000);
    for (auto &m : macs) {
        for (auto &byte : m)
            byte = std::uint8_t(random());
        m[0] = 14;  // this test's rows
    }
    // std::unique removes only neighbours that are equal, so the addresses are sorted first. A
    // repeated address would share one row and spoil the count of rows expected below.
    std::sort(macs.begin(), macs.end());
    macs.erase(std::unique(macs.begin(), macs.end()), macs.end());
    std::size_t before = all_rows().size();
    // The first pass makes the rows and the second must find them again by address, which the
    // packet count of 2 then confirms.
    for (int count : {1, 2}) {
        std::vector<RowUpdate> batch;
        for (const auto &m : macs)
            batch.push_back({m.data(), "many", "Acme", 10 * count, count, seconds_now()});
        update_rows(batch.data(), batch.size());
    }
    std::vector<Row> rows = all_rows();
    ASSERT_EQ(rows.size(), before + macs.size()) << "a second frame made a row of its own";
    std::size_t ours = 0;
    for (const Row &row : rows) {
        // The first byte 14 is written as 0e in the address text.
        if (row.address.rfind("0e:", 0) == 0) {
            ++ours;
            EXPECT_EQ(row.packets, "2") << row.address;
        }
    }
    EXPECT_EQ(ours, macs.size());
}

TEST_F(Window, EveryColumnIsInViewAtTheDefaultSize)
{
    GtkWidget *window = test_main_window();
    // The largest int gives a packet count of ten digits, so the columns are measured with a long
    // value present.
    update_row(mac(12, 1).data(), "in view", "Acme", 100, 2147483647);
    // Laid out as the user first sees it.
    run_main_loop_until([] { return false; }, 0.3);
    GtkAllocation given;
    gtk_widget_get_allocation(window, &given);
    int width = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &width, nullptr);
    // The widths below say something about the default size only if the window really has it.
    ASSERT_EQ(given.width, width) << "the window is not at its default size";
    int columns = 0;
    for (int number = 1; number <= 7; ++number)
        columns += gtk_tree_view_column_get_width(main_window_column(number));
    GtkAdjustment *sideways = gtk_tree_view_get_hadjustment(main_window_view());
    // The upper bound is the width of the content and the page size is the part in view, so a
    // larger upper bound means a sideways scroll bar.
    EXPECT_LE(gtk_adjustment_get_upper(sideways), gtk_adjustment_get_page_size(sideways))
        << "the columns (" << columns << " px) need scrolling sideways in a window of " << given.width << " px";
    GdkRectangle visible;
    gtk_tree_view_get_visible_rect(main_window_view(), &visible);
    EXPECT_GE(visible.width, columns);
}

TEST_F(Window, AboutShowsItsTextsOnce)
{
    std::vector<GtkWidget *> help = menu_of("_Help");
    ASSERT_EQ(help.size(), 1u);
    gtk_menu_item_activate(GTK_MENU_ITEM(help[0]));
    GtkWidget *about = about_window();
    ASSERT_TRUE(about);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(about)), "About Skyhark v0.2.1");
    EXPECT_STREQ(gtk_window_get_role(GTK_WINDOW(about)), "about");
    gtk_menu_item_activate(GTK_MENU_ITEM(help[0]));
    // The second activation has to bring back the window that is already open, so the pointers
    // must be equal.
    EXPECT_EQ(about_window(), about) << "a second About window";

    std::vector<GtkWidget *> parts = children_of(gtk_bin_get_child(GTK_BIN(about)));
    ASSERT_EQ(parts.size(), 2u);
    GtkWidget *frame = parts[0];
    GtkWidget *buttons = parts[1];
    EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(frame)), "Skyhark v0.2.1");
    GtkWidget *scrolled = children_of(gtk_bin_get_child(GTK_BIN(frame))).at(0);
    // There are two steps because a label cannot scroll by itself: the scrolled window holds a
    // viewport, and the viewport holds the label.
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(scrolled))));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    std::string text = gtk_label_get_text(GTK_LABEL(label));
    EXPECT_EQ(text.rfind("About\n\t", 0), 0u) << text;
    EXPECT_NE(text.find("linux-wlan-ng Prism2"), std::string::npos);
    std::size_t original = text.find("Original Authors:\nThe Skyhark developers\n");
    std::size_t others = text.find("Other Developers:\nThe Skyhark developers\n");
    EXPECT_NE(original, std::string::npos);
    EXPECT_NE(others, std::string::npos);
    EXPECT_LT(original, others);
    // gtk_label_get_text returns the text with its markup removed, so a tag found here would mean
    // the label was set as plain text.
    EXPECT_EQ(text.find("<b>"), std::string::npos) << "markup shown as text";

    GtkWidget *close = children_of(buttons).at(0);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(close)), "Close");
    gtk_button_clicked(GTK_BUTTON(close));
    // Checked straight after the click, without running the main loop, so closing has to clear the
    // window at once.
    EXPECT_EQ(about_window(), nullptr);
    gtk_menu_item_activate(GTK_MENU_ITEM(help[0]));
    ASSERT_TRUE(about_window()) << "no new About window after closing";
    // Leaves no About window behind, so the next test that opens one gets a new window at its
    // first size.
    gtk_widget_destroy(about_window());
}

// The About paragraph wraps within the part of the window that shows it:
// a line running past its right edge is cut there, since the text does not
// scroll sideways.
TEST_F(Window, AboutTextWrapsWithinWhatIsShown)
{
    show_about(nullptr, nullptr);
    GtkWidget *about = about_window();
    ASSERT_TRUE(about);
    GtkWidget *frame = children_of(gtk_bin_get_child(GTK_BIN(about))).at(0);
    GtkWidget *scrolled = children_of(gtk_bin_get_child(GTK_BIN(frame))).at(0);
    GtkWidget *viewport = gtk_bin_get_child(GTK_BIN(scrolled));
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(viewport));
    GtkAdjustment *sideways = gtk_viewport_get_hadjustment(GTK_VIEWPORT(viewport));
    // The widest line the label draws, and the width the viewport shows.
    auto drawn = [label] {
        PangoRectangle logical;
        pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), nullptr, &logical);
        // The right edge of the text: the lines may start away from 0, so their width alone would
        // fall short.
        return logical.x + logical.width;
    };
    auto shown = [sideways] { return int(gtk_adjustment_get_page_size(sideways)); };
    auto settled = [&] {
        GtkAllocation allocation;
        gtk_widget_get_allocation(label, &allocation);
        // A GTK widget not yet laid out has an allocation of 1 by 1, so sizes above 1 show that
        // the layout has happened.
        return gtk_widget_get_mapped(label) && shown() > 1 && allocation.width > 1;
    };
    ASSERT_TRUE(run_main_loop_until(settled, 10));
    // The predicate is never true, so this just runs the main loop for 0.3 seconds and lets any
    // further wrapping after the first layout finish.
    run_main_loop_until([] { return false; }, 0.3);
    EXPECT_LE(drawn(), shown()) << "the About text is cut at the right";
    EXPECT_LE(gtk_adjustment_get_upper(sideways), gtk_adjustment_get_page_size(sideways));
    // Without a lower bound, text wrapped in a narrow strip would pass too. In a viewport 400
    // pixels wide, the longest line has to be over 300.
    EXPECT_GT(drawn(), shown() * 3 / 4) << "the text wraps far inside the window";
    // Made wider, the window shows longer lines, still whole.
    int before = shown();
    gtk_window_resize(GTK_WINDOW(about), 600, 400);
    // A resize is only a request and takes effect in the main loop, so the new width has to be
    // waited for before anything is measured.
    ASSERT_TRUE(run_main_loop_until([&] { return shown() > before + 100; }, 10));
    run_main_loop_until([] { return false; }, 0.3);
    EXPECT_LE(drawn(), shown());
    EXPECT_GT(drawn(), before + 100) << "the lines did not widen with the window";
    // And narrower again: the wider lines do not hold the window wide.
    gtk_window_resize(GTK_WINDOW(about), 350, 400);
    // This width can be reached only if the wrapped label gives up the room it took while the
    // window was wide.
    ASSERT_TRUE(run_main_loop_until([&] { return shown() < before + 50; }, 10)) << shown() << " " << before;
    run_main_loop_until([] { return false; }, 0.3);
    EXPECT_LE(drawn(), shown());
    gtk_widget_destroy(about);
}

// Measures with the tree view's own font settings, so the result can be compared with its cells.
int text_width(const char *text)
{
    auto layout = adopt_gobject(gtk_widget_create_pango_layout(GTK_WIDGET(main_window_view()), text));
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    return width;
}

TEST_F(Window, ColumnsFitTheirTitlesAndWidestValues)
{
    update_row(mac(7, 0xff).data(), "wide", "Acme", 100, 2147483647);
    // Laid out as the user sees it.
    run_main_loop_until([] { return false; }, 0.3);
    GtkTreeView *view = main_window_view();
    struct Case {
        int column;
        const char *title;
        std::string widest;
    };
    // Digits may differ in width in a proportional font, so the loop below finds the widest one
    // and repeats it ten times, the length of 2147483647.
    std::string count(10, '0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (text_width(std::string(10, digit).c_str()) > text_width(count.c_str()))
            count = std::string(10, digit);
    // An empty widest value means that only the header is checked, as an SSID or a manufacturer
    // can be of any length and is shortened with an ellipsis. The bar column is left out.
    const Case cases[] = {{1, "Ethernet Address", "ff:ff:ff:ff:ff:ff"}, {2, "SSID", ""}, {3, "Manufacturer", ""},
                          {4, "Strength", "100%"}, {6, "Packet Count", count}, {7, "Active", ""}};
    Row row = row_of(address(7, 0xff));
    GtkTreeIter iter;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(main_window_store()), &iter));
    auto path = Owner<GtkTreePath, gtk_tree_path_free>(gtk_tree_path_new_from_indices(0, -1));
    for (const Case &c : cases) {
        GtkTreeViewColumn *column = main_window_column(c.column);
        GdkRectangle cell;
        gtk_tree_view_get_cell_area(view, path.get(), column, &cell);
        GList *renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        int xpad = 0;
        gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(renderers->data), &xpad, nullptr);
        g_list_free(renderers);
        if (!c.widest.empty()) {
            // The renderer keeps its padding free on both sides, so the text needs its own width
            // plus twice xpad.
            EXPECT_GE(cell.width, text_width(c.widest.c_str()) + 2 * xpad) << c.title;
        }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget *header = column->button;
        G_GNUC_END_IGNORE_DEPRECATIONS
        ASSERT_TRUE(header) << c.title;
        GtkRequisition wanted;
        gtk_widget_size_request(header, &wanted);
        GtkAllocation given;
        gtk_widget_get_allocation(header, &given);
        // The requisition is the least size the header asks for; given less, its title would be
        // cut.
        EXPECT_GE(given.width, wanted.width) << c.title << " is cut in its header";
        EXPECT_GT(given.width, text_width(c.title)) << c.title;
    }
    EXPECT_EQ(row.packets, "2147483647");
}

TEST_F(Window, AnyStrengthIsHeldToOneToHundred)
{
    // Before the mend, the first overflowed and the second built a 120 MB bar.
    const struct {
        // Strengths are held to 1 to 100 before the text and the bar are made, so bars run from 2
        // to 200 pixels. The lowest int is written as -2147483647 - 1 because 2147483648 does not
        // fit an int before the minus is applied.
        int strength;
        const char *text;
        int bar_width;
    } cases[] = {{2147483647, "100%", 200}, {1000000, "100%", 200}, {101, "100%", 200},
                 {0, "1%", 2},              {-5, "1%", 2},          {-2147483647 - 1, "1%", 2}};
    std::uint8_t last = 0;
    for (const auto &c : cases) {
        // Raising the last byte gives each case a row of its own, starting at 1.
        update_row(mac(8, ++last).data(), "clamp", "Acme", c.strength, 1);
        Row row = row_of(address(8, last));
        EXPECT_EQ(row.strength, c.text) << c.strength;
        ASSERT_TRUE(row.bar);
        EXPECT_EQ(gdk_pixbuf_get_width(row.bar), c.bar_width) << c.strength;
    }
    GdkPixbuf *source = bar_source_image();
    ASSERT_TRUE(source);
    for (int strength : {1000000, 2147483647, -2147483647 - 1}) {
        // scale_bar is called directly here, past update_row, so it has to hold the strength to
        // its limits by itself. The added reference is the one it takes over.
        auto bar = adopt_gobject(scale_bar(GDK_PIXBUF(g_object_ref(source)), strength));
        ASSERT_TRUE(bar);
        EXPECT_LE(gdk_pixbuf_get_width(bar.get()), 200) << strength;
        EXPECT_GE(gdk_pixbuf_get_width(bar.get()), 2) << strength;
    }
}

TEST_F(Window, ActiveSortsByTheLatestFrame)
{
    update_row(mac(9, 1).data(), "first", "Acme", 50, 1);
    long first = row_of(address(9, 1)).last_seen;
    // The next second by the seconds counter.
    ASSERT_TRUE(run_main_loop_until([&] { return seconds_now() > first; }, 3.0));
    update_row(mac(9, 1).data(), "first", "Acme", 50, 2);
    EXPECT_EQ(row_of(address(9, 1)).last_seen, seconds_now());
    EXPECT_GT(row_of(address(9, 1)).last_seen, first);
}

TEST_F(Window, TheBarIsLeftAligned)
{
    GList *renderers = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(main_window_column(5)));
    ASSERT_TRUE(renderers);
    // Starts at the renderer's default of one half, so a property that was not read cannot pass
    // for left-aligned.
    gfloat xalign = 0.5f;
    g_object_get(renderers->data, "xalign", &xalign, nullptr);
    g_list_free(renderers);
    EXPECT_EQ(xalign, 0.0f);
}

TEST_F(Window, ARowOnScreenIsDrawnAtOnceOneBelowIsNot)
{
    // Enough rows that the last ones lie below the window's 300 pixels.
    for (std::uint8_t last = 0; last < 60; ++last)
        update_row(mac(10, last).data(), "drawn", "Acme", 50, 1);
    // Gives the view time to lay out the new rows, as the visible range asked for below is known
    // only after that. The 60 rows hold lights 15 pixels high, so they need at least 900 pixels.
    run_main_loop_until([] { return false; }, 0.3);
    gtk_tree_view_scroll_to_point(main_window_view(), 0, 0);
    run_main_loop_until([] { return false; }, 0.2);
    GtkTreePath *first = nullptr, *shown_last = nullptr;
    ASSERT_TRUE(gtk_tree_view_get_visible_range(main_window_view(), &first, &shown_last));
    int first_shown = gtk_tree_path_get_indices(first)[0];
    gtk_tree_path_free(first);
    gtk_tree_path_free(shown_last);
    // The check on the drawn row needs the first row in view, so a scroll that did not take effect
    // stops the test here.
    ASSERT_EQ(first_shown, 0);
    // The store's first row is on screen, the one just added is not.
    GtkTreeIter iter;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(main_window_store()), &iter));
    gchar *text = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(main_window_store()), &iter, COLUMN_ADDRESS, &text, -1);
    unsigned bytes[6];
    // The first row may belong to any earlier test, so its address is read from the store and
    // turned back into bytes. %x needs an unsigned int for each, which is narrowed afterwards.
    ASSERT_EQ(std::sscanf(text, "%x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                          &bytes[5]), 6);
    g_free(text);
    std::array<std::uint8_t, 6> top;
    for (int i = 0; i < 6; ++i)
        top[std::size_t(i)] = std::uint8_t(bytes[i]);
    // The return value tells whether the row was drawn at once, which is expected only for a row
    // in view.
    EXPECT_TRUE(update_row(top.data(), "drawn", "Acme", 60, 2));
    EXPECT_FALSE(update_row(mac(10, 59).data(), "drawn", "Acme", 60, 2));
}

TEST(LightImages, ALightOfAnotherHeightIsScaledToFifteen)
{
    TempFolder folder("light_test.XXXXXX");
    ASSERT_TRUE(folder.made());
    struct {
        // The width keeps its proportion at a height of 15 and is rounded down: 30 by 60 gives 7.5
        // and so 7, and 20 by 10 is enlarged to 30. A 1 by 100 image would come to 0, so the width
        // is held to at least 1.
        int width, height, scaled_width;
    } cases[] = {{30, 60, 7}, {20, 10, 30}, {15, 15, 15}, {1, 100, 1}};
    for (const auto &c : cases) {
        auto image = adopt_gobject(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, c.width, c.height));
        gdk_pixbuf_fill(image.get(), 0x4cff4cff);
        std::string path = folder.path() + "/light.png";
        // The last null ends the list of save options, which is empty here.
        ASSERT_TRUE(gdk_pixbuf_save(image.get(), path.c_str(), "png", nullptr, nullptr));
        auto light = adopt_gobject(load_light_image(path.c_str()));
        ASSERT_TRUE(light);
        EXPECT_EQ(gdk_pixbuf_get_height(light.get()), 15) << c.width << "x" << c.height;
        EXPECT_EQ(gdk_pixbuf_get_width(light.get()), c.scaled_width) << c.width << "x" << c.height;
    }
}

TEST(LightImages, LoadAndScale)
{
    EXPECT_EQ(load_light_image("/nonexistent/onlight.png"), nullptr);
    // A null image gives a null result, so a failed load can be passed on without a check in
    // between.
    EXPECT_EQ(scale_bar(nullptr, 50), nullptr);
    GdkPixbuf *bar = load_light_image(pixmap_path("statusbar.png").c_str());
    ASSERT_TRUE(bar) << "statusbar.png is not installed";
    EXPECT_EQ(gdk_pixbuf_get_height(bar), 15);
    // A width of 200 is what makes each percent two pixels in the other tests.
    EXPECT_EQ(gdk_pixbuf_get_width(bar), 200);
    GdkPixbuf *scaled = scale_bar(bar, 100);
    EXPECT_EQ(gdk_pixbuf_get_width(scaled), 200);
    // Each call takes over the image passed in, so neither bar nor the first scaled image may be
    // used after its call, and one unref at the end is enough.
    scaled = scale_bar(scaled, 1);
    EXPECT_EQ(gdk_pixbuf_get_width(scaled), 2);
    EXPECT_EQ(gdk_pixbuf_get_height(scaled), 15);
    g_object_unref(scaled);
}

}  // namespace
