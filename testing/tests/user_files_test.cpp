// SPDX-License-Identifier: GPL-2.0-or-later
// The user-file reader and writer over what a user's folder may hold.
#include "../temp_folder.h"
#include "../../common/user_file_reader.h"
#include "../../common/user_file_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

// Runs the reader and the writer against real files, links, fifos and folders made in a fresh
// temporary folder, which goes when the Scratch does. A test sets up the names, makes the call,
// then compares the result and its errno or failing step. Writer tests also look at what is left
// on disk, through helpers that use GLib and plain system calls instead of the reader under test.
// Where a log handler, a size limit or a signal disposition is changed for the whole process, the
// test puts it back before its scope ends.
struct Scratch {
    TempFolder folder{"user-files.XXXXXX"};
    std::string at(const std::string &name) const { return folder.path() + "/" + name; }
};

// Returns void because the ASSERT macros need it. A failed one leaves this function only, and the
// calling test goes on.
void put(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    // Written in place: a temporary name beside a 255-byte name would be too long.
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd);
    ASSERT_EQ(write(fd.get(), text.data(), text.size()), ssize_t(text.size()));
    // Set last and on the descriptor: the umask does not touch it, and a mode such as 0444 cannot
    // get in the way of the write above.
    ASSERT_EQ(fchmod(fd.get(), mode), 0);
}

std::string contents_of(const std::string &path)
{
    gchar *text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr))
        return "<unreadable>";
    std::string result(text, length);
    g_free(text);
    return result;
}

mode_t mode_of(const std::string &path)
{
    struct stat status;
    // stat follows links, so a link gives its target's mode. The mask drops the file type, and a
    // failure gives a value no masked mode can equal.
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

bool is_link(const std::string &path)
{
    struct stat status;
    // lstat looks at the link itself, so a dangling link counts too.
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Names in the folder other than those given: a temporary file left behind.
std::vector<std::string> others_in(const std::string &folder, const std::vector<std::string> &known)
{
    std::vector<std::string> found;
    if (GDir *dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const gchar *name = g_dir_read_name(dir)) {
            bool listed = false;
            for (const std::string &k : known)
                listed = listed || k == name;
            // The name belongs to the open GDir and is gone at the next read, so it is copied.
            if (!listed)
                found.emplace_back(name);
        }
        g_dir_close(dir);
    }
    return found;
}

// What reaches the user's terminal: messages and warnings, not debug lines.
struct Logged {
    std::string messages;
    // GLib keeps the pointer to this object, so the caller must remove the handler by the returned
    // id before the Logged dies. Only messages of this program's own log domain arrive.
    guint listen()
    {
        return g_log_set_handler(G_LOG_DOMAIN, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                                 collect, this);
    }
    static void collect(const gchar *, GLogLevelFlags, const gchar *message, gpointer data)
    {
        // Each message adds a line break, so an empty string means that none came.
        static_cast<Logged *>(data)->messages += std::string(message) + "\n";
    }
};

}  // namespace

// What the reader makes of each kind of thing under a name.
TEST(UserFileReader, ReadsOnlyRegularFilesWithoutBlocking)
{
    Scratch scratch;
    ASSERT_TRUE(scratch.folder.made());
    std::string regular = scratch.at("regular");
    put(regular, "text\n", 0600);
    // Nobody writes to this fifo, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo(scratch.at("fifo").c_str(), 0600), 0);
    // /dev/zero never ends, so it must be refused for its type, which shows only after following
    // the link.
    ASSERT_EQ(symlink("/dev/zero", scratch.at("zero").c_str()), 0);
    ASSERT_EQ(g_mkdir(scratch.at("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("regular", scratch.at("link").c_str()), 0);
    ASSERT_EQ(symlink("missing", scratch.at("dangling").c_str()), 0);
    std::string long_name = scratch.at(std::string(255, 'n'));
    put(long_name, "long\n");

    struct Case {
        std::string path;
        std::optional<std::string> contents;
        int error;
    } cases[] = {
        {regular, "text\n", 0},
        {scratch.at("link"), "text\n", 0},
        {long_name, "long\n", 0},
        {scratch.at("fifo"), std::nullopt, EINVAL},
        {scratch.at("zero"), std::nullopt, EINVAL},
        {scratch.at("folder"), std::nullopt, EISDIR},
        {scratch.at("dangling"), std::nullopt, ENOENT},
        {scratch.at("absent"), std::nullopt, ENOENT},
        {regular + "/below", std::nullopt, ENOTDIR},
    };
    for (const Case &c : cases) {
        // Cleared so that an errno left by the case before cannot pass for this one's.
        errno = 0;
        std::optional<std::string> got = user_file_read(c.path);
        EXPECT_EQ(got, c.contents) << c.path;
        // On success errno means nothing, so the 0 in the first three rows is not compared.
        if (!c.contents) {
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }
    // The descriptor form hands back a blocking descriptor.
    UniqueFd fd = user_file_open(regular.c_str());
    ASSERT_TRUE(fd);
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(UserFileReader, KeepsToItsSizeBound)
{
    Scratch scratch;
    std::string file = scratch.at("sized");
    put(file, std::string(100, 'x'));
    // The bound is inclusive: 100 bytes pass at 100. At 99 the whole read is refused with EFBIG,
    // never cut short.
    EXPECT_EQ(user_file_read(file, 100), std::string(100, 'x'));
    errno = 0;
    EXPECT_EQ(user_file_read(file, 99), std::nullopt);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_FALSE(user_file_open(file.c_str(), 99));
    // A file whose size fstat does not tell is read to its end, within the bound.
    std::optional<std::string> status = user_file_read("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Pid:"), std::string::npos);
    EXPECT_EQ(user_file_read("/proc/self/status", 10), std::nullopt);
    EXPECT_EQ(errno, EFBIG);
}

TEST(UserFileReader, LogsARefusalWithItsCauseButNotAMissingFile)
{
    Scratch scratch;
    ASSERT_EQ(mkfifo(scratch.at("fifo").c_str(), 0600), 0);
    Logged logged;
    guint handler = logged.listen();
    // A missing file is an ordinary case and must stay silent; the fifo read next is the one that
    // logs.
    user_file_read(scratch.at("absent"));
    EXPECT_EQ(logged.messages, "");
    user_file_read(scratch.at("fifo"));
    // Removed before the check, while logged still exists, since the handler writes into it.
    g_log_remove_handler(G_LOG_DOMAIN, handler);
    EXPECT_NE(logged.messages.find(scratch.at("fifo") + ": Invalid argument"), std::string::npos) << logged.messages;
}

// What the writer leaves behind, for each kind of old file.
TEST(UserFileWriter, ReplacesThroughLinksKeepingModes)
{
    Scratch scratch;
    ASSERT_TRUE(scratch.folder.made());
    put(scratch.at("private"), "old", 0600);
    put(scratch.at("shared"), "old", 0640);
    // 0604 is neither the 0600 passed to the writer nor put's default, so finding it afterwards
    // proves that the old mode was kept.
    put(scratch.at("target"), "old", 0604);
    // A relative link counts from the folder it lies in, not from the working directory; the next
    // one is absolute, so both forms are covered.
    ASSERT_EQ(symlink("target", scratch.at("link").c_str()), 0);
    ASSERT_EQ(symlink(scratch.at("link").c_str(), scratch.at("link-to-link").c_str()), 0);
    ASSERT_EQ(symlink("made-through-link", scratch.at("dangling").c_str()), 0);
    // The name is already at the usual 255-byte limit, so a writer that put a suffix on it for a
    // temporary file would fail.
    std::string long_name = std::string(255, 'n');

    struct Case {
        std::string name;     // written
        std::string written;  // the file that holds the new text
        mode_t mode;          // its mode afterwards
    } cases[] = {
        {"private", "private", 0600},
        {"shared", "shared", 0640},
        {"link", "target", 0604},
        {"link-to-link", "target", 0604},
        {"dangling", "made-through-link", 0600},
        {"new", "new", 0600},
        {long_name, long_name, 0600},
    };
    for (const Case &c : cases) {
        // The 0600 is for files that do not exist yet: new gets it, while shared stays at 0640.
        UserFileWrite result = user_file_replace(scratch.at(c.name), "new " + c.name, 0600);
        EXPECT_TRUE(result) << c.name << ": " << user_file_step_name(result.step) << " " << g_strerror(result.error);
        EXPECT_EQ(contents_of(scratch.at(c.written)), "new " + c.name) << c.name;
        EXPECT_EQ(mode_of(scratch.at(c.written)), c.mode) << c.name;
    }
    // Renaming onto the link's own name would put a regular file in its place and leave the target
    // old.
    for (const char *link : {"link", "link-to-link", "dangling"})
        EXPECT_TRUE(is_link(scratch.at(link))) << link;
    std::vector<std::string> known = {"private", "shared", "target", "link", "link-to-link",
                                      "dangling", "made-through-link", "new", long_name};
    EXPECT_EQ(others_in(scratch.folder.path(), known), std::vector<std::string>());
}

TEST(UserFileWriter, LeavesWhatItMayNotReplace)
{
    Scratch scratch;
    // A rename needs write permission on the folder, not on the file, so the system alone would
    // let this one be replaced. The refusal has to come from a check of the file itself.
    put(scratch.at("read-only"), "old", 0444);
    ASSERT_EQ(mkfifo(scratch.at("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", scratch.at("null").c_str()), 0);
    ASSERT_EQ(g_mkdir(scratch.at("folder").c_str(), 0700), 0);
    // A link to itself never resolves, which gives ELOOP before there is a file to check.
    ASSERT_EQ(symlink("loop", scratch.at("loop").c_str()), 0);

    struct Case {
        const char *name;
        UserFileWrite::Step step;
        int error;
    } cases[] = {
        {"read-only", UserFileWrite::CHECK, EACCES},
        {"fifo", UserFileWrite::CHECK, EINVAL},
        {"null", UserFileWrite::CHECK, EINVAL},
        {"folder", UserFileWrite::CHECK, EISDIR},
        {"loop", UserFileWrite::RESOLVE, ELOOP},
        {"missing-folder/file", UserFileWrite::CREATE, ENOENT},
    };
    for (const Case &c : cases) {
        UserFileWrite result = user_file_replace(scratch.at(c.name), "new", 0600);
        // The step matters as well as the error: all but the last two rows must stop at CHECK,
        // before a new file is made.
        EXPECT_EQ(result.step, c.step) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
    }
    EXPECT_EQ(contents_of(scratch.at("read-only")), "old");
    EXPECT_EQ(mode_of(scratch.at("read-only")), mode_t(0444));
    struct stat status;
    // lstat again, so that a regular file or a link put in the fifo's place would show.
    ASSERT_EQ(lstat(scratch.at("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_TRUE(is_link(scratch.at("null")));
    EXPECT_EQ(others_in(scratch.folder.path(), {"read-only", "fifo", "null", "folder", "loop"}),
              std::vector<std::string>());
}

// A link is followed only where it is ours (or root's): one that another
// user planted would turn the save onto a file of ours.
TEST(UserFileWriter, FollowsOnlyLinksOfItsOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a link of another user takes root";
    Scratch scratch;
    put(scratch.at("victim"), "precious", 0600);
    ASSERT_EQ(symlink(scratch.at("victim").c_str(), scratch.at("planted").c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away the victim
    // instead.
    ASSERT_EQ(lchown(scratch.at("planted").c_str(), 65534, 65534), 0);
    UserFileWrite result = user_file_replace(scratch.at("planted"), "new", 0600);
    // Refused while resolving, so the link's target is neither checked nor written.
    EXPECT_EQ(result.step, UserFileWrite::RESOLVE);
    EXPECT_EQ(result.error, EACCES);
    EXPECT_EQ(contents_of(scratch.at("victim")), "precious");
    EXPECT_TRUE(is_link(scratch.at("planted")));
    EXPECT_EQ(others_in(scratch.folder.path(), {"victim", "planted"}), std::vector<std::string>());
}

// A save killed while it writes (kill -9, the out-of-memory killer) leaves
// the old file and nothing else: the new one has no name until complete.
TEST(UserFileWriter, LeavesNothingWhenKilledWhileWriting)
{
    Scratch scratch;
    const std::string file = scratch.at("settings");
    put(file, "old settings", 0600);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 256 << 20 is 268435456 bytes, enough for the write to last until the parent sees it.
        user_file_replace(file, std::string(size_t(256) << 20, 'n'), 0600);
        // Leaves without running destructors or exit handlers, so the child does not remove the
        // parent's folder or carry on with the other tests.
        _exit(0);
    }
    // Killed once it has the new file open.
    const std::string descriptors = "/proc/" + std::to_string(child) + "/fd";
    // Reads the links in the child's fd folder and looks for one that points into the scratch
    // folder. The link text gives the folder even for a file that has no name in it.
    auto writing = [&descriptors, &scratch] {
        bool found = false;
        if (GDir *dir = g_dir_open(descriptors.c_str(), 0, nullptr)) {
            while (const gchar *name = g_dir_read_name(dir)) {
                gchar *target = g_file_read_link((descriptors + "/" + name).c_str(), nullptr);
                // A descriptor closed between the listing and this read gives null, which is
                // skipped and which g_free accepts.
                found = found || (target && g_str_has_prefix(target, (scratch.folder.path() + "/").c_str()));
                g_free(target);
            }
            g_dir_close(dir);
        }
        return found;
    };
    // Up to 20000 looks, 500 microseconds apart, so it gives up after ten seconds or a little
    // more.
    for (int i = 0; i < 20000 && !writing(); ++i)
        g_usleep(500);
    EXPECT_TRUE(writing()) << "the save never opened its file";
    kill(child, SIGKILL);
    int status = 0;
    // Waits for the child to be gone before looking at the folder, so nothing changes under the
    // checks.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // True only if the signal ended the child; a save that finished first would have reached
    // _exit.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(contents_of(file), "old settings");
    EXPECT_EQ(others_in(scratch.folder.path(), {"settings"}), std::vector<std::string>());
}

// A disk that fills while writing: the old file stays whole, nothing is left
// over. A file-size limit stands in for the full disk: writes past it fail
// with EFBIG, and send the signal that by default ends the program, as under
// a user's `ulimit -f`.
TEST(UserFileWriter, KeepsTheOldFileWhenTheDiskFills)
{
    // Both dispositions are tried because the writer has to get EFBIG back either way, without the
    // signal ending the test program.
    for (void (*disposition)(int) : {SIG_IGN, SIG_DFL}) {
        SCOPED_TRACE(disposition == SIG_IGN ? "signal ignored" : "signal at its default");
        Scratch scratch;
        std::string file = scratch.at("settings");
        put(file, "old settings", 0600);
        Logged logged;
        guint handler = logged.listen();
        struct rlimit old_limit;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        struct rlimit limit = old_limit;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without privileges. Of the 4096 bytes, 64 fit and the write beyond them fails.
        limit.rlim_cur = 64;
        void (*old_handler)(int) = signal(SIGXFSZ, disposition);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        UserFileWrite result = user_file_replace(file, std::string(4096, 'n'), 0600);
        // Lifted straight after the call, because the limit holds for every file this process
        // writes, test output included.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        sigset_t pending, blocked;
        // Pending signals and the mask are read before the old handler returns, since setting a
        // signal to be ignored discards a pending one and would hide it.
        sigpending(&pending);
        // With a null set nothing is blocked; the call only reports the current mask.
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        signal(SIGXFSZ, old_handler);
        g_log_remove_handler(G_LOG_DOMAIN, handler);

        EXPECT_EQ(result.step, UserFileWrite::WRITE);
        EXPECT_EQ(result.error, EFBIG);
        EXPECT_FALSE(sigismember(&pending, SIGXFSZ)) << "the signal is left to end the program later";
        EXPECT_FALSE(sigismember(&blocked, SIGXFSZ)) << "the signal mask is not given back";
        EXPECT_EQ(contents_of(file), "old settings");
        EXPECT_EQ(others_in(scratch.folder.path(), {"settings"}), std::vector<std::string>());
        // The message has to name the file, the step and the cause, as this is what the user sees
        // of a failed save.
        EXPECT_NE(logged.messages.find("cannot save " + file + ": writing: File too large"), std::string::npos)
            << logged.messages;
    }
}
