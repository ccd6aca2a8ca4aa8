// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate_process.h"

#include <errno.h>
#include <string.h>
#include <sys/wait.h>

#include <array>
#include <vector>

LocateProcess::~LocateProcess()
{
    finish();
}

bool LocateProcess::start(const std::string &query)
{
    // "--" ends the options, so a query such as "-i" or "--help" is a pattern.
    std::vector<const char *> argv = {"locate", "-b"};
    if (!query.empty()) {
        argv.push_back("--");
        argv.push_back(query.c_str());
    }
    argv.push_back(nullptr);
    gint output_fd = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar **>(argv.data()), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                  &pid_, nullptr, &output_fd, nullptr, nullptr))
        return false;
    output_ = fdopen(output_fd, "r");
    if (!output_) {
        close(output_fd);
        finish();
        return false;
    }
    return true;
}

bool LocateProcess::read_line(std::string *line)
{
    line->clear();
    if (!output_)
        return false;
    // The read buffer: at most 1023 bytes of a line and its terminating zero.
    std::array<char, 1024> buffer;
    while (fgets(buffer.data(), buffer.size(), output_)) {
        line->append(buffer.data());
        if (!line->empty() && line->back() == '\n')
            return true;
    }
    return !line->empty();
}

void LocateProcess::finish()
{
    if (output_) {
        fclose(output_);
        output_ = nullptr;
    }
    if (pid_ > 0) {
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        g_spawn_close_pid(pid_);
        pid_ = 0;
    }
}
