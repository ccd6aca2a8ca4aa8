// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file: twelve integer keys at the top level of the resource
// file the panel assigns to this plugin.
#include <errno.h>
#include <stdlib.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <libxfce4util/libxfce4util.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <string>

#include "common/glib_owners.h"
#include "common/unique_fd.h"
#include "plugin.h"

namespace {

using UniqueRc = Owner<XfceRc, xfce_rc_close>;

constexpr mode_t SETTINGS_MODE = 0644;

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

// The values in memory stand as the defaults of missing keys.
void read_settings(XfceRc *rc, SearchPlugin *state)
{
    for (const Setting &setting : settings_of(state))
        *setting.field = xfce_rc_read_int_entry(rc, setting.key.c_str(), *setting.field);
}

// TRUE when the file holds every key with the record's value.
bool holds_settings(const char *path, const SearchPlugin *state)
{
    UniqueRc rc(xfce_rc_simple_open(path, TRUE));
    if (!rc)
        return false;
    for (const Setting &setting : settings_of(const_cast<SearchPlugin *>(state))) {
        if (!xfce_rc_has_entry(rc.get(), setting.key.c_str())
            || xfce_rc_read_int_entry(rc.get(), setting.key.c_str(), ~*setting.field) != *setting.field)
            return false;
    }
    return true;
}

}  // namespace

void settings_read_file(const char *path, SearchPlugin *state)
{
    UniqueRc rc(xfce_rc_simple_open(path, TRUE));
    if (rc)
        read_settings(rc.get(), state);
}

bool settings_write_file(const char *link_or_path, const SearchPlugin *state)
{
    // A settings file kept elsewhere through a link stays there, and the link stays.
    Owner<char, free> resolved(g_file_test(link_or_path, G_FILE_TEST_IS_SYMLINK) ? realpath(link_or_path, nullptr)
                                                                           : nullptr);
    const char *path = resolved ? resolved.get() : link_or_path;
    // Beside the old file, so that the rename stays on its file system.
    std::string temporary = std::string(path) + ".XXXXXX";
    UniqueFd fd(g_mkstemp_full(temporary.data(), O_RDWR | O_CLOEXEC, SETTINGS_MODE));
    if (!fd) {
        g_warning("settings: cannot make a temporary file beside %s: %s", path, g_strerror(errno));
        return false;
    }
    auto fail = [&temporary](const char *step, int error) {
        g_warning("settings: %s %s: %s", step, temporary.c_str(), g_strerror(error));
        g_unlink(temporary.c_str());
        return false;
    };
    {
        UniqueRc rc(xfce_rc_simple_open(temporary.c_str(), FALSE));
        if (!rc)
            return fail("cannot open", errno);
        for (const Setting &setting : settings_of(const_cast<SearchPlugin *>(state)))
            xfce_rc_write_int_entry(rc.get(), setting.key.c_str(), *setting.field);
    }  // closing writes the file
    // The writer reports no errors: what reached the file is read back instead.
    if (!holds_settings(temporary.c_str(), state))
        return fail("could not write every setting to", EIO);
    UniqueFd written(g_open(temporary.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (!written || fsync(written.get()) != 0)
        return fail("cannot flush", errno);
    if (g_rename(temporary.c_str(), path) != 0)
        return fail("cannot rename over the settings file", errno);
    return true;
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
