// SPDX-License-Identifier: GPL-2.0-or-later
// One run of `locate -b -- QUERY` (with -0 where the installed locate has
// it), its output read line by line.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "common/unique_fd.h"

// Lines of locate's output, each without its end (a newline, or the zero
// byte of -0, which lets a name hold newlines) and ended by a zero
// byte, one after another in one buffer, so that a line costs no allocation.
class OutputLines {
public:
    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    // The line as a string that may be changed in place.
    char *operator[](size_t line) { return text_.data() + starts_[line]; }
    void clear()
    {
        text_.clear();
        starts_.clear();
    }

private:
    friend class LocateProcess;
    std::string text_;
    std::vector<size_t> starts_;  // where each line begins in `text_`
};

// Ends every locate still running, searches' and exports' alike: for the
// end of the plugin, whose workers go with it.
void locate_processes_end(void);

class LocateProcess {
public:
    LocateProcess() = default;
    // Closes the pipe and waits for locate to end, if it is still open.
    ~LocateProcess();
    LocateProcess(const LocateProcess &) = delete;
    LocateProcess &operator=(const LocateProcess &) = delete;

    // Starts locate from the search path, matching base names against
    // `query` (no pattern at all when it is empty). The query always reaches
    // locate as a pattern, even when it begins with "-". FALSE, with
    // `error` set to GLib's reason, when locate cannot be started.
    bool start(const std::string &query, GError **error);
    // The output lines that have arrived, in place of those `lines` held.
    // Waits at most `wait_ms` milliseconds (for ever when negative) while
    // none has come; FALSE when none came, which with no limit means the
    // end. A line is never cut, so a long path is one hit and never
    // several; one longer than any path the system opens is left out whole.
    bool read_lines(OutputLines *lines, int wait_ms = -1);
    // TRUE once the end of the output has been read.
    bool at_end() const { return !output_; }
    // Stops reading, then waits for locate to end. A locate still writing
    // ends on the closed pipe.
    void finish();
    // As finish, ending locate first: for a run whose output nobody wants,
    // however long locate would still search.
    void stop();
    // TRUE once finished, when the end of the plugin ended locate.
    bool ended() const { return ended_; }

private:
    GPid pid_ = 0;
    UniqueFd output_;  // locate's standard output
    std::string pending_;  // the start of a line whose end has not come yet
    bool ended_ = false;
    bool dropping_ = false;  // within a line too long to be a path
    char separator_ = '\n';  // what ends a line: a zero byte where locate has -0
};
