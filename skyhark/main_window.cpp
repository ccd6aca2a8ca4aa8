// SPDX-License-Identifier: GPL-2.0-or-later
#include "main_window.h"

#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "about.h"
#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "common/locks.h"
#include "common/work_area.h"
#include "light_images.h"
#include "node_rows.h"
#include "preferences.h"

int activation_time = 0;
sem_t row_lock;

namespace {

constexpr int VIEW_COLUMNS = 7;
constexpr int MAX_STRENGTH = 100;
constexpr int LIGHT_HEIGHT = 15;  // pixels; the lights are about square
constexpr int COUNT_DIGITS = 10;  // the most a packet count can have

struct ViewColumnLayout {
    const char *title;
    bool image;
    int shows;
    int fixed_width;  // pixels, at least; more when the font needs it
    int sorts_by;
    // The widest text the column can show, or its width in pixels for images.
    const char *widest_text;
    int widest_image;
};

// In display order; the Show Columns numbers are the positions 1 to 7.
constexpr std::array<ViewColumnLayout, VIEW_COLUMNS> view_column_layouts{{
    {"Ethernet Address", false, COLUMN_ADDRESS, 110, COLUMN_ADDRESS, "ff:ff:ff:ff:ff:ff", 0},
    // SSIDs and manufacturer texts have no widest value; the width is a choice.
    {"SSID", false, COLUMN_SSID, 150, COLUMN_SSID, nullptr, 0},
    {"Manufacturer", false, COLUMN_VENDOR, 150, COLUMN_VENDOR, nullptr, 0},
    {"Strength", false, COLUMN_STRENGTH, 60, SORT_BY_STRENGTH, "100%", 0},
    {"Strength Bar", true, COLUMN_BAR, 200, SORT_BY_STRENGTH, nullptr, 2 * MAX_STRENGTH},
    // A count of ten digits, each of them the font's widest digit.
    {"Packet Count", false, COLUMN_PACKETS, 100, SORT_BY_PACKETS, "", 0},
    {"Active", true, COLUMN_LIGHT, 20, COLUMN_LAST_SEEN, nullptr, LIGHT_HEIGHT},
}};

constexpr std::array<const char *, VIEW_COLUMNS> show_column_labels{
    "Ethernet Address", "SSID", "Manufacturer", "Strength", "Strength Bar", "Packet Count", "Active Light"};

// Texts handed to the menu handlers; they live as long as the program.
constexpr std::array<const char *, VIEW_COLUMNS> number_texts{"1", "2", "3", "4", "5", "6", "7"};

// Borrowed: the view holds the only reference.
NodeRows *model = nullptr;
GtkTreeView *view = nullptr;
std::array<GtkTreeViewColumn *, VIEW_COLUMNS> view_columns{};

long seconds_now()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return long(now.tv_sec);
}

// Runs with the GDK lock held, as update_row does, so no update can reach
// a model that the view took with it.
void forget_view()
{
    SemaphoreLock lock(row_lock);
    model = nullptr;
    view = nullptr;
    view_columns = {};
}

// Whether the row lies in the part of the view that is shown.
bool row_on_screen(GtkTreeIter *iter)
{
    if (!gtk_widget_is_drawable(GTK_WIDGET(view)))
        return false;
    GtkTreePath *first = nullptr;
    GtkTreePath *last = nullptr;
    if (!gtk_tree_view_get_visible_range(view, &first, &last))
        return false;
    using UniquePath = Owner<GtkTreePath, gtk_tree_path_free>;
    UniquePath owned_first(first), owned_last(last);
    UniquePath path(gtk_tree_model_get_path(GTK_TREE_MODEL(model), iter));
    return gtk_tree_path_compare(first, path.get()) <= 0 && gtk_tree_path_compare(path.get(), last) <= 0;
}

// Pixels the text takes in the view's font.
int text_width(GtkWidget *widget, const char *text)
{
    auto layout = adopt_gobject(gtk_widget_create_pango_layout(widget, text));
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    return width;
}

int widest_count_width(GtkWidget *widget)
{
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, text_width(widget, std::string(COUNT_DIGITS, digit).c_str()));
    return widest;
}

// Each fixed width is the layout's, or what the title and the widest value
// need in the view's current font, whichever is larger: a small width would
// cut addresses and titles.
void size_columns_to_font(GtkWidget *widget)
{
    int separator = 0, focus_line = 0, focus_padding = 0;
    gtk_widget_style_get(widget, "horizontal-separator", &separator, "focus-line-width", &focus_line,
                         "focus-padding", &focus_padding, nullptr);
    for (int i = 0; i < VIEW_COLUMNS; ++i) {
        const ViewColumnLayout &layout = view_column_layouts[i];
        GtkTreeViewColumn *column = view_columns[i];
        if (!column)
            continue;
        int value = layout.widest_image;
        if (layout.widest_text)
            value = *layout.widest_text ? text_width(widget, layout.widest_text) : widest_count_width(widget);
        int cell = 0;
        if (value > 0) {
            UniqueGList<> renderers(gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)));
            int xpad = 0;
            if (renderers)
                gtk_cell_renderer_get_padding(GTK_CELL_RENDERER(renderers->data), &xpad, nullptr);
            cell = value + 2 * xpad + separator + 2 * (focus_line + focus_padding);
        }
        // The header: the title label in its button, and the sort arrow
        // beside it once the column sorts.
        int header = 0;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget *button = column->button;
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (button) {
            GtkRequisition requisition;
            gtk_widget_size_request(button, &requisition);
            header = requisition.width + text_width(widget, "M");
        }
        gtk_tree_view_column_set_fixed_width(column, std::max({layout.fixed_width, cell, header}));
    }
}

// The window width at which every column is in view without scrolling
// sideways: the columns as the font sized them, the vertical scroll bar
// beside them and the frames around them.
int window_width_for_columns(GtkWidget *scrolled, GtkWidget *viewport)
{
    int width = 0;
    for (GtkTreeViewColumn *column : view_columns)
        if (column && gtk_tree_view_column_get_visible(column))
            width += gtk_tree_view_column_get_fixed_width(column);
    GtkRequisition bar;
    gtk_widget_size_request(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled)), &bar);
    int spacing = 0;
    gtk_widget_style_get(scrolled, "scrollbar-spacing", &spacing, nullptr);
    width += bar.width + spacing;
    bool shadowed[] = {gtk_scrolled_window_get_shadow_type(GTK_SCROLLED_WINDOW(scrolled)) != GTK_SHADOW_NONE,
                       gtk_viewport_get_shadow_type(GTK_VIEWPORT(viewport)) != GTK_SHADOW_NONE};
    GtkWidget *frames[] = {scrolled, viewport};
    for (int i = 0; i < 2; ++i) {
        width += 2 * int(gtk_container_get_border_width(GTK_CONTAINER(frames[i])));
        if (shadowed[i])
            width += 2 * gtk_widget_get_style(frames[i])->xthickness;
    }
    return width;
}

// Pixels across the part of the primary monitor that windows may use.
int usable_screen_width(GtkWidget *window)
{
    GdkScreen *screen = gtk_widget_get_screen(window);
    return std::max(1, monitor_work_area(screen, gdk_screen_get_primary_monitor(screen)).width);
}

void append_to(GtkWidget *menu, GtkWidget *item)
{
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

GtkWidget *add_menu(GtkWidget *menu_bar, const char *label)
{
    GtkWidget *item = gtk_menu_item_new_with_mnemonic(label);
    GtkWidget *menu = gtk_menu_new();
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar), item);
    return menu;
}

void build_file_menu(GtkWidget *menu_bar, GtkAccelGroup *accel_group)
{
    GtkWidget *menu = add_menu(menu_bar, "_File");
    GtkWidget *preferences = gtk_image_menu_item_new_from_stock(GTK_STOCK_PREFERENCES, accel_group);
    connect<void(GtkMenuItem *)>(preferences, "activate", [](GtkMenuItem *item) { show_preferences(item, nullptr); });
    append_to(menu, preferences);
    GtkWidget *separator = gtk_separator_menu_item_new();
    gtk_widget_set_sensitive(separator, FALSE);
    append_to(menu, separator);
    GtkWidget *quit = gtk_image_menu_item_new_from_stock(GTK_STOCK_QUIT, accel_group);
    connect<void(GtkMenuItem *)>(quit, "activate", [](GtkMenuItem *) { gtk_main_quit(); });
    append_to(menu, quit);
}

void build_activation_menu(GtkWidget *menu_bar)
{
    GtkWidget *menu = add_menu(menu_bar, "_Activation Time");
    GSList *group = nullptr;
    GtkWidget *three_seconds = nullptr;
    for (int seconds = 1; seconds <= 5; ++seconds) {
        UniqueGChar label(g_strdup_printf("%d second%c", seconds, seconds == 1 ? ' ' : 's'));
        GtkWidget *item = gtk_radio_menu_item_new_with_label(group, label.get());
        group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
        const char *number = number_texts[seconds - 1];
        connect<void(GtkMenuItem *)>(item, "activate", [number](GtkMenuItem *activated) {
            set_activation_time(activated, const_cast<char *>(number));
        });
        append_to(menu, item);
        if (seconds == 3)
            three_seconds = item;
    }
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(three_seconds), TRUE);
}

void build_columns_menu(GtkWidget *menu_bar)
{
    GtkWidget *menu = add_menu(menu_bar, "_Show Columns");
    for (int i = 0; i < VIEW_COLUMNS; ++i) {
        GtkWidget *item = gtk_check_menu_item_new_with_label(show_column_labels[i]);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        const char *number = number_texts[i];
        connect<void(GtkMenuItem *)>(item, "activate", [number](GtkMenuItem *activated) {
            toggle_column(activated, const_cast<char *>(number));
        });
        append_to(menu, item);
    }
}

void build_help_menu(GtkWidget *menu_bar)
{
    GtkWidget *menu = add_menu(menu_bar, "_Help");
    GtkWidget *about = gtk_image_menu_item_new_with_mnemonic("_About");
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(about),
                                  gtk_image_new_from_file(pixmap_path("about_menu.png").c_str()));
    connect<void(GtkMenuItem *)>(about, "activate", [](GtkMenuItem *item) { show_about(item, nullptr); });
    append_to(menu, about);
}

GtkWidget *build_node_view()
{
    // The view reads the rows' own records: no copy of each value in a model.
    model = node_rows_new();
    GtkWidget *widget = gtk_tree_view_new_with_model(GTK_TREE_MODEL(model));
    g_object_unref(model);
    view = GTK_TREE_VIEW(widget);
    gtk_tree_view_set_rules_hint(view, TRUE);
    for (int i = 0; i < VIEW_COLUMNS; ++i) {
        const ViewColumnLayout &layout = view_column_layouts[i];
        GtkCellRenderer *renderer;
        const char *attribute;
        if (layout.image) {
            renderer = gtk_cell_renderer_pixbuf_new();
            attribute = "pixbuf";
            if (layout.shows == COLUMN_BAR)
                g_object_set(renderer, "xalign", 0.0, nullptr);
        } else {
            renderer = gtk_cell_renderer_text_new();
            attribute = "text";
            // A manufacturer or SSID wider than its column ends in "...",
            // not in half a letter.
            g_object_set(renderer, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        }
        GtkTreeViewColumn *column =
            gtk_tree_view_column_new_with_attributes(layout.title, renderer, attribute, layout.shows, nullptr);
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(column, layout.fixed_width);
        gtk_tree_view_column_set_sort_column_id(column, layout.sorts_by);
        gtk_tree_view_append_column(view, column);
        view_columns[i] = column;
    }
    // Every column has a fixed width and every row one line of the same
    // height, so a changed row needs no measuring, only drawing.
    gtk_tree_view_set_fixed_height_mode(view, TRUE);
    connect<void(GtkWidget *)>(widget, "destroy", [](GtkWidget *) { forget_view(); });
    // A theme or font that changes at run time sizes the columns anew.
    connect<void(GtkWidget *, GtkStyle *)>(widget, "style-set",
                                            [](GtkWidget *changed, GtkStyle *) { size_columns_to_font(changed); });
    return widget;
}

}  // namespace

void init_row_lock()
{
    sem_init(&row_lock, 0, 1);
}

GtkWidget *build_main_window()
{
    GtkAccelGroup *accel_group = gtk_accel_group_new();
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Skyhark");

    GtkWidget *viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window), viewport);
    GtkWidget *box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(viewport), box);

    GtkWidget *menu_bar = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
    build_file_menu(menu_bar, accel_group);
    build_activation_menu(menu_bar);
    build_columns_menu(menu_bar);
    build_help_menu(menu_bar);

    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
    GtkWidget *node_view = build_node_view();
    gtk_container_add(GTK_CONTAINER(scrolled), node_view);
    // In the window, the view has the style it will be drawn with.
    gtk_widget_ensure_style(node_view);
    size_columns_to_font(node_view);

    // The window is also destroyed after the loop ended (File, Quit).
    connect<void(GtkWidget *)>(window, "destroy", [](GtkWidget *) {
        if (gtk_main_level() > 0)
            gtk_main_quit();
    });
    connect<gboolean(GtkWidget *, GdkEvent *)>(window, "delete_event", [](GtkWidget *, GdkEvent *) {
        gtk_main_quit();
        return FALSE;
    });

    // Wide enough for every column, but never wider than the screen (a
    // large font, a small screen): the table then scrolls sideways instead
    // of the window running off the screen's edge.
    int width = std::max(820, window_width_for_columns(scrolled, viewport));
    gtk_window_set_default_size(GTK_WINDOW(window), std::min(width, usable_screen_width(window)), 300);
    GtkWidget *status_bar = gtk_statusbar_new();
    gtk_box_pack_start(GTK_BOX(box), status_bar, FALSE, FALSE, 0);
    gtk_window_add_accel_group(GTK_WINDOW(window), accel_group);
    g_object_unref(accel_group);
    gtk_widget_show_all(window);
    return window;
}

void run_main_window()
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_set_locale();
    G_GNUC_END_IGNORE_DEPRECATIONS
    GtkWidget *window = build_main_window();
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer *>(&window));
    gtk_main();
    // The sniffer thread goes on after the loop: with the window gone, and
    // the model with it, a batch still due finds nothing to change.
    if (window)
        gtk_widget_destroy(window);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_threads_leave();
    G_GNUC_END_IGNORE_DEPRECATIONS
}

namespace {

// One node's row changed or added; row_lock held. Draws nothing and leaves
// a sorted view's order to the caller (node_rows_place).
int set_row(const RowUpdate &update)
{
    // Any int may come in; the texts and the bar show it within 1..100.
    int strength = std::clamp(update.strength, 1, MAX_STRENGTH);
    int row = node_rows_find(model, update.mac);
    if (row >= 0) {
        node_rows_set(model, row, strength, update.count, update.seen);
        return row;
    }
    return node_rows_add(model, update.mac, update.ssid, update.vendor, strength, update.count, update.seen);
}

}  // namespace

bool update_row(const std::uint8_t *mac, const char *ssid, const char *vendor, int strength, int count)
{
    SemaphoreLock lock(row_lock);
    if (!model)
        return false;
    int row = set_row({mac, ssid, vendor, strength, count, seconds_now()});
    node_rows_place(model);
    // Draws now what the change made out of date when the row is on screen;
    // a row off screen needs no drawing. Redrawing the whole view for each
    // new node would cost a millisecond each, a second for a thousand.
    GtkTreeIter changed = node_rows_iter(model, row);
    if (!row_on_screen(&changed))
        return false;
    gdk_window_process_updates(gtk_widget_get_window(GTK_WIDGET(view)), TRUE);
    return true;
}

void update_rows(const RowUpdate *updates, std::size_t count)
{
    SemaphoreLock lock(row_lock);
    if (!model || count == 0)
        return;
    for (std::size_t i = 0; i < count; ++i)
        set_row(updates[i]);
    // A sorted view moves the changed rows once, after all of them.
    node_rows_place(model);
}

void expire_rows(long now)
{
    if (!model)
        return;
    node_rows_expire(model, now, activation_time);
    node_rows_place(model);
}

gboolean refresh_lights(gpointer)
{
    GdkLock gdk_lock;
    SemaphoreLock lock(row_lock);
    expire_rows(seconds_now());
    return TRUE;
}

void set_activation_time(GtkMenuItem *, gpointer number_text)
{
    activation_time = int(g_ascii_strtoll(static_cast<const char *>(number_text), nullptr, 10));
}

void toggle_column(GtkMenuItem *, gpointer number_text)
{
    int number = int(g_ascii_strtoll(static_cast<const char *>(number_text), nullptr, 10));
    if (number < 1 || number > VIEW_COLUMNS || !view_columns[number - 1])
        return;
    GtkTreeViewColumn *column = view_columns[number - 1];
    gtk_tree_view_column_set_visible(column, !gtk_tree_view_column_get_visible(column));
}

GtkTreeModel *main_window_store()
{
    return model ? GTK_TREE_MODEL(model) : nullptr;
}

GtkTreeView *main_window_view()
{
    return view;
}

GtkTreeViewColumn *main_window_column(int number)
{
    return number >= 1 && number <= VIEW_COLUMNS ? view_columns[number - 1] : nullptr;
}
