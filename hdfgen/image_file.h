// SPDX-License-Identifier: GPL-2.0-or-later
// Where an image is written: a new file in the folder of the file it is to
// replace, without a name where the file system allows it, named under a
// temporary name once complete and renamed over that file. A run that fails,
// or that a signal ends, leaves the old file as it was and no part of the new
// one: a file without a name goes with the process, even a killed one, and a
// temporary name is removed at exit and by the signals that end the process.
// One image per process.
#pragma once

#include <climits>

#include "common/unique_fd.h"

class ImageFile {
public:
    enum Step {
        DONE,
        OPEN,         // following links, checking the old file, making the new one
        NOT_REGULAR,  // a FIFO, device or socket at the path, which is never replaced
        SYNC,         // the new file to the disk, before it replaces an old one
        CLOSE,
        REPLACE,      // renaming the new file over the old one
    };

    ImageFile() = default;
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    // Makes the new file for an image at `path`. A link is followed to the
    // file it names, which is the one replaced. The new file gets the old
    // file's mode, owner and access list, or what creat gives a new file
    // (0666 less the umask, or the folder's default access list). On failure
    // errno says why (EISDIR for a folder at the path).
    Step create(const char *path);
    int fd() const { return fd_.get(); }
    // Closes the new file and renames it over the old one, syncing it first
    // when there is an old one to lose; on failure the new file is removed and
    // errno says why.
    Step commit();

private:
    UniqueFd fd_;
    char target_[PATH_MAX] = "";  // the file replaced, links followed
    bool replaces_ = false;       // an old file is at target_
    bool unnamed_ = false;        // the new file has no name until commit()
};
