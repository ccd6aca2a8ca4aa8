// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate_process.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

LocateProcess::~LocateProcess()
{
    finish();
}

bool LocateProcess::start(const std::string &query, GError **error)
{
    // "--" ends the options, so a query such as "-i" or "--help" is a pattern.
    std::vector<const char *> argv = {"locate", "-b"};
    if (!query.empty()) {
        argv.push_back("--");
        argv.push_back(query.c_str());
    }
    argv.push_back(nullptr);
    int output = -1;
    gboolean started = g_spawn_async_with_pipes(nullptr, const_cast<gchar **>(argv.data()), nullptr,
                                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                                nullptr, nullptr, &pid_, nullptr, &output, nullptr, error);
    output_ = UniqueFd(output);
    return started;
}

namespace {

// TRUE when a read of `fd` would not wait, waiting for that at most
// `wait_ms` milliseconds (for ever when negative).
bool readable_within(int fd, int wait_ms)
{
    if (wait_ms < 0)
        return true;
    struct pollfd ready = {fd, POLLIN, 0};
    int got;
    while ((got = poll(&ready, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    return got != 0;  // an error shows in the read that follows
}

}  // namespace

bool LocateProcess::read_lines(std::vector<std::string> *lines, int wait_ms)
{
    lines->clear();
    // 64 KiB: a few hundred lines a call when locate writes fast.
    std::array<char, 65536> buffer;
    // One read that brings a line is enough: the lines are handled while
    // locate writes the next ones.
    while (output_ && lines->empty()) {
        if (!readable_within(output_.get(), wait_ms))
            break;
        ssize_t got = read(output_.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            g_warning("reading locate's output: %s", g_strerror(errno));
        if (got <= 0) {
            output_ = UniqueFd();  // the end, or a pipe that cannot be read
            break;
        }
        const char *start = buffer.data(), *end = buffer.data() + got;
        for (const char *newline; (newline = static_cast<const char *>(memchr(start, '\n', end - start)));
             start = newline + 1) {
            pending_.append(start, newline + 1);
            lines->push_back(std::move(pending_));
            pending_.clear();
        }
        pending_.append(start, end);
    }
    if (!output_ && !pending_.empty()) {  // a last line without its newline
        lines->push_back(std::move(pending_));
        pending_.clear();
    }
    return !lines->empty();
}

void LocateProcess::finish()
{
    output_ = UniqueFd();
    if (pid_ > 0) {
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        g_spawn_close_pid(pid_);
        pid_ = 0;
    }
}
