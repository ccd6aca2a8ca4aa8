// SPDX-License-Identifier: GPL-2.0-or-later
// The real search window on the X server: where it stands as the list grows
// and shrinks, what its rows read, and what keys and clicks (real X events,
// through the XTEST extension) do. Searches run the real plocate.
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "common/locks.h"
#include "open_results.h"
#include "overflow_folder.h"
#include "result_list.h"
#include "search_runner.h"
#include "search_window.h"
#include "tests/fixture.h"

namespace {

// Position on the root window and size, in pixels. geometry() fills all four fields with -1 while
// the window is not on the screen, so a width above 0 is the sign used here for a window that is
// really shown.
struct Geometry {
    gint x, y, width, height;
};

std::string locate_bin()
{
    return test_desktop().root + "/locate-bin";
}

// The picture's viewer and the file manager write here.
std::vector<std::string> opened()
{
    // The viewer's lines come first and the file manager's after them, whichever program ran
    // earlier, so the result cannot tell the order of openings. The tests that call it ask whether
    // it is empty; those that care what was opened read one record directly.
    std::vector<std::string> lines = read_lines(test_desktop().record);
    std::vector<std::string> thunar = read_lines(test_desktop().thunar_record);
    lines.insert(lines.end(), thunar.begin(), thunar.end());
    return lines;
}

// Gives each test a new window and record over one shared file tree and locate database. Rows come
// either from search(), which runs locate through the entry, or from add_rows(), which skips it.
// Helpers that touch GTK mostly take the GDK lock themselves, so tests call them with no GdkLock
// in scope; geometry() is the exception and wants the caller to hold it. Methods that wait take
// the lock afresh inside the polled condition.
class SearchWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string home = test_desktop().home;
        for (int i = 1; i <= 12; ++i)
            write_file(home + "/Music/limit" + std::to_string(i) + ".flac");
        write_file(home + "/Pictures/view me.png");
        make_dir(home + "/Pictures/view folder");
        write_file(home + "/Apps/viewer.desktop",
                   "[Desktop Entry]\nType=Application\nName=Picture Viewer\nName[de]=Bildbetrachter\nExec=true\n");
        // Two odd ones for the labels: a file with the entry suffix that is no entry, and a folder
        // with that suffix. Both must fall back to their base names.
        write_file(home + "/Apps/broken.desktop", "not an entry\n");
        make_dir(home + "/Apps/Stuff.desktop");
        for (int i = 1; i <= 12; ++i)
            write_file(home + "/Count/tally" + std::to_string(i) + ".flac");
        for (int i = 1; i <= 3; ++i)
            write_file(home + "/Count/tally app " + std::to_string(i) + ".desktop",
                       "[Desktop Entry]\nType=Application\nName=Tally " + std::to_string(i) + "\nExec=true\n");
        // The database is made from the tree as it stands at this moment, so files a search has to
        // find must be written above. The names keep the queries apart: "limit" finds 12 songs,
        // "tally" finds 12 songs and 3 entries, "view" finds a picture, a folder and an entry.
        ASSERT_TRUE(build_locate_db(test_desktop().root, test_desktop().root + "/locate.db", locate_bin()));
        // The system's own folders are not on this PATH. Scripts that stand in for locate
        // therefore set a PATH of their own in their second line.
        g_setenv("PATH", (locate_bin() + ":" + test_desktop().bin).c_str(), TRUE);
    }

    void SetUp() override
    {
        // Tests wait for a record to become non-empty, so a line left by an earlier test would end
        // such a wait before anything was opened.
        g_remove(test_desktop().record.c_str());
        g_remove(test_desktop().thunar_record.c_str());
        GdkLock lock;
        state = search_window_new();
        reset_results(state);
    }

    void TearDown() override
    {
        {
            GdkLock lock;
            search_window_destroy(state);
        }
        // The block above has ended by now and released the GDK lock. Search workers need that
        // lock to go on, so waiting for them while holding it could keep them from ever ending.
        EXPECT_TRUE(wait_until([] { return search_workers_running() == 0 && exports_running() == 0; }));
    }

    GtkTreeView *view() const { return search_window_list(state); }

    // The window as the X server has it. Under the GDK lock.
    Geometry geometry() const
    {
        Geometry g{};
        GdkWindow *window = gtk_widget_get_window(state->search_window);
        if (!window || !gdk_window_is_viewable(window))
            return {-1, -1, -1, -1};
        // The origin is asked of the X server, while width and height are what GDK noted from the
        // last configure event it handled. The two can disagree for a moment after a resize, which
        // is why callers poll until the values fit instead of reading once.
        gdk_window_get_origin(window, &g.x, &g.y);
        g.width = gdk_window_get_width(window);
        g.height = gdk_window_get_height(window);
        return g;
    }

    // Where the corner of `grow_corner` is.
    static void corner_of(const Geometry &g, int corner, gint *x, gint *y)
    {
        // A window of 300x200 at 400,400 has its bottom right corner at 700,600: the far edges are
        // position plus size, one pixel past the window. A value that is none of the four corners
        // leaves both flags false and so counts as top left.
        bool right = corner == CORNER_TOP_RIGHT || corner == CORNER_BOTTOM_RIGHT;
        bool bottom = corner == CORNER_BOTTOM_RIGHT || corner == CORNER_BOTTOM_LEFT;
        *x = g.x + (right ? g.width : 0);
        *y = g.y + (bottom ? g.height : 0);
    }

    // Waits until the window is shown with its corner at the point and
    // `fits` holds for its size; returns the geometry it settled on.
    Geometry wait_for_corner(int corner, gint x, gint y, const std::function<bool(const Geometry &)> &fits)
    {
        Geometry last{};
        // The outcome of the wait is dropped. After ten seconds without a match the caller gets
        // the last geometry seen, so it has to check the returned values itself.
        wait_until([&] {
            GdkLock lock;
            last = geometry();
            gint cx, cy;
            corner_of(last, corner, &cx, &cy);
            // The width test comes first in meaning too: the -1 geometry of a hidden window still
            // yields a corner, which must not be taken for a match.
            return last.width > 0 && cx == x && cy == y && fits(last);
        }, 10);
        return last;
    }

    void show()
    {
        // This is a toggle: a second call hides the window again. Tests rely on that, so an extra
        // call in the middle of a test turns the meaning of all later ones around.
        GdkLock lock;
        toggle_window(state);
    }

    // Shows the window and waits until the X server shows it.
    bool show_and_wait()
    {
        show();
        return wait_until([this] {
            GdkLock lock;
            return geometry().width > 0;
        });
    }

    void add_rows(const std::vector<std::string> &paths, int section)
    {
        // The paths go straight into the given section without a search, so the files need not
        // exist and the hit counts from locate play no part.
        GdkLock lock;
        for (const std::string &path : paths)
            insert_row(state, section, path.c_str());
    }

    // What the "Text" column draws for each row.
    std::vector<std::string> drawn_texts()
    {
        GdkLock lock;
        // Has the column load a row into its renderer, as it does before painting, and then reads
        // the text back. This gives the drawn label, such as "MUSIC (12)", where store_texts()
        // gives the stored "MUSIC". The renderer belongs to the column, so just the list that held
        // it is freed.
        GtkTreeViewColumn *column = gtk_tree_view_get_column(view(), 1);
        GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        auto *cell = GTK_CELL_RENDERER(cells->data);
        g_list_free(cells);
        std::vector<std::string> texts;
        GtkTreeModel *model = GTK_TREE_MODEL(state->result_store);
        GtkTreeIter row;
        for (gboolean valid = gtk_tree_model_get_iter_first(model, &row); valid;
             valid = gtk_tree_model_iter_next(model, &row)) {
            gtk_tree_view_column_cell_set_cell_data(column, model, &row, FALSE, FALSE);
            gchar *text = nullptr;
            g_object_get(cell, "text", &text, nullptr);
            texts.push_back(text ? text : "(none)");
            g_free(text);
        }
        return texts;
    }

    // The list's rows as the X server shows them: the pixels of the tree
    // view's row window, once every pending drawing is done.
    struct Picture {
        gint width = 0, height = 0;
        std::vector<guchar> pixels;
        // The size is compared as well as the bytes, since 2x6 and 3x4 pixels make buffers of the
        // same length.
        bool operator==(const Picture &other) const
        {
            return width == other.width && height == other.height && pixels == other.pixels;
        }
    };
    Picture drawn_rows()
    {
        // Has to come before the lock is taken, so that workers and the main loop can finish what
        // is pending.
        settle();
        GdkLock lock;
        // Paints the areas still queued for redrawing, and the flush then waits until the X server
        // has carried the drawing out. Without both, the pixels read below could be those of an
        // older state.
        gdk_window_process_all_updates();
        gdk_flush();
        Picture picture;
        GdkWindow *rows = gtk_tree_view_get_bin_window(view());
        gdk_drawable_get_size(rows, &picture.width, &picture.height);
        auto pixbuf = adopt_gobject(gdk_pixbuf_get_from_drawable(nullptr, rows, nullptr, 0, 0, 0, 0, picture.width,
                                                                 picture.height));
        // An empty picture stands for a failed read. Two of them compare equal, so a test has to
        // make sure that it holds pixels before it trusts a comparison.
        if (!pixbuf)
            return {};
        const guchar *bytes = gdk_pixbuf_get_pixels(pixbuf.get());
        gint stride = gdk_pixbuf_get_rowstride(pixbuf.get()), row_bytes = picture.width * gdk_pixbuf_get_n_channels(pixbuf.get());
        // Lines in a pixbuf may be padded: 101 pixels of 3 bytes take 303 bytes, but the next line
        // starts at 304. Copying just the 303 keeps the padding, whose content means nothing, out
        // of the comparison.
        for (gint y = 0; y < picture.height; ++y)
            picture.pixels.insert(picture.pixels.end(), bytes + y * stride, bytes + y * stride + row_bytes);
        return picture;
    }

    // The same rows measured and drawn afresh, as on a new window.
    Picture redrawn_rows()
    {
        {
            GdkLock lock;
            // Autosizing makes the tree view measure its columns again, and the queued draw
            // repaints all of it. If the screen had kept an old label or an old width, this
            // picture differs from the one taken before.
            gtk_tree_view_columns_autosize(view());
            gtk_widget_queue_draw(GTK_WIDGET(view()));
        }
        return drawn_rows();
    }

    void search(const char *query)
    {
        {
            GdkLock lock;
            // GTK emits "changed" only when the text really differs. Searching for the query
            // already in the entry starts no worker, and the wait below then ends at once with the
            // old rows.
            gtk_entry_set_text(GTK_ENTRY(state->query_entry), query);
        }
        ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
    }

    int row_of(const std::string &text)
    {
        // Compares with the stored text, not the drawn one: hits are found by full path and
        // headers by bare title, without a count. The result is -1 if nothing matches; row 0 is
        // the first section's header, so a hit is always above 0.
        GdkLock lock;
        std::vector<std::string> texts = store_texts(state->result_store);
        auto found = std::find(texts.begin(), texts.end(), text);
        return found == texts.end() ? -1 : int(found - texts.begin());
    }

    // Real key presses and releases on the focused `widget` of the shown window.
    void press_key(GtkWidget *widget, guint keyval)
    {
        GdkLock lock;
        // The event is sent to the toplevel window, and GTK passes keys on to its focus widget.
        // The grab therefore decides whether the list or the entry gets the key.
        gtk_widget_grab_focus(widget);
        GdkWindow *window = gtk_widget_get_window(state->search_window);
        ASSERT_TRUE(gdk_test_simulate_key(window, 5, 5, keyval, GdkModifierType(0), GDK_KEY_PRESS));
        ASSERT_TRUE(gdk_test_simulate_key(window, 5, 5, keyval, GdkModifierType(0), GDK_KEY_RELEASE));
    }

    // Real key events from the X server's keyboard (xdotool through XTEST)
    // on `widget`, with the window holding the X input focus.
    void type_on(GtkWidget *widget, const std::vector<std::string> &xdotool_args)
    {
        {
            GdkLock lock;
            gdk_window_focus(gtk_widget_get_window(state->search_window), GDK_CURRENT_TIME);
            gtk_widget_grab_focus(widget);
            // xdotool is another process with its own connection to the server. The focus request
            // must have left this one before its keys are sent, or they could go to whatever had
            // the focus earlier; settle() then gives the focus change time to arrive here.
            gdk_flush();
        }
        settle();
        std::vector<const gchar *> argv = {"/usr/bin/xdotool"};  // the test PATH holds stand-ins only
        for (const std::string &arg : xdotool_args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        gint status = -1;
        GError *spawn_error = nullptr;
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar **>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                 nullptr, nullptr, nullptr, &status, &spawn_error))
            << spawn_error->message;
        // A successful spawn says merely that xdotool was started and waited for. Its exit status
        // is checked on its own, since a key name it rejects would otherwise show up later as a
        // puzzling text mismatch.
        ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
        settle();
    }

    std::string query()
    {
        GdkLock lock;
        return gtk_entry_get_text(GTK_ENTRY(state->query_entry));
    }

    void select_row(int index)
    {
        GdkLock lock;
        // The index counts all rows, headers and spacers included. After a search for "limit", row
        // 0 is the MUSIC header, rows 1 to 5 are songs and row 6 is the spacer.
        GtkTreePath *path = gtk_tree_path_new_from_indices(index, -1);
        gtk_tree_view_set_cursor(view(), path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }

    int selected_row()
    {
        GdkLock lock;
        GtkTreeModel *model = nullptr;
        GtkTreeIter row;
        if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view()), &model, &row))
            return -1;
        GtkTreePath *path = gtk_tree_model_get_path(model, &row);
        int index = gtk_tree_path_get_indices(path)[0];
        gtk_tree_path_free(path);
        return index;
    }

    // Two real clicks of the first button on a row, as fast as a double click.
    void double_click(int index)
    {
        GdkLock lock;
        GdkRectangle area;
        GtkTreePath *path = gtk_tree_path_new_from_indices(index, -1);
        // With no column given, GTK fills in the row's vertical extent and leaves x at 0, so the
        // clicks land 20 pixels from the left edge and halfway down the row. The area is relative
        // to the bin window, which is why the events go to that window and not to the toplevel.
        gtk_tree_view_get_background_area(view(), path, nullptr, &area);
        gtk_tree_path_free(path);
        GdkWindow *rows = gtk_tree_view_get_bin_window(view());
        for (int click = 0; click < 2; ++click) {
            gdk_test_simulate_button(rows, area.x + 20, area.y + area.height / 2, 1, GdkModifierType(0),
                                     GDK_BUTTON_PRESS);
            gdk_test_simulate_button(rows, area.x + 20, area.y + area.height / 2, 1, GdkModifierType(0),
                                     GDK_BUTTON_RELEASE);
        }
    }

    bool shown()
    {
        GdkLock lock;
        return gtk_widget_get_visible(state->search_window);
    }

    // Lets the window handle what came; for checks that nothing happened.
    static void settle() { wait_until([] { return false; }, 0.5); }

    SearchPlugin *state = nullptr;
};

TEST_F(SearchWindowTest, TheWindowIsAFloatingToolWithTheListAboveTheEntry)
{
    GdkLock lock;
    GtkWindow *window = GTK_WINDOW(state->search_window);
    EXPECT_FALSE(gtk_widget_get_visible(state->search_window));
    EXPECT_FALSE(gtk_window_get_resizable(window));
    EXPECT_FALSE(gtk_window_get_deletable(window));
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(window));
    EXPECT_FALSE(gtk_tree_view_get_headers_visible(view()));
    // GTK's own interactive search would react to letters typed on the list, which are meant to
    // continue the query in the entry.
    EXPECT_FALSE(gtk_tree_view_get_enable_search(view()));
    EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(view(), 0)), "Icon");
    EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(view(), 1)), "Text");
    GtkWidget *box = gtk_bin_get_child(GTK_BIN(window));
    EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(box)), 5);
    GList *children = gtk_container_get_children(GTK_CONTAINER(box));
    ASSERT_EQ(g_list_length(children), 2u);
    // A box lists its children in the order they were packed, so the entry being second puts it
    // below the list.
    EXPECT_EQ(children->next->data, state->query_entry);
    g_list_free(children);
    EXPECT_EQ(gtk_tree_view_get_model(view()), GTK_TREE_MODEL(state->result_store));
}

TEST_F(SearchWindowTest, EachCornerStaysAtItsPointAsTheListGrowsAndShrinks)
{
    const std::string home = test_desktop().home;
    const std::vector<std::string> long_hits = {
        home + "/Music/a track whose name is long enough to widen the window by far.mp3",
        home + "/Music/b.mp3", home + "/Music/c.mp3", home + "/Music/d.mp3"};
    for (int corner : {CORNER_TOP_RIGHT, CORNER_TOP_LEFT, CORNER_BOTTOM_RIGHT, CORNER_BOTTOM_LEFT}) {
        SCOPED_TRACE("corner " + std::to_string(corner));
        {
            GdkLock lock;
            state->grow_corner = corner;
            state->coord_x = 700;
            state->coord_y = 600;
        }
        show();
        Geometry empty = wait_for_corner(corner, 700, 600, [](const Geometry &) { return true; });
        ASSERT_GT(empty.width, 0);
        add_rows(long_hits, SECTION_MUSIC);
        // For the bottom right corner, a window of 200x300 stands at 500,300; grown to 400x400 it
        // has to stand at 300,200 to keep reaching 700,600. Asking for both a larger width and a
        // larger height makes sure that the corner is checked after the growth and not before it.
        Geometry grown = wait_for_corner(corner, 700, 600, [&empty](const Geometry &g) {
            return g.width > empty.width && g.height > empty.height;
        });
        ASSERT_GT(grown.height, empty.height);
        {
            GdkLock lock;
            reset_results(state);
        }
        // The window must return to exactly its first size, since a leftover width or height would
        // also shift the corner that is stored on hiding.
        Geometry shrunk = wait_for_corner(corner, 700, 600, [&empty](const Geometry &g) {
            return g.width == empty.width && g.height == empty.height;
        });
        EXPECT_EQ(shrunk.width, empty.width);
        EXPECT_EQ(shrunk.height, empty.height);
        show();  // hides it, remembering the very same corner
        GdkLock lock;
        EXPECT_EQ(state->coord_x, 700);
        EXPECT_EQ(state->coord_y, 600);
    }
}

TEST_F(SearchWindowTest, TheWindowStaysInsideTheWorkArea)
{
    const std::string home = test_desktop().home;
    // A wide name: a base name of 250 bytes is wider than the screen.
    auto hits = [&home](int count, bool wide) {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i)
            paths.push_back(home + "/Music/many " + std::string(wide ? 235 : 0, 'W') + std::to_string(i) + ".mp3");
        return paths;
    };
    GdkScreen *screen = gdk_screen_get_default();
    const GdkRectangle whole = {0, 0, gdk_screen_get_width(screen), gdk_screen_get_height(screen)};
    // As a panel at the top and one at the bottom leave it.
    const GdkRectangle panels = {0, 30, whole.width, whole.height - 30 - 40};
    struct Case {
        const char *what;
        int corner;
        gint x, y;
        int rows;
        bool with_panels;
        bool wide = false;
    } cases[] = {
        {"32 rows from the middle of the screen", CORNER_TOP_LEFT, whole.width / 2, whole.height / 2, 32, false},
        {"32 rows up from a point near the top", CORNER_BOTTOM_RIGHT, 400, 200, 32, false},
        {"32 rows between panels", CORNER_TOP_LEFT, whole.width / 2, whole.height / 2, 32, true},
        {"more rows than the screen is tall", CORNER_TOP_LEFT, whole.width / 2, whole.height / 2, 130, false},
        {"more rows than the work area is tall", CORNER_BOTTOM_LEFT, 100, whole.height - 10, 130, true},
        // A settings file may put the point anywhere an int reaches.
        {"a corner at the far negative end of the coordinates", CORNER_BOTTOM_RIGHT, G_MININT, G_MININT, 32,
         false},
        {"names wider than the screen from its right edge", CORNER_TOP_RIGHT, whole.width - 10, 100, 32, false,
         true},
        {"names wider than the work area, rows taller", CORNER_TOP_LEFT, 50, 50, 130, true, true},
    };
    GdkWindow *root = gdk_screen_get_root_window(screen);
    GdkAtom work_area = gdk_atom_intern_static_string("_NET_WORKAREA");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const GdkRectangle area = c.with_panels ? panels : whole;
        {
            GdkLock lock;
            if (c.with_panels) {
                // Xlib takes properties of format 32 as an array of long, even where a long has 64
                // bits, so a 32-bit type here would give wrong values. The final 4 counts
                // elements, not bytes.
                const long value[] = {area.x, area.y, area.width, area.height};
                gdk_property_change(root, work_area, gdk_atom_intern_static_string("CARDINAL"), 32,
                                    GDK_PROP_MODE_REPLACE, reinterpret_cast<const guchar *>(value), 4);
            } else {
                gdk_property_delete(root, work_area);
            }
            // The work area has to be on the server before the window is shown, or the window
            // could be placed by the state of the previous case.
            gdk_flush();
            state->grow_corner = c.corner;
            state->coord_x = c.x;
            state->coord_y = c.y;
        }
        ASSERT_TRUE(show_and_wait());
        add_rows(hits(c.rows, c.wide), SECTION_MUSIC);
        Geometry g{};
        // A window that ends exactly where the area ends still fits. Both values are captured by
        // reference, so the check sees the geometry that the polling below has just stored.
        auto inside = [&g, &area] {
            return g.x >= area.x && g.y >= area.y && g.x + g.width <= area.x + area.width
                   && g.y + g.height <= area.y + area.height;
        };
        bool settled = wait_until([&] {
            GdkLock lock;
            g = geometry();
            // The height bound rejects the -1 geometry and a window that has not yet taken in the
            // rows; each case adds at least 32 to the 13 of the empty layout.
            return g.height > 300 && inside();
        }, 5);
        EXPECT_TRUE(settled) << "at " << g.x << "," << g.y << " " << g.width << "x" << g.height;
        // Every row can be brought into sight, as the keys bring the
        // selection, and lies on the work area then.
        GdkRectangle row{}, visible{};
        gint bin_y = 0;
        // Sets the cursor anew on each poll, because the list may still change its size and
        // setting the cursor is what scrolls the row into view. The row's y counts from the top of
        // the visible part: in a list showing 400 pixels, a row 20 high may start at 380 at most.
        // Adding bin_y turns that into a screen position, to be compared with the work area.
        auto last_row_shown = [&] {
            GdkLock lock;
            int last = int(store_texts(state->result_store).size()) - 1;
            GtkTreePath *path = gtk_tree_path_new_from_indices(last, -1);
            gtk_tree_view_set_cursor(view(), path, nullptr, FALSE);
            gtk_tree_view_get_background_area(view(), path, nullptr, &row);
            gtk_tree_path_free(path);
            gint bin_x = 0;
            gdk_window_get_origin(gtk_tree_view_get_bin_window(view()), &bin_x, &bin_y);
            gtk_tree_view_get_visible_rect(view(), &visible);
            return row.y >= 0 && row.y + row.height <= visible.height
                   && bin_y + row.y + row.height <= area.y + area.height;
        };
        EXPECT_TRUE(wait_until(last_row_shown, 5))
            << "the last row at " << bin_y + row.y << " on the screen, " << row.y << " in a list showing "
            << visible.height;
        {
            GdkLock lock;
            // The property sits on the root window and would outlive this test's window, so later
            // tests would be placed by a panel layout that is not theirs.
            gdk_property_delete(root, work_area);
        }
        show();  // hidden for the next case
    }
}

TEST_F(SearchWindowTest, AnyOtherCornerValueNeitherMovesNorRemembers)
{
    const std::string home = test_desktop().home;
    {
        GdkLock lock;
        state->grow_corner = 7;
        state->coord_x = 300;
        state->coord_y = 200;
    }
    show();
    // Shown with its top-left corner at the point, and left there as it grows.
    Geometry empty = wait_for_corner(CORNER_TOP_LEFT, 300, 200, [](const Geometry &) { return true; });
    ASSERT_GT(empty.width, 0);
    add_rows({home + "/Music/a name long enough to widen the window a good deal.mp3"}, SECTION_MUSIC);
    Geometry grown = wait_for_corner(CORNER_TOP_LEFT, 300, 200,
                                     [&empty](const Geometry &g) { return g.width > empty.width; });
    EXPECT_GT(grown.width, empty.width);
    {
        GdkLock lock;
        gtk_window_move(GTK_WINDOW(state->search_window), 50, 60);
    }
    // The move must have taken effect before the window is hidden. Otherwise it would still stand
    // at 300,200, and finding those values unchanged would prove nothing.
    wait_for_corner(CORNER_TOP_LEFT, 50, 60, [](const Geometry &) { return true; });
    show();
    GdkLock lock;
    EXPECT_EQ(state->coord_x, 300);
    EXPECT_EQ(state->coord_y, 200);
}

TEST_F(SearchWindowTest, HidingRemembersWhereTheWindowWasLeft)
{
    {
        GdkLock lock;
        state->grow_corner = CORNER_BOTTOM_RIGHT;
        state->coord_x = 900;
        state->coord_y = 800;
    }
    show();
    Geometry placed = wait_for_corner(CORNER_BOTTOM_RIGHT, 900, 800, [](const Geometry &) { return true; });
    ASSERT_GT(placed.width, 0);
    // Gives hiding something to clear, and makes the window hold hits when its corner is
    // remembered.
    search("limit");
    {
        // As a window manager would when the user drags it.
        GdkLock lock;
        gtk_window_move(GTK_WINDOW(state->search_window), 120, 100);
    }
    Geometry moved = wait_for_corner(CORNER_TOP_LEFT, 120, 100, [](const Geometry &) { return true; });
    ASSERT_GT(moved.width, placed.width - 1);
    show();
    {
        GdkLock lock;
        EXPECT_FALSE(gtk_widget_get_visible(state->search_window));
        // The stored point is the corner and not the origin: a window 400 wide left at 120 gives
        // 520.
        EXPECT_EQ(state->coord_x, 120 + moved.width);
        EXPECT_EQ(state->coord_y, 100 + moved.height);
        // The query and the list start afresh.
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(state->query_entry)), "");
        // Thirteen rows make up the empty layout: six titles, six spacers and the "more..." row.
        EXPECT_EQ(store_texts(state->result_store).size(), 13u);
    }
    show();
    // The window comes back without hits, so its size may differ from the one it was hidden with,
    // yet its bottom right corner has to meet the remembered point.
    Geometry again = wait_for_corner(CORNER_BOTTOM_RIGHT, 120 + moved.width, 100 + moved.height,
                                     [](const Geometry &) { return true; });
    EXPECT_GT(again.width, 0);
}

TEST_F(SearchWindowTest, RowsReadAsHeadersWithCountsBaseNamesAndEntryNames)
{
    const std::string home = test_desktop().home;
    search("limit");
    std::vector<std::string> expected = {"MUSIC (12)"};
    {
        GdkLock lock;
        std::vector<std::string> texts = store_texts(state->result_store);
        ASSERT_EQ(texts.size(), 13u + 5u);
        // Which five of the twelve songs are shown depends on locate's order, so their names are
        // taken from the store. The prefix check below keeps this from accepting just any text.
        for (int i = 1; i <= 5; ++i)
            expected.push_back(UniqueGChar(g_path_get_basename(texts[i].c_str())).get());
    }
    for (const char *rest : {" ", "VIDEOS", " ", "PICTURES", " ", "APPLICATIONS", " ", "FILES", " ", "FOLDERS", " ",
                             "more..."})
        expected.push_back(rest);
    for (size_t i = 1; i <= 5; ++i)
        EXPECT_TRUE(g_str_has_prefix(expected[i].c_str(), "limit")) << expected[i];
    EXPECT_EQ(drawn_texts(), expected);

    // Calls row_label() directly with texts that need not be rows or files. The suffix counts at
    // the end of the path alone, so a folder named Apps.desktop in the middle does not make an
    // entry. A title gets a count once its section has hits, so VIDEOS stays bare.
    struct Case {
        std::string text;
        std::string label;
    } cases[] = {
        {home + "/Apps/viewer.desktop", "Picture Viewer"},
        {home + "/Apps/broken.desktop", "broken.desktop"},  // no Name: its base name
        {home + "/Apps/Stuff.desktop", "Stuff.desktop"},    // a folder so named
        {home + "/Apps.desktop/inner.txt", "inner.txt"},
        {"/it's a $HOME; \"x\".png", "it's a $HOME; \"x\".png"},
        {"VIDEOS", "VIDEOS"},
        {"MUSIC", "MUSIC (12)"},
    };
    {
        GdkLock lock;
        for (const Case &c : cases)
            EXPECT_EQ(row_label(state, c.text.c_str()), c.label) << c.text;
        state->max_search_results = 0;
        // Clears the entry so that the same query below counts as a change and searches again, now
        // with no rows allowed.
        gtk_entry_set_text(GTK_ENTRY(state->query_entry), "");
    }
    // No hit rows at all: the headers still count every hit.
    search("limit");
    std::vector<std::string> headers_only = {"MUSIC (12)"};
    // Index 0 is the header and 1 to 5 are the songs, so the copy starts at the spacer after them.
    headers_only.insert(headers_only.end(), expected.begin() + 6, expected.end());
    EXPECT_EQ(drawn_texts(), headers_only);
}

TEST_F(SearchWindowTest, HeaderCountsOnTheScreenFollowTheHitsAsTheyCome)
{
    // A locate that prints its first lines, then waits before the rest.
    const std::string slow_bin = test_desktop().root + "/slow-locate-bin", go = test_desktop().root + "/slow-go";
    // 5 music hits and the 3 entries come first, 7 music hits later. It has
    // no -0, so its lines end with newlines.
    write_file(slow_bin + "/locate",
               "#!/bin/sh\nPATH=/usr/bin:/bin\n[ \"$1\" = --help ] && exit 0\n'" + locate_bin() + "/locate' \"$@\" >'" + slow_bin + "/lines'\n"
               "grep flac '" + slow_bin + "/lines' | sort -V | head -n 5\n"
               "grep desktop '" + slow_bin + "/lines'\n"
               "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 400 ]; do sleep 0.025; i=$((i+1)); done\n"
               "grep flac '" + slow_bin + "/lines' | sort -V | tail -n +6\n");
    g_chmod((slow_bin + "/locate").c_str(), 0755);
    // The script waits for this file between its two portions. It gives up after 400 sleeps of
    // 0.025 seconds, about ten seconds, so a failed test does not leave it waiting for good.
    g_remove(go.c_str());
    const std::string saved_path = g_getenv("PATH");
    g_setenv("PATH", (slow_bin + ":" + saved_path).c_str(), TRUE);
    ASSERT_TRUE(show_and_wait());
    // With no hit rows only the headers tell; with rows, the later hits
    // are counted without a row of their own.
    for (guint most : {0u, 5u}) {
        SCOPED_TRACE("max_search_results " + std::to_string(most));
        // The first round has created the file. Left in place, it would let the second run print
        // everything in one go, and the state with 5 songs could pass unseen.
        g_remove(go.c_str());
        {
            GdkLock lock;
            state->max_search_results = most;
            gtk_entry_set_text(GTK_ENTRY(state->query_entry), "");
            gtk_entry_set_text(GTK_ENTRY(state->query_entry), "tally");
        }
        // Waits on the counts and not on rows, since the first round allows no hit rows at all.
        ASSERT_TRUE(wait_until([this] {
            GdkLock lock;
            return state->hit_count[SECTION_MUSIC] == 5 && state->hit_count[SECTION_APPLICATIONS] == 3;
        }));
        Picture early = drawn_rows();
        ASSERT_FALSE(early.pixels.empty());
        // Measured and drawn afresh, the rows would look the same.
        EXPECT_TRUE(early == redrawn_rows()) << "the screen kept counts older than the hits found";

        write_file(go);
        ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
        {
            GdkLock lock;
            ASSERT_EQ(state->hit_count[SECTION_MUSIC], 12);
        }
        Picture late = drawn_rows();
        EXPECT_TRUE(late == redrawn_rows()) << "the screen kept counts older than the hits found";
        // The header must have gone from "MUSIC (5)" to "MUSIC (12)" on the screen. Without this,
        // two equal pictures could simply mean that the later hits were never drawn.
        EXPECT_FALSE(late == early);
    }
    g_setenv("PATH", saved_path.c_str(), TRUE);
}

TEST_F(SearchWindowTest, AnEntryShowsItsNameInTheUsersLanguage)
{
    const std::string entry = test_desktop().home + "/Apps/viewer.desktop";
    const gchar *saved = g_getenv("LANGUAGE");
    g_setenv("LANGUAGE", "de", TRUE);
    std::string label;
    {
        GdkLock lock;
        label = row_label(state, entry.c_str());
    }
    if (saved)
        g_setenv("LANGUAGE", saved, TRUE);
    else
        g_unsetenv("LANGUAGE");
    // The name comes from the Name[de] line of the entry; the same file reads "Picture Viewer" in
    // the test of the row labels.
    EXPECT_EQ(label, "Bildbetrachter");
}

TEST_F(SearchWindowTest, EscapeAndF4HideTheWindowFromTheEntryAndTheList)
{
    for (guint key : {guint(GDK_KEY_Escape), guint(GDK_KEY_F4)}) {
        for (bool on_list : {false, true}) {
            SCOPED_TRACE(std::string(on_list ? "list " : "entry ") + gdk_keyval_name(key));
            ASSERT_TRUE(show_and_wait());
            // A query with hits makes the checks below mean something: the empty entry and the 13
            // rows can then come from hiding alone.
            search("limit");
            press_key(on_list ? GTK_WIDGET(view()) : state->query_entry, key);
            ASSERT_TRUE(wait_until([this] { return !shown(); }));
            GdkLock lock;
            EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(state->query_entry)), "");
            EXPECT_EQ(store_texts(state->result_store).size(), 13u);
        }
    }
}

TEST_F(SearchWindowTest, TypingOnTheListGoesOnWithTheQuery)
{
    ASSERT_TRUE(show_and_wait());
    search("limi");
    select_row(1);
    press_key(GTK_WIDGET(view()), GDK_KEY_t);
    ASSERT_TRUE(wait_until([this] {
        GdkLock lock;
        return g_strcmp0(gtk_entry_get_text(GTK_ENTRY(state->query_entry)), "limit") == 0;
    }));
    ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
    GdkLock lock;
    EXPECT_TRUE(gtk_widget_has_focus(state->query_entry));
    // Focusing an entry can select its whole text, and the next letter would then replace the
    // query. The cursor has to stand after the fifth letter so that typing simply goes on.
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(state->query_entry)), 5);
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 12);
    EXPECT_TRUE(gtk_widget_get_visible(state->search_window));
}

TEST_F(SearchWindowTest, KeysTypedOnTheListReachTheEntryAsTypedThere)
{
    // The keys overlap as in fast typing: in the first case "o" goes down while "s" is still held,
    // so the focus may move between a key's press and its release. Shift is likewise let go before
    // the letter it was held for.
    struct Case {
        const char *what;
        std::vector<std::string> keys;
        std::string typed;
    } cases[] = {
        {"one key of rollover", {"keydown", "s", "keydown", "o", "keyup", "s", "keyup", "o", "key", "n", "g"}, "song"},
        {"a capital", {"keydown", "Shift_L", "keydown", "a", "keyup", "Shift_L", "keyup", "a"}, "A"},
        {"a capital, then rollover",
         {"keydown", "Shift_L", "key", "s", "keyup", "Shift_L", "keydown", "o", "keydown", "n", "keyup", "o",
          "keyup", "n"},
         "Son"},
    };
    ASSERT_TRUE(show_and_wait());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same keys are typed on the entry first, which shows that the expected text is what
        // plain typing gives, and then on the list.
        for (bool on_list : {false, true}) {
            {
                GdkLock lock;
                gtk_entry_set_text(GTK_ENTRY(state->query_entry), "");
            }
            type_on(on_list ? GTK_WIDGET(view()) : state->query_entry, c.keys);
            EXPECT_TRUE(wait_until([&] { return query() == c.typed; }, 5))
                << (on_list ? "on the list: " : "on the entry: ") << query();
            GdkLock lock;
            EXPECT_TRUE(gtk_widget_has_focus(state->query_entry));
        }
    }
}

TEST_F(SearchWindowTest, ReturnAndKeypadEnterOnTheListOpenTheSelectedHit)
{
    const std::string picture = test_desktop().home + "/Pictures/view me.png";
    ASSERT_TRUE(show_and_wait());
    search("view me");
    for (const char *key : {"Return", "KP_Enter"}) {
        SCOPED_TRACE(key);
        // The record of the first key would otherwise satisfy the wait for the second one before
        // anything was opened.
        g_remove(test_desktop().record.c_str());
        int picture_row = row_of(picture);
        ASSERT_GT(picture_row, 0);
        select_row(picture_row);
        type_on(GTK_WIDGET(view()), {"key", key});
        EXPECT_TRUE(wait_until([] { return !read_lines(test_desktop().record).empty(); }, 5));
        EXPECT_EQ(read_lines(test_desktop().record), (std::vector<std::string>{"viewed", picture}));
        // Opening a hit must leave the query and the row where they were, so that the next key in
        // this loop finds the same list.
        EXPECT_EQ(query(), "view me");
        EXPECT_EQ(row_of(picture), picture_row);
    }
}

TEST_F(SearchWindowTest, UpAndDownOnlyMoveTheSelection)
{
    ASSERT_TRUE(show_and_wait());
    search("limit");
    select_row(1);
    press_key(GTK_WIDGET(view()), GDK_KEY_Down);
    ASSERT_TRUE(wait_until([this] { return selected_row() == 2; }));
    press_key(GTK_WIDGET(view()), GDK_KEY_Up);
    ASSERT_TRUE(wait_until([this] { return selected_row() == 1; }));
    // Nothing signals that no file was opened, so the test allows time for a wrong reaction to
    // show before it looks.
    settle();
    GdkLock lock;
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(state->query_entry)), "limit");
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(view())));
    EXPECT_TRUE(opened().empty());
}

TEST_F(SearchWindowTest, ReturnAndDoubleClickOpenTheSelectedHit)
{
    const std::string picture = test_desktop().home + "/Pictures/view me.png";
    const std::string folder = test_desktop().home + "/Pictures/view folder";
    ASSERT_TRUE(show_and_wait());
    search("view");
    int picture_row = row_of(picture), folder_row = row_of(folder);
    ASSERT_GT(picture_row, 0);
    ASSERT_GT(folder_row, 0);

    select_row(picture_row);
    press_key(GTK_WIDGET(view()), GDK_KEY_Return);
    ASSERT_TRUE(wait_until([] { return !read_lines(test_desktop().record).empty(); }));
    EXPECT_EQ(read_lines(test_desktop().record), (std::vector<std::string>{"viewed", picture}));

    double_click(folder_row);
    ASSERT_TRUE(wait_until([] { return !read_lines(test_desktop().thunar_record).empty(); }));
    EXPECT_EQ(read_lines(test_desktop().thunar_record), (std::vector<std::string>{"thunar", folder}));
    EXPECT_EQ(selected_row(), folder_row);  // the first click selected it
    EXPECT_TRUE(shown());                   // the window stays open
}

TEST_F(SearchWindowTest, ReturnOnASpacerOpensNothingAndOnAHeaderExportsItsSection)
{
    ASSERT_TRUE(show_and_wait());
    search("view");
    const int pictures = row_of("PICTURES");
    ASSERT_GE(pictures, 0);
    // The folder found by "view" goes to its own section, which leaves one picture: the title is
    // at pictures, the hit at pictures + 1 and the spacer at pictures + 2.
    select_row(pictures + 2);  // the section's one hit, then its spacer
    press_key(GTK_WIDGET(view()), GDK_KEY_Return);
    settle();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(exports_running(), 0);

    select_row(pictures);
    press_key(GTK_WIDGET(view()), GDK_KEY_Return);
    ASSERT_TRUE(wait_until([] { return !read_lines(test_desktop().thunar_record).empty(); }));
    EXPECT_EQ(read_lines(test_desktop().thunar_record), (std::vector<std::string>{"thunar", overflow_folder_path()}));
    // The export leaves a link named after the hit's base name that points to its full path. If
    // there is no link the result is null, which the string comparison reports as a failure.
    gchar *target = g_file_read_link((overflow_folder_path() + "/view me.png").c_str(), nullptr);
    UniqueGChar owned(target);
    EXPECT_STREQ(target, (test_desktop().home + "/Pictures/view me.png").c_str());
    EXPECT_TRUE(shown());
}

}  // namespace
