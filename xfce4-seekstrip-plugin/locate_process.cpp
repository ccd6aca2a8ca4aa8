// SPDX-License-Identifier: GPL-2.0-or-later
#include "locate_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "common/glib_owners.h"

extern char **environ;

namespace {

constexpr size_t PIPE_ROOM = 1 << 20;  // bytes; the most an unprivileged process may ask for by default
constexpr size_t READ_SIZE = 1 << 16;  // bytes a read asks for
// Bytes of a line beyond which it is no path: the system opens none longer
// than 4096 bytes, so such a line is no hit and only garbage grows this far.
constexpr size_t MOST_LINE_BYTES = 1 << 16;

// TRUE when a read of `fd` would not wait, waiting for that at most
// `wait_ms` milliseconds (for ever when negative).
bool readable_within(int fd, int wait_ms)
{
    struct pollfd ready = {fd, POLLIN, 0};
    int got;
    while ((got = poll(&ready, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    return got != 0;  // an error shows in the read that follows
}

// What `program --help` prints, on standard output or error, within
// HELP_WAIT_MS: a locate whose help never ends (a wrapper that waits for
// input, a program on a share that hangs) would otherwise hold every search.
// Its input is /dev/null, so it never waits for the user's terminal.
std::string help_text(const char *program)
{
    constexpr gint64 HELP_WAIT_MS = 2000;
    constexpr size_t MOST_HELP_BYTES = 1 << 16;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return "";
    UniqueFd output(ends[0]), input(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDERR_FILENO);
    const char *argv[] = {program, "--help", nullptr};
    pid_t pid = 0;
    int failed = posix_spawn(&pid, program, &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    input = UniqueFd();
    if (failed != 0)
        return "";
    std::string text;
    const gint64 deadline = g_get_monotonic_time() + HELP_WAIT_MS * 1000;
    for (;;) {
        const gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0 || !readable_within(output.get(), int((left + 999) / 1000)))
            break;
        char piece[4096];
        ssize_t got = read(output.get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (text.size() < MOST_HELP_BYTES)
            text.append(piece, size_t(got));
    }
    output = UniqueFd();
    int status;
    // Done with its help, it is gone by now; a help that never ends is ended.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return text;
}

// Whether the locate found on the search path ends its lines with a zero
// byte when asked with -0 (plocate and mlocate do, as their help says): a
// newline is a valid byte of a file name, a zero byte is not. Asked once for
// each locate program.
bool separates_with_zero()
{
    static std::mutex mutex;
    static std::map<std::string, bool> answers;
    UniqueGChar program(g_find_program_in_path("locate"));
    if (!program)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    auto known = answers.find(program.get());
    if (known != answers.end())
        return known->second;
    bool zero = help_text(program.get()).find("--null") != std::string::npos;
    answers.emplace(program.get(), zero);
    return zero;
}

// The locate processes started and not yet waited for, so that the end of
// the plugin can end them: one that has found nothing yet would go on
// searching for nobody, and a waited-for id may already name another process.
// Each with whether the end of the plugin ended it. Never destroyed:
// workers still look at it while the process exits.
struct Running {
    std::mutex mutex;
    std::map<pid_t, bool> ended;
};

Running &running()
{
    static auto *all = new Running;
    return *all;
}

}  // namespace

void locate_processes_end(void)
{
    std::lock_guard<std::mutex> lock(running().mutex);
    for (auto &[pid, ended] : running().ended) {
        kill(pid, SIGTERM);
        ended = true;
    }
}

LocateProcess::~LocateProcess()
{
    finish();
}

bool LocateProcess::start(const std::string &query, GError **error)
{
    // "--" ends the options, so a query such as "-i" or "--help" is a pattern.
    separator_ = separates_with_zero() ? '\0' : '\n';
    std::vector<const char *> argv = {"locate", "-b"};
    if (separator_ == '\0')
        argv.push_back("-0");
    if (!query.empty()) {
        argv.push_back("--");
        argv.push_back(query.c_str());
    }
    argv.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        int saved = errno;
        g_set_error(error, G_SPAWN_ERROR, G_SPAWN_ERROR_FAILED, "creating the pipe for locate's output: %s",
                    g_strerror(saved));
        return false;
    }
    UniqueFd output(ends[0]), input(ends[1]);
    // Room for locate to run well ahead of the reader, which stops to hand
    // lines on; where the system allows less, the pipe stays as it is.
    fcntl(output.get(), F_SETPIPE_SZ, int(PIPE_ROOM));
    fcntl(output.get(), F_SETFL, fcntl(output.get(), F_GETFL) | O_NONBLOCK);

    // A spawn rather than a fork: a fork copies this whole process first.
    // locate gets standard input and error, and nothing else of ours; it
    // dies of a write to a pipe closed early, whatever this process does
    // with that signal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char **>(argv.data()), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        g_set_error(error, G_SPAWN_ERROR, failed == ENOENT ? G_SPAWN_ERROR_NOENT : G_SPAWN_ERROR_FAILED,
                    "Failed to execute child process \u201clocate\u201d (%s)", g_strerror(failed));
        return false;
    }
    pid_ = pid;
    output_ = std::move(output);
    {
        std::lock_guard<std::mutex> lock(running().mutex);
        running().ended.emplace(pid, false);
    }
    return true;
}


bool LocateProcess::read_lines(OutputLines *lines, int wait_ms)
{
    lines->clear();
    std::string &text = lines->text_;
    std::vector<size_t> &starts = lines->starts_;
    text.swap(pending_);  // the start of a line whose end had not come
    size_t line_start = 0;
    // Whatever the pipe holds is taken at once, so that locate seldom waits
    // for room while the lines are handled; only while no line has come
    // does a call wait for more.
    size_t taken = 0;
    // Waiting for ever, a call returns with lines or at the end only.
    while (output_ && (taken < PIPE_ROOM || (starts.empty() && wait_ms < 0))) {
        const size_t filled = text.size();
        text.resize(filled + READ_SIZE);
        ssize_t got = read(output_.get(), text.data() + filled, READ_SIZE);
        int saved = errno;
        text.resize(filled + size_t(std::max<ssize_t>(got, 0)));
        if (got < 0 && saved == EINTR)
            continue;
        if (got < 0 && saved == EAGAIN) {
            if (!starts.empty() || !readable_within(output_.get(), wait_ms))
                break;
            continue;
        }
        if (got < 0)
            g_warning("reading locate's output: %s", g_strerror(saved));
        if (got <= 0) {
            output_ = UniqueFd();  // the end, or a pipe that cannot be read
            break;
        }
        taken += size_t(got);
        if (dropping_) {
            // The rest of an overlong line goes, up to and with its end.
            auto *end = static_cast<char *>(memchr(text.data() + filled, separator_, text.size() - filled));
            if (!end) {
                text.resize(filled);
                continue;
            }
            text.erase(filled, size_t(end - text.data()) + 1 - filled);
            dropping_ = false;
        }
        for (size_t scan = filled;;) {
            auto *newline = static_cast<char *>(memchr(text.data() + scan, separator_, text.size() - scan));
            if (!newline)
                break;
            *newline = '\0';
            starts.push_back(line_start);
            line_start = scan = size_t(newline - text.data()) + 1;
        }
        if (text.size() - line_start > MOST_LINE_BYTES) {
            text.resize(line_start);
            dropping_ = true;
        }
    }
    if (!output_ && line_start < text.size()) {  // a last line without its newline
        text.push_back('\0');
        starts.push_back(line_start);
    } else {
        pending_.assign(text, line_start, std::string::npos);
        text.resize(line_start);
    }
    return !starts.empty();
}

void LocateProcess::finish()
{
    output_ = UniqueFd();
    if (pid_ > 0) {
        {
            std::lock_guard<std::mutex> lock(running().mutex);
            auto found = running().ended.find(pid_);
            if (found != running().ended.end()) {
                ended_ = found->second;
                running().ended.erase(found);
            }
        }
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        g_spawn_close_pid(pid_);
        pid_ = 0;
    }
}

void LocateProcess::stop()
{
    output_ = UniqueFd();
    // Not yet waited for, so the id is still locate's.
    if (pid_ > 0)
        kill(pid_, SIGTERM);
    finish();
}
