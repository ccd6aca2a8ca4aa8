// SPDX-License-Identifier: GPL-2.0-or-later
// The overflow folder, where an export puts one symbolic link per hit for
// the file manager to show. It is "xfce4-seekstrip" in the user's private
// runtime folder, made with mode 0700; a folder of that name that is not a
// real folder owned by the user (someone else's, or a link to elsewhere) is
// left alone. Nothing here ever follows a link.
#pragma once

#include <string>

#include "common/unique_fd.h"

// The folder's full path.
std::string overflow_folder_path(void);

enum class OverflowRenewal {
    READY,    // emptied and made anew; links go into the folder descriptor
    FAILED,   // could not be removed or made; the export goes on without links
    FOREIGN,  // not a real folder of the user's: left alone, export nothing
};

// Removes the folder with everything in it and makes it anew. With READY,
// `*folder` is the new folder, open for linking into.
OverflowRenewal overflow_folder_renew(UniqueFd *folder);

// A link in `folder` named by `target`'s base name and pointing to it. FALSE
// when a link of that name exists already or it cannot be made.
bool overflow_folder_link(const UniqueFd &folder, const std::string &target);

// Removes the folder with everything in it, if it is the user's own.
void overflow_folder_remove(void);

// The removal once the name was looked at: the folder at `path` goes, with
// what it holds, only when it is, opened without following a link, a folder
// of the user's; so a link or a foreign folder swapped in after the look is
// left alone. FALSE when anything stayed.
bool overflow_folder_remove_at(const std::string &path);
