// SPDX-License-Identifier: GPL-2.0-or-later
#include <string.h>

#include <optional>
#include <string>

#include "common/glib_owners.h"
#include "common/user_file_reader.h"
#include "panel/xfce_ui.h"

struct _XfceDesktopEntry {
    GKeyFile *key_file;
    gchar **categories;
};

namespace {

constexpr char DESKTOP_GROUP[] = "Desktop Entry";
// Entries are a few KiB; a hit named like one may be anything.
constexpr off_t MOST_ENTRY_BYTES = 1 << 20;

}  // namespace

XfceDesktopEntry *xfce_desktop_entry_new(const gchar *file, const gchar **categories, gint num_categories)
{
    if (!file)
        return nullptr;
    UniqueGKeyFile key_file(g_key_file_new());
    std::optional<std::string> contents = user_file_read(file, MOST_ENTRY_BYTES);
    if (!contents
        || !g_key_file_load_from_data(key_file.get(), contents->data(), contents->size(), G_KEY_FILE_NONE, nullptr)
        || !g_key_file_has_group(key_file.get(), DESKTOP_GROUP))
        return nullptr;
    auto *entry = g_new0(XfceDesktopEntry, 1);
    entry->key_file = key_file.release();
    entry->categories = g_new0(gchar *, num_categories + 1);
    for (gint i = 0; i < num_categories; ++i)
        entry->categories[i] = g_strdup(categories[i]);
    return entry;
}

gboolean xfce_desktop_entry_get_string(const XfceDesktopEntry *entry, const gchar *key, gboolean translated,
                                       gchar **value)
{
    *value = nullptr;
    if (!entry || !key || !g_strv_contains(entry->categories, key))
        return FALSE;
    if (translated)
        *value = g_key_file_get_locale_string(entry->key_file, DESKTOP_GROUP, key, nullptr, nullptr);
    else
        *value = g_key_file_get_string(entry->key_file, DESKTOP_GROUP, key, nullptr);
    return *value != nullptr;
}

void xfce_desktop_entry_free(XfceDesktopEntry *entry)
{
    if (!entry)
        return;
    g_key_file_free(entry->key_file);
    g_strfreev(entry->categories);
    g_free(entry);
}
