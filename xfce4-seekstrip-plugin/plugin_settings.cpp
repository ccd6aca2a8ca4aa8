// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file: twelve integer keys at the top level of the resource
// file the panel assigns to this plugin.
#include <libxfce4util/libxfce4util.h>

#include <array>
#include <string>

#include "common/glib_owners.h"
#include "common/unique_fd.h"
#include "common/user_file_reader.h"
#include "common/user_file_writer.h"
#include "plugin.h"

namespace {

using UniqueRc = Owner<XfceRc, xfce_rc_close>;

// Panel settings are no secret; other users' tools may read them.
constexpr mode_t SETTINGS_MODE = 0644;
// Twelve short lines; anything near this size is no settings file of ours.
constexpr off_t MOST_SETTINGS_BYTES = 64 * 1024;

// One key and where its value lives, in the order of the file.
struct Setting {
    std::string key;
    gint *field;
};

// The record's fields by key; unsigned fields are stored as their bits.
std::array<Setting, 12> settings_of(SearchPlugin *state)
{
    std::array<Setting, 12> settings{{
        {"max_search_results", reinterpret_cast<gint *>(&state->max_search_results)},
        {"grow_corner", &state->grow_corner},
        {"decorated", &state->decorated},
        {"coord_x", &state->coord_x},
        {"coord_y", &state->coord_y},
        {"min_char_for_search", reinterpret_cast<gint *>(&state->min_char_for_search)},
    }};
    for (int section = 0; section < SECTION_COUNT; ++section) {
        UniqueGChar key(g_strdup_printf("section_enabled_%i", section));
        settings[6 + section] = {key.get(), &state->section_enabled[section]};
    }
    return settings;
}

}  // namespace

void settings_read_file(const char *path, SearchPlugin *state)
{
    // The resource-config reader opens files by name and would wait forever
    // on a FIFO: it is handed the file we checked, open, by its descriptor's name.
    UniqueFd file = user_file_open(path, MOST_SETTINGS_BYTES);
    if (!file)
        return;
    UniqueGChar opened(g_strdup_printf("/proc/self/fd/%d", file.get()));
    UniqueRc rc(xfce_rc_simple_open(opened.get(), TRUE));
    if (!rc)
        return;
    // The values in memory stand as the defaults of missing keys.
    for (const Setting &setting : settings_of(state))
        *setting.field = xfce_rc_read_int_entry(rc.get(), setting.key.c_str(), *setting.field);
}

bool settings_write_file(const char *path, const SearchPlugin *state)
{
    // The text the resource-config writer gives a file of integer entries at
    // the top level; that writer replaces links and modes, so the one
    // replacement of users' files puts it in place instead.
    std::string contents;
    for (const Setting &setting : settings_of(const_cast<SearchPlugin *>(state))) {
        UniqueGChar line(g_strdup_printf("%s=%d\n", setting.key.c_str(), *setting.field));
        contents += line.get();
    }
    contents += '\n';
    return bool(user_file_replace(path, contents, SETTINGS_MODE));
}

void settings_load(XfcePanelPlugin *plugin, SearchPlugin *state)
{
    UniqueGChar path(xfce_panel_plugin_lookup_rc_file(plugin));
    if (path)
        settings_read_file(path.get(), state);
}

void settings_save(XfcePanelPlugin *plugin, const SearchPlugin *state)
{
    UniqueGChar path(xfce_panel_plugin_save_location(plugin, TRUE));
    if (path)
        settings_write_file(path.get(), state);
}
