// SPDX-License-Identifier: GPL-2.0-or-later
// The main window on a screen narrower than its columns (registered with an
// 800 x 600 private X server): it opens no wider than the screen's usable
// part and its table scrolls sideways.
#include <gtest/gtest.h>

#include <array>

#include "window_test_support.h"

namespace {

constexpr int SCREEN_WIDTH = 800;

int default_width(GtkWidget *window)
{
    int width = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &width, nullptr);
    return width;
}

// Builds the window as the start-up does and lays it out at its default
// size; the earlier one goes first, so that the rows' model is this window's.
GtkWidget *new_main_window(GtkWidget *previous)
{
    if (previous)
        gtk_widget_destroy(previous);
    GtkWidget *window = build_main_window();
    run_main_loop_until(
        [window] {
            GtkAllocation given;
            gtk_widget_get_allocation(window, &given);
            return given.width == default_width(window);
        },
        5.0);
    run_main_loop_until([] { return false; }, 0.1);
    return window;
}

// What a desktop's panels leave to windows: x, y, width, height.
void set_work_area(const std::array<long, 4> &area)
{
    GdkWindow *root = gdk_get_default_root_window();
    gdk_property_change(root, gdk_atom_intern_static_string("_NET_WORKAREA"),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar *>(area.data()), int(area.size()));
    gdk_flush();
}

TEST(WindowOnANarrowScreen, OpensWithinTheScreenAndScrollsSideways)
{
    init_threads_and_toolkit(nullptr, nullptr);
    ASSERT_EQ(gdk_screen_get_width(gdk_screen_get_default()), SCREEN_WIDTH) << "the test's screen";
    int columns = 0;
    GtkWidget *window = new_main_window(nullptr);
    for (int number = 1; number <= 7; ++number)
        columns += gtk_tree_view_column_get_fixed_width(main_window_column(number));
    ASSERT_GT(columns, SCREEN_WIDTH) << "the columns fit; the case shows nothing";
    EXPECT_EQ(default_width(window), SCREEN_WIDTH);
    GtkAllocation given;
    gtk_widget_get_allocation(window, &given);
    EXPECT_EQ(given.width, SCREEN_WIDTH);
    GtkAdjustment *sideways = gtk_tree_view_get_hadjustment(main_window_view());
    EXPECT_GT(gtk_adjustment_get_upper(sideways), gtk_adjustment_get_page_size(sideways))
        << "the columns cannot be reached";

    // A panel of 150 pixels at the left and one of 50 at the right.
    set_work_area({150, 0, SCREEN_WIDTH - 200, 600});
    window = new_main_window(window);
    EXPECT_EQ(default_width(window), SCREEN_WIDTH - 200);
    // A work area that says nothing of this monitor leaves the monitor's width.
    set_work_area({5000, 0, 100, 100});
    window = new_main_window(window);
    EXPECT_EQ(default_width(window), SCREEN_WIDTH);
    gtk_widget_destroy(window);
}

}  // namespace
