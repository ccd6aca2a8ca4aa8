// SPDX-License-Identifier: GPL-2.0-or-later
#include "classify.h"

#include <string.h>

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

Section classify_hit(const SearchPlugin *state, char *line)
{
    return classify_line(state->section_patterns, line);
}

Section classify_line(const SectionPatterns &patterns, char *line)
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
    return classify_regular_file(patterns, line);
}
