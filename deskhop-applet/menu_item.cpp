// SPDX-License-Identifier: GPL-2.0-or-later
#include "menu_item.h"

#include <glib/gi18n.h>
#include <string.h>

#include <string>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "common/text_cut.h"
#include "common/user_file_reader.h"
#include "icons.h"
#include "preferences.h"

namespace {

constexpr const char *PROFILE_GROUP = "deskhop";
constexpr const char *PROFILE_SUFFIX = ".deskhop";
// Characters: wide enough for any name a user gives a profile, and a
// thousand times narrower than the widest window X makes.
constexpr int MOST_LABEL_CHARS = 80;
// Characters: far more than any host name and port, and few enough that
// the tooltip, which wraps its text, stays a few lines tall on any screen.
constexpr glong MOST_TOOLTIP_CHARS = 500;
// Lines, for a text of line breaks, which the tooltip shows as they are.
constexpr int MOST_TOOLTIP_LINES = 10;

// The profile file, or none when it is no regular file or no key file.
UniqueGKeyFile load_profile(const char *path)
{
    std::optional<std::string> text = user_file_read(path, DESKHOP_APPLET_MOST_FILE_BYTES);
    if (!text)
        return nullptr;
    UniqueGKeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_NONE, nullptr))
        return nullptr;
    return file;
}

// Whether a name shows nothing a user could tell apart: empty, or only
// spaces, tabs and invisible marks.
bool blank(const char *name)
{
    for (const char *c = name; *c; c = g_utf8_next_char(c))
        if (g_unichar_isgraph(g_utf8_get_char(c)))
            return false;
    return true;
}

// What an entry without a readable name shows: its file's name, less the
// suffix all profiles share, in the characters a label can show.
std::string file_label(const char *path)
{
    UniqueGChar base(g_path_get_basename(path));
    UniqueGChar shown(g_filename_display_name(base.get()));
    std::string label = shown.get();
    size_t suffix = strlen(PROFILE_SUFFIX);
    // A file named the suffix alone, or blank before it, keeps its whole name.
    if (label.size() >= suffix && label.compare(label.size() - suffix, suffix, PROFILE_SUFFIX) == 0 &&
        !blank(label.substr(0, label.size() - suffix).c_str()))
        label.resize(label.size() - suffix);
    return label;
}

GtkWidget *make_item(int kind, const char *text, DeskhopAppletProfile *profile);

void release_strings(DeskhopAppletMenuItem *item)
{
    g_clear_pointer(&item->file_name, g_free);
    g_clear_pointer(&item->name, g_free);
    g_clear_pointer(&item->group, g_free);
    g_clear_pointer(&item->protocol, g_free);
    g_clear_pointer(&item->server, g_free);
}

}  // namespace

G_DEFINE_TYPE(DeskhopAppletMenuItem, deskhop_applet_menu_item, GTK_TYPE_IMAGE_MENU_ITEM)

static void deskhop_applet_menu_item_class_init(DeskhopAppletMenuItemClass *) {}

static void deskhop_applet_menu_item_init(DeskhopAppletMenuItem *item)
{
    connect<void(GtkWidget *)>(item, "destroy", [item](GtkWidget *) { release_strings(item); });
}

void deskhop_applet_menu_label_fit(GtkWidget *label, PangoEllipsizeMode mode)
{
    gtk_label_set_ellipsize(GTK_LABEL(label), mode);
    gtk_label_set_max_width_chars(GTK_LABEL(label), MOST_LABEL_CHARS);
}

std::string deskhop_applet_menu_label_text(const char *text)
{
    // An entry of hundreds of lines is screens tall, and the entries after
    // it are out of the pointer's reach.
    std::string line;
    for (const char *c = text; *c; c = g_utf8_next_char(c)) {
        const char *next = g_utf8_next_char(c);
        switch (g_unichar_break_type(g_utf8_get_char(c))) {
        case G_UNICODE_BREAK_MANDATORY:
        case G_UNICODE_BREAK_CARRIAGE_RETURN:
        case G_UNICODE_BREAK_LINE_FEED:
        case G_UNICODE_BREAK_NEXT_LINE:
            line += ' ';
            break;
        default:
            line.append(c, size_t(next - c));
            break;
        }
    }
    return line;
}

int deskhop_applet_menu_item_icon(const char *protocol, gboolean ssh_enabled)
{
    // A profile without protocol is taken for the client's default, RDP.
    if (protocol && g_str_equal(protocol, "SFTP"))
        return ICON_SFTP;
    if (protocol && strncmp(protocol, "VNC", 3) == 0)
        return ssh_enabled ? ICON_VNC_SSH : ICON_VNC;
    return ssh_enabled ? ICON_RDP_SSH : ICON_RDP;
}

DeskhopAppletProfile deskhop_applet_profile_read(const char *path)
{
    DeskhopAppletProfile profile;
    UniqueGKeyFile file = path ? load_profile(path) : nullptr;
    if (!file)
        return profile;
    profile.loaded = true;
    profile.name.reset(g_key_file_get_string(file.get(), PROFILE_GROUP, "name", nullptr));
    // Shown as no name at all: by its file's name.
    if (profile.name && blank(profile.name.get()))
        profile.name.reset();
    profile.group.reset(g_key_file_get_string(file.get(), PROFILE_GROUP, "group", nullptr));
    profile.protocol.reset(g_key_file_get_string(file.get(), PROFILE_GROUP, "protocol", nullptr));
    profile.server.reset(g_key_file_get_string(file.get(), PROFILE_GROUP, "server", nullptr));
    profile.ssh_enabled = g_key_file_get_boolean(file.get(), PROFILE_GROUP, "ssh_enabled", nullptr);
    return profile;
}

GtkWidget *deskhop_applet_menu_item_new(int kind, const char *text)
{
    if (kind == MENU_ITEM_PROFILE)
        return deskhop_applet_menu_item_new_for_profile(text, deskhop_applet_profile_read(text));
    return make_item(kind, text, nullptr);
}

GtkWidget *deskhop_applet_menu_item_new_for_profile(const char *path, DeskhopAppletProfile profile)
{
    if (!profile.loaded)
        return nullptr;
    return make_item(MENU_ITEM_PROFILE, path, &profile);
}

namespace {

GtkWidget *make_item(int kind, const char *text, DeskhopAppletProfile *profile)
{
    auto *item = DESKHOP_APPLET_MENU_ITEM(g_object_new(DESKHOP_TYPE_APPLET_MENU_ITEM, nullptr));
    item->kind = kind;
    switch (kind) {
    case MENU_ITEM_QUICK_CONNECT:
        item->name = g_strdup(_("Quick Connect"));
        break;
    case MENU_ITEM_PROFILE:
        item->file_name = g_strdup(text);
        item->name = profile->name.release();
        item->group = profile->group.release();
        item->protocol = profile->protocol.release();
        item->server = profile->server.release();
        item->ssh_enabled = profile->ssh_enabled;
        break;
    case MENU_ITEM_DISCOVERED:
        item->name = g_strdup(text);
        item->group = g_strdup(_("Discovered"));
        item->protocol = g_strdup("VNC");
        break;
    default:
        break;
    }

    // A plain label: names from outside are never read as markup or mnemonics.
    // A profile without a name (an empty file, no "deskhop" group, a name
    // that is no UTF-8 or blank) shows its file's name, so that the user can
    // tell it apart; it still sorts as a profile without name.
    std::string shown = item->name ? item->name : kind == MENU_ITEM_PROFILE ? file_label(text) : "";
    GtkWidget *label = gtk_label_new(deskhop_applet_menu_label_text(shown.c_str()).c_str());
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5);
    deskhop_applet_menu_label_fit(label, PANGO_ELLIPSIZE_END);
    gtk_widget_show(label);
    gtk_container_add(GTK_CONTAINER(item), label);

    GtkWidget *image;
    if (kind == MENU_ITEM_QUICK_CONNECT) {
        image = gtk_image_new_from_stock(GTK_STOCK_JUMP_TO, GTK_ICON_SIZE_MENU);
    } else {
        int width = 16, height = 16;
        gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height);
        UniqueGObject<GdkPixbuf> picture(
            deskhop_applet_icon_shared(deskhop_applet_menu_item_icon(item->protocol, item->ssh_enabled), width));
        image = gtk_image_new_from_pixbuf(picture.get());
    }
    gtk_widget_show(image);
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), image);

    if (item->server) {
        // Cut: a tooltip taller than the screen is shown mostly off it, and
        // one taller than X allows a window ends the program.
        gtk_widget_set_tooltip_text(GTK_WIDGET(item),
                                    text_cut(item->server, MOST_TOOLTIP_CHARS, MOST_TOOLTIP_LINES).c_str());
    }
    return GTK_WIDGET(item);
}

}  // namespace
