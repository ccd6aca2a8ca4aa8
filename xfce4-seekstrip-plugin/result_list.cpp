// SPDX-License-Identifier: GPL-2.0-or-later
#include "result_list.h"

#include <string.h>

#include <map>
#include <string>
#include <string_view>

#include "classify.h"
#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "panel/xfce_ui.h"
#include "vfs/thunar-vfs.h"

namespace {

constexpr gint ICON_SIZE = 16;  // pixels

using UniqueVfsPath = Owner<ThunarVfsPath, thunar_vfs_path_unref>;
using UniqueMimeInfo = Owner<ThunarVfsMimeInfo, thunar_vfs_mime_info_unref>;
using UniqueDesktopEntry = Owner<XfceDesktopEntry, xfce_desktop_entry_free>;

// Loading an icon reads and renders its file anew each time, a tenth of a
// millisecond or more for a scalable one, and lists show the same few icons
// in row after row, search after search. So the icons loaded are kept by
// name until the icon theme changes (another theme chosen, icons installed
// or removed), which has the next rows look them up again. Touched only
// under the GDK lock.
std::map<std::string, UniqueGObject<GdkPixbuf>, std::less<>> &loaded_icons()
{
    static auto *icons = [] {
        auto *loaded = new std::map<std::string, UniqueGObject<GdkPixbuf>, std::less<>>;
        connect<void(GtkIconTheme *)>(gtk_icon_theme_get_default(), "changed",
                                      [loaded](GtkIconTheme *) { loaded->clear(); });
        return loaded;
    }();
    return *icons;
}

// A new reference, or NULL when the theme has no such icon.
GdkPixbuf *load_icon(const char *name)
{
    auto &icons = loaded_icons();
    auto found = icons.find(std::string_view(name));
    if (found == icons.end()) {
        GdkPixbuf *icon = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), name, ICON_SIZE,
                                                   GTK_ICON_LOOKUP_USE_BUILTIN, nullptr);
        found = icons.emplace(name, UniqueGObject<GdkPixbuf>(icon)).first;
    }
    return found->second ? GDK_PIXBUF(g_object_ref(found->second.get())) : nullptr;
}

GdkPixbuf *desktop_entry_icon(const char *file)
{
    const gchar *keys[] = {"Name", "Exec", "Icon"};
    UniqueDesktopEntry entry(xfce_desktop_entry_new(file, keys, G_N_ELEMENTS(keys)));
    gchar *value = nullptr;
    if (!entry || !xfce_desktop_entry_get_string(entry.get(), "Icon", TRUE, &value))
        return nullptr;
    UniqueGChar owned_value(value);
    return icon_for_name(value);
}

GdkPixbuf *mime_icon(const char *file)
{
    UniqueMimeInfo mime_info(
        thunar_vfs_mime_database_get_info_for_file(thunar_vfs_mime_database_get_default(), file, nullptr));
    if (!mime_info)
        return nullptr;
    const gchar *name = thunar_vfs_mime_info_lookup_icon_name(mime_info.get(), gtk_icon_theme_get_default());
    return name ? load_icon(name) : nullptr;
}

}  // namespace

GdkPixbuf *icon_for_name(const char *value)
{
    if (!value || !*value)
        return nullptr;
    if (GdkPixbuf *icon = load_icon(value))
        return icon;
    const char *slash = strrchr(value, '/');
    std::string base = slash ? slash + 1 : value;
    std::string::size_type dot = base.rfind('.');
    if (dot != std::string::npos) {
        base.erase(dot);
        if (GdkPixbuf *icon = load_icon(base.c_str()))
            return icon;
    }
    return load_icon(lower_case(value).c_str());
}

void insert_row(SearchPlugin *state, int section, const char *text)
{
    if (!text || section < 0 || section >= SECTION_COUNT || !state->section_enabled[section]
        || !g_utf8_validate(text, -1, nullptr))
        return;
    std::string row_text = text;
    if (!row_text.empty() && row_text.back() == '\n')
        row_text.pop_back();

    // Header, spacer and "more..." texts are no paths and get no icon.
    UniqueGObject<GdkPixbuf> icon;
    if (UniqueVfsPath path{thunar_vfs_path_new(row_text.c_str(), nullptr)}) {
        if (section == SECTION_APPLICATIONS)
            icon.reset(desktop_entry_icon(row_text.c_str()));
        else
            icon.reset(mime_icon(row_text.c_str()));
    }
    gtk_list_store_insert_with_values(state->result_store, nullptr, state->insert_pos[section], COLUMN_ICON,
                                      icon.get(), COLUMN_TEXT, row_text.c_str(), -1);
    for (int later = section; later < SECTION_COUNT; ++later)
        ++state->insert_pos[later];
}

void header_changed(SearchPlugin *state, int section)
{
    if (section < 0 || section >= SECTION_COUNT || !state->section_enabled[section])
        return;
    // A header follows the spacer row of the enabled section before it.
    gint header = 0;
    for (int before = section - 1; before >= 0; --before) {
        if (state->section_enabled[before]) {
            header = state->insert_pos[before] + 1;
            break;
        }
    }
    GtkTreeIter row;
    GtkTreeModel *model = GTK_TREE_MODEL(state->result_store);
    if (!gtk_tree_model_iter_nth_child(model, &row, nullptr, header))
        return;
    // The view measures the row's text again (its column sizes itself to
    // the widest) and draws it anew.
    GtkTreePath *path = gtk_tree_path_new_from_indices(header, -1);
    gtk_tree_model_row_changed(model, path, &row);
    gtk_tree_path_free(path);
}

void reset_results(SearchPlugin *state)
{
    gtk_list_store_clear(state->result_store);
    state->insert_pos.fill(0);
    state->shown_count.fill(0);
    state->hit_count.fill(0);
    int last = -1;
    for (int section = 0; section < SECTION_COUNT; ++section) {
        if (!state->section_enabled[section])
            continue;
        insert_row(state, section, SECTION_TITLES[section]);
        insert_row(state, section, SPACER_TEXT);
        --state->insert_pos[section];
        last = section;
    }
    if (last < 0)
        return;
    // "more..." goes below the last spacer row; its section's hits still go above that.
    ++state->insert_pos[last];
    insert_row(state, last, MORE_TEXT);
    state->insert_pos[last] -= 2;
}
