// SPDX-License-Identifier: GPL-2.0-or-later
#include "menu.h"

#include <glib/gi18n.h>
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "applet.h"
#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "launch.h"
#include "preferences.h"

// A group's entry in the top level. Its submenu may still be empty while the
// menu shows (see MenuFill): whoever asks for its accessible, an
// accessibility tool about to read the submenu, has it filled first.
struct DeskhopAppletGroupItem {
    GtkImageMenuItem parent;
    std::function<void()> *fill;  // fills the submenu; none once filled or gone
};
struct DeskhopAppletGroupItemClass {
    GtkImageMenuItemClass parent_class;
};
G_DEFINE_TYPE(DeskhopAppletGroupItem, deskhop_applet_group_item, GTK_TYPE_IMAGE_MENU_ITEM)

static AtkObject *deskhop_applet_group_item_get_accessible(GtkWidget *widget)
{
    auto *item = reinterpret_cast<DeskhopAppletGroupItem *>(widget);
    if (std::function<void()> *fill = std::exchange(item->fill, nullptr)) {
        (*fill)();
        delete fill;
    }
    return GTK_WIDGET_CLASS(deskhop_applet_group_item_parent_class)->get_accessible(widget);
}

static void deskhop_applet_group_item_destroy(GtkObject *object)
{
    auto *item = reinterpret_cast<DeskhopAppletGroupItem *>(object);
    delete std::exchange(item->fill, nullptr);
    GTK_OBJECT_CLASS(deskhop_applet_group_item_parent_class)->destroy(object);
}

static void deskhop_applet_group_item_class_init(DeskhopAppletGroupItemClass *klass)
{
    GTK_WIDGET_CLASS(klass)->get_accessible = deskhop_applet_group_item_get_accessible;
    GTK_OBJECT_CLASS(klass)->destroy = deskhop_applet_group_item_destroy;
}

static void deskhop_applet_group_item_init(DeskhopAppletGroupItem *item)
{
    item->fill = nullptr;
}

namespace {

constexpr guint LEFT_BUTTON = 1;
// Set on the connection menu once a press on one of its entries started a client.
constexpr const char *ENTRY_PRESSED = "deskhop-entry-pressed";
constexpr guint RIGHT_BUTTON = 3;
// Threads that read profile files while a menu is made, this one included,
// and the fewest files that are worth one more: a thread costs about as
// much to start as reading a few dozen files.
constexpr size_t MOST_PROFILE_READERS = 4;
constexpr size_t PROFILES_PER_READER = 64;
using UniqueGDir = Owner<GDir, g_dir_close>;

bool has_group(const char *group)
{
    return group && group[0];
}

void on_item_press(DeskhopAppletMenuItem *item, guint button)
{
    switch (item->kind) {
    case MENU_ITEM_PROFILE:
        deskhop_applet_launch(button == RIGHT_BUTTON ? DESKHOP_LAUNCH_EDIT : DESKHOP_LAUNCH_CONNECT,
                              item->file_name, nullptr, nullptr);
        break;
    case MENU_ITEM_DISCOVERED:
        deskhop_applet_launch(button == RIGHT_BUTTON ? DESKHOP_LAUNCH_NEW : DESKHOP_LAUNCH_QUICK_CONNECT,
                              nullptr, item->name, item->protocol);
        break;
    default:
        deskhop_applet_launch(DESKHOP_LAUNCH_QUICK_CONNECT, nullptr, nullptr, nullptr);
        break;
    }
}

// The connection menu an entry is in, through the submenus, each attached
// to its group's entry; the connection menu is attached to the applet.
GtkWidget *top_menu(GtkWidget *item)
{
    GtkWidget *menu = gtk_widget_get_parent(item);
    while (GTK_IS_MENU(menu)) {
        GtkWidget *attached = gtk_menu_get_attach_widget(GTK_MENU(menu));
        if (!GTK_IS_MENU_ITEM(attached) || !gtk_widget_get_parent(attached))
            break;
        menu = gtk_widget_get_parent(attached);
    }
    return menu;
}

// Makes a new entry start the client when a button is pressed over it, and
// shows it.
GtkWidget *arm(GtkWidget *item)
{
    if (!item)
        return nullptr;
    connect<gboolean(GtkWidget *, GdkEventButton *)>(item, "button-press-event",
                                                     [](GtkWidget *widget, GdkEventButton *event) {
                                                         // First: the error dialog of a client that
                                                         // cannot start takes the pointer from the
                                                         // menu, which closes before the start returns.
                                                         if (GtkWidget *menu = top_menu(widget))
                                                             g_object_set_data(G_OBJECT(menu), ENTRY_PRESSED,
                                                                               GINT_TO_POINTER(1));
                                                         on_item_press(DESKHOP_APPLET_MENU_ITEM(widget),
                                                                       event->button);
                                                         return FALSE;
                                                     });
    gtk_widget_show(item);
    return item;
}

GtkWidget *entry(int kind, const char *text)
{
    return arm(deskhop_applet_menu_item_new(kind, text));
}

GtkWidget *profile_entry(const char *path, DeskhopAppletProfile profile)
{
    return arm(deskhop_applet_menu_item_new_for_profile(path, std::move(profile)));
}

// Every step-th of the paths from first on, read by one reader.
struct ProfileReader {
    const std::vector<std::string> *paths;
    std::vector<DeskhopAppletProfile> *profiles;
    size_t first, step;

    void read() const
    {
        for (size_t i = first; i < paths->size(); i += step)
            (*profiles)[i] = deskhop_applet_profile_read((*paths)[i].c_str());
    }
};

// The profile files read side by side: reading and parsing a thousand files
// is most of a menu's making, and needs no widget. In the order of paths.
// A reader whose thread cannot start (the user's task limit reached) is
// read on this thread.
std::vector<DeskhopAppletProfile> read_profiles(const std::vector<std::string> &paths)
{
    std::vector<DeskhopAppletProfile> profiles(paths.size());
    size_t readers = std::max<size_t>(1, std::min<size_t>(MOST_PROFILE_READERS, paths.size() / PROFILES_PER_READER));
    std::vector<ProfileReader> shares;
    for (size_t reader = 0; reader < readers; reader++)
        shares.push_back(ProfileReader{&paths, &profiles, reader, readers});
    std::vector<GThread *> threads;
    std::vector<const ProfileReader *> here{&shares[0]};
    for (size_t reader = 1; reader < readers; reader++) {
        GError *error = nullptr;
        GThread *thread = g_thread_try_new("deskhop-profiles", [](gpointer data) -> gpointer {
            static_cast<const ProfileReader *>(data)->read();
            return nullptr;
        }, &shares[reader], &error);
        if (thread) {
            threads.push_back(thread);
            continue;
        }
        UniqueGError failed(error);
        g_debug("reading profiles without a thread of their own: %s", failed->message);
        here.push_back(&shares[reader]);
    }
    for (const ProfileReader *share : here)
        share->read();
    for (GThread *thread : threads)
        g_thread_join(thread);
    return profiles;
}

void append_separator(GtkWidget *menu)
{
    GtkWidget *separator = gtk_separator_menu_item_new();
    gtk_widget_show(separator);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
}

// An entry of the menu before its widget is made: what it sorts and groups by.
struct Record {
    int kind;
    std::string text;              // the profile file's path, or the server's "host:port"
    DeskhopAppletProfile profile;  // profiles only
    UniqueGChar discovered;        // discovered servers: their group, the translated "Discovered"
    ptrdiff_t place = -1;          // where its group last occurs in the order text, -1 for nowhere

    const char *group() const { return kind == MENU_ITEM_PROFILE ? profile.group.get() : discovered.get(); }
    const char *name() const { return kind == MENU_ITEM_PROFILE ? profile.name.get() : text.c_str(); }
};

GtkWidget *make_entry(Record &record)
{
    if (record.kind == MENU_ITEM_PROFILE)
        return profile_entry(record.text.c_str(), std::move(record.profile));
    return entry(record.kind, record.text.c_str());
}

// A submenu and the entries still to be made for it.
struct Group {
    GtkWidget *item;     // the group's entry in the top level
    GtkWidget *submenu;  // the item's
    std::vector<Record> records;
    bool filled = false;
};

// The groups of a shown menu, kept with it: each is filled at idle, or at
// once when the user selects it first.
struct MenuFill {
    std::vector<Group> groups;
    UniqueSourceId idle;
};

void fill(Group *group)
{
    if (group->filled)
        return;
    group->filled = true;
    for (Record &record : group->records)
        gtk_menu_shell_append(GTK_MENU_SHELL(group->submenu), make_entry(record));
    group->records.clear();
}

// One group a turn, so that a user's event waits for one group at most.
gboolean fill_next(gpointer data)
{
    auto *pending = static_cast<MenuFill *>(data);
    for (Group &group : pending->groups)
        if (!group.filled) {
            fill(&group);
            return TRUE;
        }
    pending->idle.forget();
    return FALSE;
}

// Where a group's text last occurs in the order text, as an offset, or -1.
// A plain substring search, as the order text is matched: a group also
// matches inside a longer name or across a comma. Given the order text
// backwards, where the last occurrence is the first one of the group
// backwards, which memmem finds many times faster than a scan backwards
// finds the last.
ptrdiff_t order_place(const char *group, const std::string &order_backwards)
{
    std::string group_backwards(group);
    std::reverse(group_backwards.begin(), group_backwards.end());
    const void *at = memmem(order_backwards.data(), order_backwards.size(), group_backwards.data(),
                            group_backwards.size());
    if (!at)
        return -1;
    return ptrdiff_t(order_backwards.size() - group_backwards.size()) -
           (static_cast<const char *>(at) - order_backwards.data());
}

std::string backwards(std::string text)
{
    std::reverse(text.begin(), text.end());
    return text;
}

// a_at and b_at: each group's order_place, read only when both have a group
// and the two differ.
int compare_placed(const char *a_group, const char *a_name, ptrdiff_t a_at, const char *b_group,
                   const char *b_name, ptrdiff_t b_at)
{
    bool a_grouped = has_group(a_group), b_grouped = has_group(b_group);
    if (a_grouped != b_grouped)
        return a_grouped ? -1 : 1;
    if (!a_grouped || g_str_equal(a_group, b_group))
        return g_strcmp0(a_name, b_name);
    if (a_at >= 0 && b_at < 0)
        return -1;
    if (b_at >= 0 && a_at < 0)
        return 1;
    if (a_at >= 0 && b_at >= 0 && a_at != b_at)
        return a_at < b_at ? -1 : 1;
    return strcmp(a_group, b_group);
}

// The entries of the menu: the profiles that load, and the discovered
// servers, in the menu's order.
std::vector<Record> read_records(DeskhopApplet *self)
{
    // A user who never saved a profile has no folder: the discovered
    // servers are listed all the same.
    std::string folder = deskhop_applet_client_folder();
    std::vector<std::string> paths;
    if (UniqueGDir dir{g_dir_open(folder.c_str(), 0, nullptr)}) {
        while (const gchar *name = g_dir_read_name(dir.get())) {
            if (!g_str_has_suffix(name, ".deskhop"))
                continue;
            UniqueGChar path(g_build_filename(folder.c_str(), name, nullptr));
            paths.emplace_back(path.get());
        }
    }
    std::vector<DeskhopAppletProfile> profiles = read_profiles(paths);
    std::vector<Record> records;
    for (size_t i = 0; i < paths.size(); i++)
        if (profiles[i].loaded)
            records.push_back(Record{MENU_ITEM_PROFILE, std::move(paths[i]), std::move(profiles[i]), nullptr});
    // Whatever the daemon reported by now is listed: its pending events are
    // taken in before the table is read.
    deskhop_avahi_poll(self->discovery.get());
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, self->discovery->table.get());
    while (g_hash_table_iter_next(&iter, &key, &value))
        records.push_back(Record{MENU_ITEM_DISCOVERED, static_cast<char *>(value), {},
                                 UniqueGChar(g_strdup(_("Discovered")))});

    // Each group looked up in the order text once: a "groups" value may be
    // long, and a sort compares each group many times.
    std::string order = backwards(deskhop_applet_menu_order());
    std::unordered_map<std::string, ptrdiff_t> places;
    for (Record &record : records) {
        if (!has_group(record.group()))
            continue;
        auto place = places.find(record.group());
        if (place == places.end())
            place = places.emplace(record.group(), order_place(record.group(), order)).first;
        record.place = place->second;
    }
    std::sort(records.begin(), records.end(), [](const Record &a, const Record &b) {
        return compare_placed(a.group(), a.name(), a.place, b.group(), b.name(), b.place) < 0;
    });
    return records;
}

// The whole menu into self->menu. Deferred: the submenus' entries are made
// later (MenuFill), the rest now.
GtkWidget *build(DeskhopApplet *self, bool deferred)
{
    gboolean quick_on_top = deskhop_applet_pref_get_boolean("applet_quick_ontop");
    gboolean hide_count = deskhop_applet_pref_get_boolean("applet_hide_count");
    self->menu = gtk_menu_new();
    if (quick_on_top) {
        gtk_menu_shell_append(GTK_MENU_SHELL(self->menu), entry(MENU_ITEM_QUICK_CONNECT, nullptr));
        append_separator(self->menu);
    }

    auto pending = std::make_unique<MenuFill>();
    std::string current;  // the group being filled, "" for none
    int count = 0;
    auto close_group = [&]() {
        if (!current.empty() && !hide_count) {
            UniqueGChar label(
                g_strdup_printf("%s (%i)", deskhop_applet_menu_label_text(current.c_str()).c_str(), count));
            gtk_menu_item_set_label(GTK_MENU_ITEM(pending->groups.back().item), label.get());
        }
        current.clear();
        count = 0;
    };
    for (Record &record : read_records(self)) {
        if (!has_group(record.group())) {
            close_group();
            gtk_menu_shell_append(GTK_MENU_SHELL(self->menu), make_entry(record));
            continue;
        }
        if (current != record.group()) {
            close_group();
            current = record.group();
            GtkWidget *group = GTK_WIDGET(
                g_object_new(deskhop_applet_group_item_get_type(), "label",
                             deskhop_applet_menu_label_text(record.group()).c_str(), nullptr));
            // Cut in the middle: the count at its end stays in sight.
            deskhop_applet_menu_label_fit(gtk_bin_get_child(GTK_BIN(group)), PANGO_ELLIPSIZE_MIDDLE);
            gtk_widget_show(group);
            gtk_menu_shell_append(GTK_MENU_SHELL(self->menu), group);
            gtk_image_menu_item_set_image(
                GTK_IMAGE_MENU_ITEM(group),
                gtk_image_new_from_icon_name(record.kind == MENU_ITEM_DISCOVERED ? "folder-remote" : "folder",
                                             GTK_ICON_SIZE_MENU));
            GtkWidget *submenu = gtk_menu_new();
            gtk_widget_show(submenu);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(group), submenu);
            pending->groups.push_back(Group{group, submenu, {}});
        }
        pending->groups.back().records.push_back(std::move(record));
        count++;
    }
    close_group();

    if (!quick_on_top) {
        append_separator(self->menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(self->menu), entry(MENU_ITEM_QUICK_CONNECT, nullptr));
    }

    if (!deferred) {
        for (Group &group : pending->groups)
            fill(&group);
        return self->menu;
    }
    MenuFill *kept = pending.release();
    g_object_set_data_full(G_OBJECT(self->menu), "deskhop-applet-fill", kept,
                           [](gpointer data) { delete static_cast<MenuFill *>(data); });
    for (Group &group : kept->groups) {
        Group *filled = &group;
        connect<void(GtkMenuItem *)>(group.item, "select", [filled](GtkMenuItem *) { fill(filled); });
        reinterpret_cast<DeskhopAppletGroupItem *>(group.item)->fill =
            new std::function<void()>([filled]() { fill(filled); });
    }
    connect<void(GtkWidget *)>(self->menu, "destroy", [kept](GtkWidget *) { kept->idle.reset(); });
    kept->idle.reset(g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, fill_next, kept, nullptr));
    return self->menu;
}

void position_menu(GtkMenu *menu, gint *x, gint *y, gboolean *push_in, gpointer user_data)
{
    auto *self = static_cast<DeskhopApplet *>(user_data);
    GtkWidget *applet = GTK_WIDGET(self->applet);
    GtkRequisition request;
    gtk_widget_size_request(GTK_WIDGET(menu), &request);
    gdk_window_get_origin(gtk_widget_get_window(applet), x, y);
    GtkAllocation icon;
    gtk_widget_get_allocation(self->icon, &icon);
    switch (panel_applet_get_orient(self->applet)) {
    case PANEL_APPLET_ORIENT_UP:
        *y -= request.height;
        break;
    case PANEL_APPLET_ORIENT_DOWN:
        *y += icon.width;
        break;
    case PANEL_APPLET_ORIENT_LEFT:
        *x -= request.width;
        break;
    case PANEL_APPLET_ORIENT_RIGHT:
        *x += icon.width;
        break;
    }
    // Kept on the screen when it fits. One taller (or wider) than the screen
    // stays beside the panel, and GTK scrolls it from its first entry on:
    // moved up by its whole height, it would open scrolled to its last.
    GdkScreen *screen = gtk_widget_get_screen(applet);
    int width = gdk_screen_get_width(screen), height = gdk_screen_get_height(screen);
    if (request.width < width)
        *x = std::min(*x, width - request.width - 1);
    if (request.height < height)
        *y = std::min(*y, height - request.height - 1);
    *push_in = TRUE;
}

}  // namespace

std::string deskhop_applet_menu_order(void)
{
    std::string groups = deskhop_applet_pref_get_string("groups");
    return groups + (groups.empty() ? "" : ",") + _("Discovered");
}

int deskhop_applet_menu_compare(const DeskhopAppletMenuItem *a, const DeskhopAppletMenuItem *b,
                                const char *order)
{
    std::string order_backwards = backwards(order);
    auto place = [&order_backwards](const char *group) {
        return has_group(group) ? order_place(group, order_backwards) : -1;
    };
    return compare_placed(a->group, a->name, place(a->group), b->group, b->name, place(b->group));
}

GtkWidget *deskhop_applet_menu_build(DeskhopApplet *self)
{
    return build(self, false);
}

gboolean deskhop_applet_menu_button_press(DeskhopApplet *self, GdkEventButton *event)
{
    if (event->button != LEFT_BUTTON)
        return FALSE;
    if (event->type != GDK_BUTTON_PRESS)
        return TRUE;
    deskhop_applet_menu_popup(self, event->button, event->time, position_menu, self);
    return TRUE;
}

void deskhop_applet_menu_popup(DeskhopApplet *self, guint button, guint32 time, GtkMenuPositionFunc position,
                               gpointer position_data)
{
    self->popup_time = time;
    GtkWidget *menu = build(self, true);
    GtkWidget *applet = GTK_WIDGET(self->applet);
    gtk_widget_set_state(applet, GTK_STATE_SELECTED);
    connect<void(GtkMenuShell *)>(menu, "deactivate", [self](GtkMenuShell *) { deskhop_applet_menu_closed(self); });
    gtk_menu_attach_to_widget(GTK_MENU(menu), applet, nullptr);
    gtk_widget_realize(menu);
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, position, position_data, button, time);
    // Refused the pointer or the keyboard (another program holds it), GTK
    // shows nothing and the menu never closes: it goes at once, and the
    // next press tries again.
    if (!gtk_widget_get_mapped(menu)) {
        self->menu = nullptr;
        gtk_widget_set_state(applet, GTK_STATE_NORMAL);
        gtk_widget_destroy(menu);
    }
}

void deskhop_applet_menu_closed(DeskhopApplet *self)
{
    GtkWidget *menu = self->menu;
    self->menu = nullptr;
    gtk_widget_set_state(GTK_WIDGET(self->applet), GTK_STATE_NORMAL);
    // A press on an entry closes the menu too, and has started its client.
    bool entry_pressed = menu && g_object_get_data(G_OBJECT(menu), ENTRY_PRESSED);
    if (guint32(gtk_get_current_event_time() - self->popup_time) <= DESKHOP_APPLET_DOUBLE_PRESS && !entry_pressed)
        deskhop_applet_launch(DESKHOP_LAUNCH_MAIN, nullptr, nullptr, nullptr);
    // A closed menu is not used again; it goes once the event that closed
    // it (perhaps a press on one of its entries) is done.
    if (menu)
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(data));
            return FALSE;
        }, g_object_ref(menu), g_object_unref);
}
