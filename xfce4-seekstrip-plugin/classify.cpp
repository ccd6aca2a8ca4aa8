// SPDX-License-Identifier: GPL-2.0-or-later
#include "classify.h"

#include <string.h>

#include "common/glib_owners.h"
#include "vfs/thunar-vfs.h"

namespace {

using UniqueVfsPath = Owner<ThunarVfsPath, thunar_vfs_path_unref>;
using UniqueVfsInfo = Owner<ThunarVfsInfo, thunar_vfs_info_unref>;

// The part of `path` from its last "." on, in lower case: UTF-8 aware when
// the whole line is valid UTF-8, ASCII only otherwise, so that bytes that
// are not UTF-8 are never read as the start of a longer character. Empty
// when the path has no ".".
std::string lower_extension(const char *path)
{
    const char *dot = strrchr(path, '.');
    if (!dot)
        return {};
    bool valid = g_utf8_validate(path, -1, nullptr);
    UniqueGChar lowered(valid ? g_utf8_strdown(dot, -1) : g_ascii_strdown(dot, -1));
    return lowered.get();
}

}  // namespace

void strip_newline(char *line)
{
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
}

Section classify_regular_file(const SearchPlugin *state, const char *path)
{
    // An extension holding a "/" came from a folder name and matches nothing.
    std::string extension = lower_extension(path);
    for (int section = 0; section < SECTION_COUNT; ++section) {
        for (const std::string &pattern : state->section_patterns[section]) {
            // Places are compared with the path as it stands: folder names
            // keep their case, so a home folder with capitals still matches.
            if (extension == pattern || (section == SECTION_FILES && g_str_has_prefix(path, pattern.c_str())))
                return static_cast<Section>(section);
        }
    }
    return SECTION_NONE;
}

Section classify_hit(const SearchPlugin *state, char *line)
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
    return classify_regular_file(state, line);
}
