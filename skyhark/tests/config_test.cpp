// SPDX-License-Identifier: GPL-2.0-or-later
// load_config() and save_config() against real home folders. The home folder
// is read once per process, so each case runs in a child with its own HOME.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <glib.h>

#include "common/glib_owners.h"
#include "common/user_file_writer.h"
#include "config.h"
#include "testing/temp_folder.h"

namespace {

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string &path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

constexpr uid_t NOBODY = 65534;
constexpr const char *DEFAULT_FILE = "general {\n\tdevice { wlan0 }\n}\n";

class Config : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.made());
        home = folder.path();
        rc = home + "/.skyharkrc";
        output = home + "-stdout";
    }
    void TearDown() override
    {
        ASSERT_TRUE(folder.remove());
        ASSERT_TRUE(std::filesystem::remove(output));
    }
    // Runs body in a child whose HOME is `with_home` and returns what it
    // printed; the child's last line is device_name. With `as_user`, a
    // child of root runs as nobody, so that access rights bind it.
    std::string in_child(const std::string &with_home, const std::function<void()> &body,
                         bool as_user = false)
    {
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            setenv("HOME", with_home.c_str(), 1);
            if (!std::freopen(output.c_str(), "w", stdout))
                _exit(2);
            if (as_user && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 ||
                                              setuid(NOBODY) != 0))
                _exit(3);
            body();
            std::printf("device=%s\n", device_name.data());
            std::fflush(stdout);
            _exit(0);
        }
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        return file_text(output);
    }
    void write_rc(const std::string &text) { std::ofstream(rc) << text; }

    TempFolder folder{"config_test.XXXXXX"};
    std::string home;
    std::string rc;
    std::string output;
};

TEST_F(Config, MissingFileGivesTheDefaultAndIsCreated)
{
    EXPECT_EQ(in_child(home, load_config), "device=wlan0\n");
    EXPECT_EQ(file_text(rc), DEFAULT_FILE);
}

TEST_F(Config, ReadsAnEditedFileAndLeavesItAlone)
{
    const std::string edited = "# mine\ngeneral {\n\tdevice {   eth1  }\n\tcolour { blue }\n}\n";
    write_rc(edited);
    EXPECT_EQ(in_child(home, load_config), "device=eth1\n");
    EXPECT_EQ(file_text(rc), edited);
}

TEST_F(Config, UnreadableContentKeepsTheSettingAndTheFile)
{
    const char *contents[] = {"", "general {\n\tdev", "\xff\xfe\x00\x01garbage{{}}", "general {\n}\n",
                              "other {\n\tdevice { eth1 }\n}\n"};
    for (const char *content : contents) {
        write_rc(content);
        std::string printed = in_child(home, [] {
            set_device_name("before");
            load_config();
        });
        EXPECT_EQ(printed, "device=before\n") << content;
        EXPECT_EQ(file_text(rc), content) << "the user's file was replaced";
    }
}

TEST_F(Config, SaveWritesTheNameSoItReadsBack)
{
    const std::string name = "my {odd}\\ name\t ";
    std::string printed = in_child(home, [&] {
        set_device_name(name.c_str());
        if (!save_config())
            std::printf("save failed\n");
        set_default_device();
        load_config();
    });
    EXPECT_EQ(printed, "device=" + name + "\n");
}

TEST_F(Config, SaveKeepsWhatElseTheUserWrote)
{
    auto save_eth5 = [] {
        set_device_name("eth5");
        std::printf("%s\n", save_config() ? "saved" : "not saved");
    };
    write_rc("# my card\ngeneral {\n\t# the left slot\n\tdevice {   eth1  }\n\tcolour { blue }\n}\n"
             "other {\n\tkey { v }\n}\n");
    EXPECT_EQ(in_child(home, save_eth5), "saved\ndevice=eth5\n");
    EXPECT_EQ(file_text(rc), "# my card\ngeneral {\n\t# the left slot\n\tdevice { eth5 }\n\tcolour { blue }\n}\n"
                             "other {\n\tkey { v }\n}\n");
    EXPECT_EQ(in_child(home, load_config), "device=eth5\n");
    // An empty file takes the three lines a fresh save writes.
    write_rc("");
    EXPECT_EQ(in_child(home, save_eth5), "saved\ndevice=eth5\n");
    EXPECT_EQ(file_text(rc), "general {\n\tdevice { eth5 }\n}\n");
    // A file too large to be read, so whose content could not be kept, is
    // left as it is and the save said to have failed.
    const std::string large = std::string(2 * 1024 * 1024, '#') + "\ngeneral {\n\tdevice { eth1 }\n}\n";
    write_rc(large);
    EXPECT_EQ(in_child(home, save_eth5), "Error opening .skyharkrc\nnot saved\ndevice=eth5\n");
    EXPECT_TRUE(file_text(rc) == large) << "the large file was replaced";
}

TEST_F(Config, AHomeThatCannotBeWrittenIsReported)
{
    std::string not_a_folder = home + "/plain-file";
    std::ofstream(not_a_folder) << "x";
    for (const std::string &bad_home : {home + "/missing", not_a_folder}) {
        EXPECT_EQ(in_child(bad_home, load_config), "Error opening .skyharkrc\ndevice=wlan0\n") << bad_home;
        std::string printed = in_child(bad_home, [] {
            set_device_name("eth5");
            std::printf("%s\n", save_config() ? "saved" : "not saved");
        });
        EXPECT_EQ(printed, "Error opening .skyharkrc\nnot saved\ndevice=eth5\n") << bad_home;
    }
    EXPECT_FALSE(exists(home + "/missing"));
    EXPECT_EQ(file_text(not_a_folder), "x");
}

TEST_F(Config, FilesTheUserMayNotWriteAreKept)
{
    auto save_eth5 = [] {
        set_device_name("eth5");
        std::printf("%s\n", save_config() ? "saved" : "not saved");
    };
    // A folder that cannot be written gets no file.
    ASSERT_EQ(chmod(home.c_str(), 0555), 0);
    EXPECT_EQ(in_child(home, load_config, true), "Error opening .skyharkrc\ndevice=wlan0\n");
    EXPECT_FALSE(exists(rc));
    // A read-only file in a folder that can be written is not replaced,
    // and neither is a file that can be neither read nor written.
    ASSERT_EQ(chmod(home.c_str(), 0777), 0);
    write_rc("general {\n\tdevice { eth1 }\n}\n");
    ASSERT_EQ(chmod(rc.c_str(), 0444), 0);
    EXPECT_EQ(in_child(home, save_eth5, true), "Error opening .skyharkrc\nnot saved\ndevice=eth5\n");
    ASSERT_EQ(chmod(rc.c_str(), 0), 0);
    EXPECT_EQ(in_child(home, load_config, true), "Error opening .skyharkrc\ndevice=wlan0\n");
    ASSERT_EQ(chmod(rc.c_str(), 0666), 0);
    EXPECT_EQ(file_text(rc), "general {\n\tdevice { eth1 }\n}\n");
    // Once it may be written, it is.
    EXPECT_EQ(in_child(home, save_eth5, true), "saved\ndevice=eth5\n");
    EXPECT_EQ(file_text(rc), "general {\n\tdevice { eth5 }\n}\n");
}

TEST_F(Config, AnythingButARegularFileCountsAsMissingAndIsLeftAlone)
{
    // A FIFO would block the reader for good, /dev/zero never ends: the
    // child gets a few seconds before it is stopped and the case fails.
    // Neither can take the default file, which is said as for any file
    // that cannot be written.
    auto load_bounded = [] {
        alarm(10);
        load_config();
    };
    ASSERT_EQ(mkfifo(rc.c_str(), 0600), 0);
    EXPECT_EQ(in_child(home, load_bounded), "Error opening .skyharkrc\ndevice=wlan0\n");
    struct stat info;
    ASSERT_EQ(lstat(rc.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    ASSERT_EQ(unlink(rc.c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", rc.c_str()), 0);
    EXPECT_EQ(in_child(home, load_bounded), "Error opening .skyharkrc\ndevice=wlan0\n");
    ASSERT_EQ(lstat(rc.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(Config, ALinkedFileIsReadAndWrittenThroughKeepingItsMode)
{
    // The rc file kept elsewhere (a dotfiles folder) and linked from home.
    TempFolder dotfiles("config_test_dotfiles.XXXXXX");
    ASSERT_TRUE(dotfiles.made());
    std::string target = dotfiles.path() + "/skyharkrc";
    {
        std::ofstream(target) << "general {\n\tdevice { eth1 }\n}\n";
    }
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(symlink(target.c_str(), rc.c_str()), 0);
    std::string printed = in_child(home, [] {
        load_config();
        std::printf("read=%s\n", device_name.data());
        set_device_name("eth7");
        std::printf("%s\n", save_config() ? "saved" : "not saved");
    });
    EXPECT_EQ(printed, "read=eth1\nsaved\ndevice=eth7\n");
    EXPECT_EQ(file_text(target), "general {\n\tdevice { eth7 }\n}\n");
    struct stat info;
    ASSERT_EQ(lstat(rc.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_TRUE(dotfiles.remove());
}

std::string logged;
void keep_message(const gchar *, GLogLevelFlags, const gchar *message, gpointer)
{
    logged += message;
    logged += "\n";
}

TEST(RcWriteFile, LogsTheStepThatFailedAndWhy)
{
    guint handler = g_log_set_handler(G_LOG_DOMAIN, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), keep_message, nullptr);
    logged.clear();
    EXPECT_FALSE(rc_write_file("/nonexistent/folder/.skyharkrc", "x"));
    EXPECT_NE(logged.find(user_file_step_name(UserFileWrite::CREATE)), std::string::npos) << logged;
    EXPECT_NE(logged.find(g_strerror(ENOENT)), std::string::npos) << logged;
    TempFolder folder("config_test.XXXXXX");
    ASSERT_TRUE(folder.made());
    // A folder in the file's place is never replaced.
    std::string path = folder.path() + "/.skyharkrc";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    logged.clear();
    EXPECT_FALSE(rc_write_file(path, "x"));
    EXPECT_NE(logged.find(user_file_step_name(UserFileWrite::CHECK)), std::string::npos) << logged;
    g_log_remove_handler(G_LOG_DOMAIN, handler);
}

}  // namespace
