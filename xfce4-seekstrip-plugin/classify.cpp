// SPDX-License-Identifier: GPL-2.0-or-later
#include "classify.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "common/glib_owners.h"
#include "vfs/thunar-vfs.h"

namespace {

using UniqueVfsPath = Owner<ThunarVfsPath, thunar_vfs_path_unref>;
using UniqueVfsInfo = Owner<ThunarVfsInfo, thunar_vfs_info_unref>;

}  // namespace

// Bytes that are not UTF-8 are never read as the start of a longer
// character. Most paths are plain ASCII, for which both ways agree and the
// ASCII way is several times faster.
std::string lower_case(const char *text)
{
    bool ascii = true;
    for (const char *byte = text; *byte && ascii; ++byte)
        ascii = !(*byte & 0x80);
    if (!ascii && g_utf8_validate(text, -1, nullptr)) {
        UniqueGChar lowered(g_utf8_strdown(text, -1));
        return lowered.get();
    }
    std::string lowered = text;
    for (char &byte : lowered)
        if (byte >= 'A' && byte <= 'Z')
            byte += 'a' - 'A';
    return lowered;
}

void strip_newline(char *line)
{
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
}

namespace {

bool is_ascii(const char *text)
{
    for (; *text; ++text)
        if (*text & 0x80)
            return false;
    return true;
}

char ascii_lower(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? char(byte + ('a' - 'A')) : byte;
}

// TRUE when `text` lowered equals the first `length` bytes of `pattern`.
bool lowered_equals(const char *text, const std::string &pattern, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (ascii_lower(text[i]) != pattern[i])
            return false;
    return true;
}

// The rules for a path of plain ASCII, for which lowering changes no
// length: the path is lowered byte by byte as it is compared, not copied.
Section classify_ascii_file(const SectionPatterns &patterns, const char *path)
{
    const size_t length = strlen(path);
    const char *dot = strrchr(path, '.');
    const size_t extension = dot ? size_t(path + length - dot) : 0;
    for (int section = 0; section < SECTION_COUNT; ++section) {
        for (size_t i = 0; i < patterns[section].size(); ++i) {
            const std::string &pattern = patterns[section][i];
            if (extension && pattern.size() == extension && lowered_equals(dot, pattern, extension))
                return static_cast<Section>(section);
            if (section != SECTION_FILES)
                continue;
            // The home folder as the path stands, as below.
            bool starts = i == HOME_PATTERN ? strncmp(path, pattern.c_str(), pattern.size()) == 0
                                            : length >= pattern.size() && lowered_equals(path, pattern, pattern.size());
            if (starts)
                return static_cast<Section>(section);
        }
    }
    return SECTION_NONE;
}

}  // namespace

Section classify_regular_file(const SectionPatterns &patterns, const char *path)
{
    if (is_ascii(path))
        return classify_ascii_file(patterns, path);
    const std::string lowered = lower_case(path);
    // From the last "."; one in a folder name holds a "/" and matches nothing.
    std::string::size_type dot = lowered.rfind('.');
    const std::string_view extension =
        dot == std::string::npos ? std::string_view() : std::string_view(lowered).substr(dot);
    for (int section = 0; section < SECTION_COUNT; ++section) {
        for (size_t i = 0; i < patterns[section].size(); ++i) {
            const std::string &pattern = patterns[section][i];
            if (!extension.empty() && pattern == extension)
                return static_cast<Section>(section);
            // The home folder is compared with the path as locate printed
            // it, so that one with capitals in its name still matches.
            const char *subject = i == HOME_PATTERN ? path : lowered.c_str();
            if (section == SECTION_FILES && strncmp(subject, pattern.c_str(), pattern.size()) == 0)
                return static_cast<Section>(section);
        }
    }
    return SECTION_NONE;
}

SectionRules::SectionRules(const SectionPatterns &patterns) : places_(patterns[SECTION_FILES])
{
    // Every pattern is an extension to the rules, the places too (one
    // starts with "/" and matches none); the first section's wins.
    for (int section = 0; section < SECTION_COUNT; ++section) {
        for (const std::string &pattern : patterns[section]) {
            extensions_.emplace(pattern, static_cast<Section>(section));
            longest_ = std::max(longest_, pattern.size());
        }
    }
}

Section SectionRules::extension_section(const char *extension, size_t length) const
{
    if (length == 0 || length > longest_)
        return SECTION_NONE;
    auto found = extensions_.find(std::string(extension, length));
    return found == extensions_.end() ? SECTION_NONE : found->second;
}

bool SectionRules::in_places(const char *path, size_t length) const
{
    for (size_t i = 0; i < places_.size(); ++i) {
        const std::string &place = places_[i];
        // The home folder as the path stands, as in classify_regular_file.
        bool starts = i == HOME_PATTERN ? strncmp(path, place.c_str(), place.size()) == 0
                                        : length >= place.size() && lowered_equals(path, place, place.size());
        if (starts)
            return true;
    }
    return false;
}

Section SectionRules::regular_file(const char *path) const
{
    Section by_extension;
    if (is_ascii(path)) {
        const size_t length = strlen(path);
        const char *dot = strrchr(path, '.');
        const size_t extension = dot ? size_t(path + length - dot) : 0;
        char lowered[64];
        by_extension = SECTION_NONE;
        if (extension > 0 && extension <= longest_ && extension <= sizeof lowered) {
            for (size_t i = 0; i < extension; ++i)
                lowered[i] = ascii_lower(dot[i]);
            by_extension = extension_section(lowered, extension);
        }
        // The sections in order: one before Files by extension, else Files
        // by place, else a later one by extension.
        if (by_extension != SECTION_NONE && by_extension < SECTION_FILES)
            return by_extension;
        return in_places(path, length) ? SECTION_FILES : by_extension;
    }
    const std::string lowered = lower_case(path);
    std::string::size_type dot = lowered.rfind('.');
    by_extension = dot == std::string::npos ? SECTION_NONE
                                            : extension_section(lowered.c_str() + dot, lowered.size() - dot);
    if (by_extension != SECTION_NONE && by_extension < SECTION_FILES)
        return by_extension;
    for (size_t i = 0; i < places_.size(); ++i) {
        const char *subject = i == HOME_PATTERN ? path : lowered.c_str();
        if (strncmp(subject, places_[i].c_str(), places_[i].size()) == 0)
            return SECTION_FILES;
    }
    return by_extension;
}

Section classify_hit(const SearchPlugin *state, char *line)
{
    return classify_line(state->section_patterns, line);
}

namespace {

// What the file is, then the rules for a regular one.
template <typename RegularFile>
Section classify_file(char *line, RegularFile regular_file)
{
    if (!line)
        return SECTION_NONE;
    strip_newline(line);
    UniqueVfsPath path(thunar_vfs_path_new(line, nullptr));
    if (!path)
        return SECTION_NONE;
    UniqueVfsInfo info(thunar_vfs_info_new_for_path(path.get(), nullptr));
    if (!info)
        return SECTION_NONE;
    if (info->type != THUNAR_VFS_FILE_TYPE_DIRECTORY && info->type != THUNAR_VFS_FILE_TYPE_REGULAR)
        return SECTION_NONE;
    if (info->flags & THUNAR_VFS_FILE_FLAGS_HIDDEN)
        return SECTION_NONE;
    if (info->type == THUNAR_VFS_FILE_TYPE_DIRECTORY)
        return SECTION_FOLDERS;
    return regular_file(line);
}

}  // namespace

Section classify_line(const SectionPatterns &patterns, char *line)
{
    return classify_file(line, [&patterns](const char *path) { return classify_regular_file(patterns, path); });
}

Section classify_line(const SectionRules &rules, char *line)
{
    return classify_file(line, [&rules](const char *path) { return rules.regular_file(path); });
}
