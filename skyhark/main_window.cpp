// SPDX-License-Identifier: GPL-2.0-or-later
#include "main_window.h"

#include <sys/time.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "about.h"
#include "common/glib_owners.h"
#include "light_images.h"
#include "preferences.h"

int activation_time = 0;
sem_t row_lock;

namespace {

constexpr int VIEW_COLUMNS = 7;
constexpr int SSID_MAX = 255;  // characters of an SSID kept in a row

struct ViewColumnLayout {
    const char *title;
    bool image;
    int shows;
    int fixed_width;  // pixels
    int sorts_by;
};

// In display order; the Show Columns numbers are the positions 1 to 7.
constexpr std::array<ViewColumnLayout, VIEW_COLUMNS> view_column_layouts{{
    {"Ethernet Address", false, COLUMN_ADDRESS, 110, COLUMN_ADDRESS},
    {"SSID", false, COLUMN_SSID, 150, COLUMN_SSID},
    {"Manufacturer", false, COLUMN_VENDOR, 150, COLUMN_VENDOR},
    {"Strength", false, COLUMN_STRENGTH, 60, COLUMN_STRENGTH},
    {"Strength Bar", true, COLUMN_BAR, 200, COLUMN_STRENGTH},
    {"Packet Count", false, COLUMN_PACKETS, 100, COLUMN_PACKETS},
    {"Active", true, COLUMN_LIGHT, 20, COLUMN_LAST_SEEN},
}};

constexpr std::array<const char *, VIEW_COLUMNS> show_column_labels{
    "Ethernet Address", "SSID", "Manufacturer", "Strength", "Strength Bar", "Packet Count", "Active Light"};

// Texts handed to the menu handlers; they live as long as the program.
constexpr std::array<const char *, VIEW_COLUMNS> number_texts{"1", "2", "3", "4", "5", "6", "7"};

GtkListStore *store = nullptr;  // borrowed: the view holds the only reference
GtkTreeView *view = nullptr;
std::array<GtkTreeViewColumn *, VIEW_COLUMNS> view_columns{};
// What the store's rows hold for finding and expiring them, in the order
// the rows were added. List store iterators stay valid while their row
// exists (sorting included), and rows are never removed, so none goes stale.
// Changed with the store, under row_lock.
struct RowState {
    GtkTreeIter iter;
    long last_seen;  // COLUMN_LAST_SEEN
    bool active;     // COLUMN_ACTIVE
};
std::vector<RowState> rows;
// Rows by address, the 6 bytes read as one number; the same key as the
// address text, without formatting or comparing texts.
std::unordered_map<std::uint64_t, std::size_t> row_of_address;

std::uint64_t address_key(const std::uint8_t *mac)
{
    std::uint64_t key = 0;
    for (int i = 0; i < 6; ++i)
        key = key << 8 | mac[i];
    return key;
}

void forget_rows()
{
    rows.clear();
    row_of_address.clear();
}

void wait_row_lock()
{
    while (sem_wait(&row_lock) != 0 && errno == EINTR) {
    }
}

long seconds_now()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    return long(now.tv_sec);
}

gboolean quit_on_delete(GtkWidget *, GdkEvent *, gpointer)
{
    gtk_main_quit();
    return FALSE;
}

// Runs with the GDK lock held, as update_row does, so no update can reach
// a store that the view took with it.
void forget_view(GtkWidget *, gpointer)
{
    wait_row_lock();
    store = nullptr;
    view = nullptr;
    view_columns = {};
    forget_rows();
    sem_post(&row_lock);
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
    g_signal_connect(preferences, "activate", G_CALLBACK(show_preferences), nullptr);
    append_to(menu, preferences);
    GtkWidget *separator = gtk_separator_menu_item_new();
    gtk_widget_set_sensitive(separator, FALSE);
    append_to(menu, separator);
    GtkWidget *quit = gtk_image_menu_item_new_from_stock(GTK_STOCK_QUIT, accel_group);
    g_signal_connect(quit, "activate", G_CALLBACK(gtk_main_quit), nullptr);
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
        g_signal_connect(item, "activate", G_CALLBACK(set_activation_time),
                         const_cast<char *>(number_texts[seconds - 1]));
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
        g_signal_connect(item, "activate", G_CALLBACK(toggle_column), const_cast<char *>(number_texts[i]));
        append_to(menu, item);
    }
}

void build_help_menu(GtkWidget *menu_bar)
{
    GtkWidget *menu = add_menu(menu_bar, "_Help");
    GtkWidget *about = gtk_image_menu_item_new_with_mnemonic("_About");
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(about),
                                  gtk_image_new_from_file(pixmap_path("about_menu.png").c_str()));
    g_signal_connect(about, "activate", G_CALLBACK(show_about), nullptr);
    append_to(menu, about);
}

GtkWidget *build_node_view()
{
    store = gtk_list_store_new(N_COLUMNS, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                               GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_BOOLEAN, GDK_TYPE_PIXBUF, G_TYPE_LONG);
    GtkWidget *widget = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    view = GTK_TREE_VIEW(widget);
    forget_rows();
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
    g_signal_connect(widget, "destroy", G_CALLBACK(forget_view), nullptr);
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
    gtk_container_add(GTK_CONTAINER(scrolled), build_node_view());

    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(window, "delete_event", G_CALLBACK(quit_on_delete), nullptr);

    gtk_window_set_default_size(GTK_WINDOW(window), 820, 300);
    GtkWidget *status_bar = gtk_statusbar_new();
    gtk_box_pack_start(GTK_BOX(box), status_bar, FALSE, FALSE, 0);
    gtk_window_add_accel_group(GTK_WINDOW(window), accel_group);
    g_object_unref(accel_group);
    gtk_widget_show_all(window);
    return window;
}

void run_main_window()
{
    gtk_set_locale();
    build_main_window();
    gtk_main();
    gdk_threads_leave();
}

void update_row(const std::uint8_t *mac, const char *ssid, const char *vendor, int strength, int count)
{
    long now = seconds_now();
    GdkPixbuf *on_image = on_light_image();
    wait_row_lock();
    if (!store) {
        sem_post(&row_lock);
        return;
    }
    UniqueGChar strength_text(g_strdup_printf("%d%%", strength));
    UniqueGChar count_text(g_strdup_printf("%d", count));
    auto bar = adopt_gobject(bar_image(strength));

    auto found = row_of_address.find(address_key(mac));
    if (found != row_of_address.end()) {
        RowState &row = rows[found->second];
        gtk_list_store_set(store, &row.iter, COLUMN_STRENGTH, strength_text.get(), COLUMN_BAR, bar.get(),
                           COLUMN_PACKETS, count_text.get(), COLUMN_ACTIVE, TRUE, COLUMN_LAST_SEEN, now, -1);
        if (!row.active)
            gtk_list_store_set(store, &row.iter, COLUMN_LIGHT, on_image, -1);
        row.active = true;
        row.last_seen = now;
        // Only the changed row is waiting to be drawn; draw it now.
        if (gtk_widget_is_drawable(GTK_WIDGET(view)))
            gdk_window_process_updates(gtk_widget_get_window(GTK_WIDGET(view)), TRUE);
    } else {
        std::array<char, 18> address;
        std::snprintf(address.data(), address.size(), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1],
                      mac[2], mac[3], mac[4], mac[5]);
        std::array<char, SSID_MAX + 1> ssid_text;
        g_strlcpy(ssid_text.data(), ssid, ssid_text.size());
        RowState row{GtkTreeIter(), now, true};
        gtk_list_store_insert_with_values(store, &row.iter, -1, COLUMN_ADDRESS, address.data(), COLUMN_SSID,
                                          ssid_text.data(), COLUMN_VENDOR, vendor, COLUMN_STRENGTH,
                                          strength_text.get(), COLUMN_BAR, bar.get(), COLUMN_PACKETS,
                                          count_text.get(), COLUMN_ACTIVE, TRUE, COLUMN_LIGHT, on_image,
                                          COLUMN_LAST_SEEN, now, -1);
        row_of_address.emplace(address_key(mac), rows.size());
        rows.push_back(row);
        gtk_widget_draw(GTK_WIDGET(view), nullptr);
    }
    sem_post(&row_lock);
}

void expire_rows(long now)
{
    if (!store)
        return;
    for (RowState &row : rows) {
        if (row.active && now >= row.last_seen + activation_time) {
            gtk_list_store_set(store, &row.iter, COLUMN_LIGHT, off_light_image(), COLUMN_ACTIVE, FALSE, -1);
            row.active = false;
        }
    }
}

gboolean refresh_lights(gpointer)
{
    gdk_threads_enter();
    wait_row_lock();
    expire_rows(seconds_now());
    sem_post(&row_lock);
    gdk_threads_leave();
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

GtkListStore *main_window_store()
{
    return store;
}

GtkTreeView *main_window_view()
{
    return view;
}

GtkTreeViewColumn *main_window_column(int number)
{
    return number >= 1 && number <= VIEW_COLUMNS ? view_columns[number - 1] : nullptr;
}
