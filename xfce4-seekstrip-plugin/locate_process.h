// SPDX-License-Identifier: GPL-2.0-or-later
// One run of `locate -b -- QUERY`, its output read line by line.
#pragma once

#include <glib.h>
#include <stdio.h>

#include <string>

class LocateProcess {
public:
    LocateProcess() = default;
    // Closes the pipe and waits for locate to end, if it is still open.
    ~LocateProcess();
    LocateProcess(const LocateProcess &) = delete;
    LocateProcess &operator=(const LocateProcess &) = delete;

    // Starts locate from the search path, matching base names against
    // `query` (no pattern at all when it is empty). The query always reaches
    // locate as a pattern, even when it begins with "-". FALSE when locate
    // cannot be started.
    bool start(const std::string &query);
    // The next output line with its newline, or FALSE at the end. A line
    // longer than the read buffer is joined from its pieces, so a long path
    // is one hit and never several.
    bool read_line(std::string *line);
    // Stops reading, then waits for locate to end. A locate still writing
    // ends on the closed pipe.
    void finish();

private:
    GPid pid_ = 0;
    FILE *output_ = nullptr;
};
