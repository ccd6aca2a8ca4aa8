// SPDX-License-Identifier: GPL-2.0-or-later
// The settings file: twelve integer keys at the top level of the resource
// file the panel assigns to this plugin.
#include <libxfce4util/libxfce4util.h>

#include <errno.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // The reader is left in the file's last group; the keys stand above any.
    xfce_rc_set_group(rc.get(), nullptr);
    // The values in memory stand as the defaults of missing keys. Read as
    // the integer reader reads them, except that a number beyond an int's
    // range stands at its nearer end rather than as its low bits.
    for (const Setting &setting : settings_of(state)) {
        if (const gchar *value = xfce_rc_read_entry(rc.get(), setting.key.c_str(), nullptr))
            *setting.field = gint(CLAMP(g_ascii_strtoll(value, nullptr, 10), G_MININT, G_MAXINT));
    }
}

namespace {

// A line's text without the blanks around it, as the resource-config
// reader sees it.
std::string_view stripped(std::string_view line)
{
    while (!line.empty() && g_ascii_isspace(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && g_ascii_isspace(line.back()))
        line.remove_suffix(1);
    return line;
}

// The file's text with the twelve keys at its top level set to the
// record's values: they stand together in their order where the first of
// them stood, or after the top level's last line; their translations get
// the same values where they stand. Everything else (other keys, comments,
// groups) stays as it was, so a save loses nothing.
std::string merged_settings(const std::string &old, const std::array<Setting, 12> &settings)
{
    std::vector<std::string> lines;
    size_t block = std::string::npos;  // where the keys go, in lines
    size_t top_end = 0;  // where the top level's last line ends, in lines
    bool top = true;
    for (size_t start = 0; start < old.size();) {
        size_t end = old.find('\n', start);
        end = end == std::string::npos ? old.size() : end + 1;
        std::string line = old.substr(start, end - start);
        start = end;
        if (line.back() != '\n')
            line += '\n';
        std::string_view text = stripped(line);
        if (top && !text.empty() && text.front() == '[' && text.find(']') != std::string_view::npos)
            top = false;  // a group's header: its keys are none of ours
        if (top && !text.empty() && text.front() != '#') {
            size_t equals = text.find('=');
            std::string_view key = equals == std::string_view::npos ? std::string_view() : stripped(text.substr(0, equals));
            auto ours = std::find_if(settings.begin(), settings.end(),
                                     [key](const Setting &setting) { return key == setting.key; });
            if (ours != settings.end()) {
                if (block == std::string::npos)
                    block = lines.size();
                continue;
            }
            // The reader takes "key[language]" over the key in that language,
            // so a translation of ours gets the value too, or the save would
            // not hold there.
            auto translated = std::find_if(settings.begin(), settings.end(), [key](const Setting &setting) {
                return key.size() > setting.key.size() + 2 && key.substr(0, setting.key.size()) == setting.key
                       && key[setting.key.size()] == '[' && key.back() == ']';
            });
            if (translated != settings.end()) {
                UniqueGChar entry(g_strdup_printf("%.*s=%d\n", int(key.size()), key.data(), *translated->field));
                line = entry.get();
            }
            lines.push_back(line);
            top_end = lines.size();
            continue;
        }
        lines.push_back(line);
    }
    std::vector<std::string> entries;
    for (const Setting &setting : settings) {
        UniqueGChar line(g_strdup_printf("%s=%d\n", setting.key.c_str(), *setting.field));
        entries.emplace_back(line.get());
    }
    lines.insert(lines.begin() + std::ptrdiff_t(block == std::string::npos ? top_end : block), entries.begin(),
                 entries.end());
    std::string contents;
    for (const std::string &line : lines)
        contents += line;
    // A new file ends as the resource-config writer ends one, with a blank line.
    if (old.empty())
        contents += '\n';
    return contents;
}

}  // namespace

bool settings_write_file(const char *path, const SearchPlugin *state)
{
    // The keys go into the file's own text, not through the resource-config
    // writer, which drops comments and replaces links and modes; the one
    // replacement of users' files puts it in place. A file that is there but
    // cannot be read is left as it is, since its content could not be kept.
    std::optional<std::string> old = user_file_read(path, MOST_SETTINGS_BYTES);
    if (!old && errno != ENOENT)
        return false;
    const std::string contents = merged_settings(old.value_or(std::string()),
                                                 settings_of(const_cast<SearchPlugin *>(state)));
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
