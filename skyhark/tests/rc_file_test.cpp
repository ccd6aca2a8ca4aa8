// SPDX-License-Identifier: GPL-2.0-or-later
// The rc file grammar, the writer's escaping and its safe replacement of the
// file, on files in a private folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "common/glib_owners.h"
#include "config.h"
#include "testing/temp_folder.h"

namespace {

// Follows a device name through the rc file code: parsed from text, formatted, merged into an
// existing file and written to disk. Parsing runs on in-memory streams, and its result has two
// kinds of nothing: no value when no device line was read, an empty string when the line was there
// without a name. The tests lean on that difference throughout. The grammar table serves twice,
// for reading and as old contents for merging. The RcWrite tests use a real folder and count its
// entries, to show that neither success nor failure leaves a temporary file.
std::optional<std::string> read_text(const std::string &text)
{
    UniqueFile file(fmemopen(const_cast<char *>(text.data()), text.size(), "r"));
    if (!file)
        return std::string("fmemopen failed");
    return rc_read_device(file.get());
}

// A file that cannot be opened reads as empty text, which no caller here expects, so it shows up
// as a failed comparison.
std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text is a C string, so a case here cannot hold a NUL byte; MergeCase uses std::string for
// that.
struct GrammarCase {
    const char *what;
    const char *text;
    const char *device;  // null: no device line is read
};

// Each row is also merged with several names further down, so a row added here must leave rc_merge
// a file that reads back the saved name. Near twins mark the edges of the grammar: "device{eth1}"
// reads as an empty name, "device {eth1}" as eth1.
const GrammarCase grammar_cases[] = {
    {"as written", "general {\n\tdevice { wlan0 }\n}\n", "wlan0"},
    {"empty file", "", nullptr},
    {"no section", "\tdevice { eth1 }\n", nullptr},
    {"one-line section sets nothing", "general { device { eth1 } }\n", nullptr},
    {"header without brace", "general\n\tdevice { eth1 }\n}\n", "eth1"},
    {"header word must be exact", "generally {\n\tdevice { eth1 }\n}\n", nullptr},
    {"other section skipped, next tried", "other {\ngeneral {\n\tdevice { eth2 }\n}\n", "eth2"},
    {"comments and blank lines before header", "# rc\n\n   \ngeneral {\n\tdevice { eth1 }\n}\n", "eth1"},
    {"no blank after key: empty", "general {\n\tdevice{eth1}\n}\n", ""},
    {"no blank inside braces", "general {\n\tdevice {eth1}\n}\n", "eth1"},
    {"escaped brace", "general {\n\tdevice { a\\}b }\n}\n", "a}b"},
    {"odd spacing trimmed", "general {\n\tdevice {  eth1   }\n}\n", "eth1"},
    {"blank indent: empty key", "general {\n  device { eth1 }\n}\n", nullptr},
    {"two values: first", "general {\n\tdevice { eth1 } { eth2 }\n}\n", "eth1"},
    {"comment inside section", "general {\n# note\n\tdevice { eth1 }\n}\n", "eth1"},
    {"indented brace does not close", "general {\n\t}\n\tdevice { eth1 }\n}\n", "eth1"},
    {"closed section: later lines ignored", "general {\n}\n\tdevice { eth1 }\n", nullptr},
    {"later section wins", "general {\n\tdevice { a }\n}\ngeneral {\n\tdevice { b }\n}\n", "b"},
    {"unknown keys ignored", "general {\n\tchannel { 6 }\n\tdevice { eth1 }\n\tcolour { red }\n}\n", "eth1"},
    {"key without value", "general {\n\tdevice\n}\n", ""},
    {"tabs inside value skipped", "general {\n\tdevice { e\tth1 }\n}\n", "eth1"},
    {"escaped tab kept", "general {\n\tdevice { e\\\tth1 }\n}\n", "e\tth1"},
    {"escaped blanks at ends kept", "general {\n\tdevice { \\ a\\  }\n}\n", " a "},
    {"final backslash adds nothing", "general {\n\tdevice { eth1\\\n}\n", "eth1"},
    {"open value ends at its line", "general {\n\tdevice { eth1\n\tother { x }\n}\n", "eth1"},
    {"truncated in the value", "general {\n\tdevice { et", "et"},
    {"truncated in the header", "gene", nullptr},
    {"CRLF line ends", "general {\r\n\tdevice { eth1 }\r\n}\r\n", "eth1"},
    {"garbage", "\x01\x02{{}}\\\\\n\xff\xfe general\n", nullptr},
    // An editor's UTF-8 byte order mark opens the file, not the header word.
    {"byte order mark", "\xef\xbb\xbfgeneral {\n\tdevice { eth1 }\n}\n", "eth1"},
    {"byte order mark before a comment", "\xef\xbb\xbf# rc\ngeneral {\n\tdevice { eth1 }\n}\n", "eth1"},
    {"the mark later is text", "\n\xef\xbb\xbfgeneral {\n\tdevice { eth1 }\n}\n", nullptr},
    // "_" belongs to keys: these keys are not "device".
    {"underscore after the key", "general {\n\tdevice_x { eth9 }\n}\n", nullptr},
    {"underscore before the key", "general {\n\t_device { eth9 }\n}\n", nullptr},
    {"underscore key then device", "general {\n\tmy_key { a }\n\tdevice { eth1 }\n}\n", "eth1"},
};

TEST(RcFile, ReadsTheGrammar)
{
    for (const GrammarCase &c : grammar_cases) {
        std::optional<std::string> device = read_text(c.text);
        if (c.device) {
            // Ends the test here when there is no value, since the next line dereferences it.
            ASSERT_TRUE(device.has_value()) << c.what;
            EXPECT_EQ(*device, c.device) << c.what;
        } else {
            EXPECT_FALSE(device.has_value()) << c.what << ": read " << device.value_or("");
        }
    }
}

// The tab, "junk" and the blank are 6 bytes, so 2041 x's fill the first piece to exactly 2047 and
// the next piece starts at the d of "device". One x more or fewer would turn the key into
// "xdevice" or "evice".
TEST(RcFile, LongLinesAreReadInPieces)
{
    // The device line lies past the first 2047 bytes of one long line, so
    // its piece is read as a line of its own.
    std::string text = "general {\n\tjunk " + std::string(2047 - 6, 'x') + "device { eth9 }\n}\n";
    std::optional<std::string> device = read_text(text);
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(*device, "eth9");
    // A value longer than a device name is cut to 127 bytes when it is set.
    std::string long_value = "general {\n\tdevice { " + std::string(300, 'd') + " }\n}\n";
    device = read_text(long_value);
    ASSERT_TRUE(device.has_value());
    set_device_name(device->c_str());
    EXPECT_EQ(std::string(device_name.data()), std::string(127, 'd'));
}

TEST(RcFile, WritesTheThreeLines)
{
    EXPECT_EQ(rc_format("wlan0"), "general {\n\tdevice { wlan0 }\n}\n");
    // A pasted line break would end the value and start lines of its own.
    EXPECT_EQ(rc_format("eth0\n}\ngeneral {\n\tdevice { evil }"), "general {\n\tdevice { eth0 }\n}\n");
}

TEST(RcFile, EveryNameReadsBackAsSaved)
{
    // Most of these hold something the reader treats specially: it ends a value at a bare brace,
    // skips bare tabs and trims blanks at the ends, so the writer has to escape them. The empty
    // name must come back as an empty value, not as a missing line.
    const char *names[] = {"wlan0", "a}b", "{x}", "back\\slash", "tab\there", " lead", "trail ",
                           "  both  ", "\\", "}", "", "eth0 { device { x } }", "ä\xc3\xa9 utf-8"};
    for (const char *name : names) {
        std::optional<std::string> device = read_text(rc_format(name));
        ASSERT_TRUE(device.has_value()) << name;
        EXPECT_EQ(*device, name);
    }
    // The longest name made of a character that needs a backslash: the value doubles to 254 bytes
    // and still fits in one 2047-byte piece.
    std::string longest(127, '}');
    EXPECT_EQ(read_text(rc_format(longest.c_str())).value_or(""), longest);
}

struct MergeCase {
    const char *what;
    std::string old;
    std::string merged;  // with the device eth5
};

std::vector<MergeCase> merge_cases()
{
    using namespace std::string_literals;
    // Fills the first piece to its last byte. The merged text therefore has no line break before
    // the new device line: the reader starts a new piece there anyway.
    const std::string junk = "\tjunk " + std::string(2047 - 6, 'x');
    // The line to replace is the one whose value the reader ends up with: of two sections holding
    // a and b, only b becomes eth5. Without such a line, a new one goes in before the closing
    // brace of the last section, or at the end of the file if that section is still open. The s
    // suffix on the last case keeps the bytes after each NUL, where a plain literal would be cut.
    return {
        {"empty file: the three lines", "", "general {\n\tdevice { eth5 }\n}\n"},
        {"the file a save wrote", "general {\n\tdevice { wlan0 }\n}\n", "general {\n\tdevice { eth5 }\n}\n"},
        {"comments, keys and sections kept, the device line set whole",
         "# my card\ngeneral {\n\t# left slot\n\tdevice { eth1 } { spare }\n\tcolour { blue }\n}\nother {\n\tk { v }\n}\n",
         "# my card\ngeneral {\n\t# left slot\n\tdevice { eth5 }\n\tcolour { blue }\n}\nother {\n\tk { v }\n}\n"},
        {"the later section's line, which is read last",
         "general {\n\tdevice { a }\n}\ngeneral {\n\tdevice { b }\n}\n",
         "general {\n\tdevice { a }\n}\ngeneral {\n\tdevice { eth5 }\n}\n"},
        {"no device line: at the end of the last section",
         "general {\n\tcolour { blue }\n}\n# end\ngeneral {\n  device { eth1 }\n}\n# after",
         "general {\n\tcolour { blue }\n}\n# end\ngeneral {\n  device { eth1 }\n\tdevice { eth5 }\n}\n# after"},
        {"a section open at the end", "general {\n\tcolour { blue }",
         "general {\n\tcolour { blue }\n\tdevice { eth5 }\n"},
        {"one-line section: read from its next line", "general { device { eth1 } }\n",
         "general { device { eth1 } }\n\tdevice { eth5 }\n"},
        {"no section: one of its own at the end", "# only this\n\tdevice { x }\nother {\n\tdevice { y }\n}",
         "# only this\n\tdevice { x }\nother {\n\tdevice { y }\n}\ngeneral {\n\tdevice { eth5 }\n}\n"},
        {"closed section: a device line after it is none of its",
         "general {\n}\n\tdevice { eth1 }\n", "general {\n\tdevice { eth5 }\n}\n\tdevice { eth1 }\n"},
        {"CR LF kept", "general {\r\n\tdevice { eth1 }\r\n}\r\n", "general {\r\n\tdevice { eth5 }\r\n}\r\n"},
        {"byte order mark kept", "\xef\xbb\xbfgeneral {\n\tdevice { eth1 }\n}\n",
         "\xef\xbb\xbfgeneral {\n\tdevice { eth5 }\n}\n"},
        {"a device line at the end without a line break", "general {\n\tdevice { eth1 }",
         "general {\n\tdevice { eth5 }\n"},
        {"the device piece of a long line", "general {\n" + junk + "device { eth9 }\n}\n",
         "general {\n" + junk + "\tdevice { eth5 }\n}\n"},
        {"NUL bytes and text that is not UTF-8 kept",
         "\xff\n\0general {\ngeneral {\n\tdevice { a }\0tail\n}\n"s,
         "\xff\n\0general {\ngeneral {\n\tdevice { eth5 }\n}\n"s},
    };
}

TEST(RcFile, ASaveSetsTheDeviceLineAndKeepsTheRest)
{
    for (const MergeCase &c : merge_cases()) {
        EXPECT_EQ(rc_merge(c.old, "eth5"), c.merged) << c.what;
        // Reads the expected text of the table, not the function's result, so a row that is itself
        // wrong is caught too.
        EXPECT_EQ(read_text(c.merged).value_or("(none)"), "eth5") << c.what;
    }
    // Whatever the file held, every name reads back as saved.
    const char *names[] = {"eth5", " a}b\\{ ", ""};
    // The second name has blanks at both ends, braces and a backslash, so it survives only if the
    // merge escapes as the formatter does. The "(none)" fallback keeps a lost line from passing as
    // the empty name.
    for (const GrammarCase &c : grammar_cases)
        for (const char *name : names)
            EXPECT_EQ(read_text(rc_merge(c.text, name)).value_or("(none)"), name) << c.what;
}

TEST(RcFile, DeviceNamesAreCutTo127Bytes)
{
    set_device_name(std::string(200, 'n').c_str());
    EXPECT_EQ(std::string(device_name.data()), std::string(127, 'n'));
    // 63 two-byte characters and a third byte would split the 64th: it goes whole.
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "\xc3\xa9";
    set_device_name(wide.c_str());
    // 63 characters of two bytes each.
    EXPECT_EQ(std::strlen(device_name.data()), 126u);
    EXPECT_TRUE(g_utf8_validate(device_name.data(), -1, nullptr));
    // The buffer still holds the long name, so this also shows that the shorter default is
    // properly terminated.
    set_default_device();
    EXPECT_STREQ(device_name.data(), "wlan0");
}

// Gives each test a folder of its own with no rc file in it yet; whatever entries() counts was
// made by the test or by the writer.
class RcWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.made());
        dir = folder.path();
        path = dir + "/.skyharkrc";
    }
    void TearDown() override
    {
        ASSERT_TRUE(folder.remove());
    }
    // Counts hidden files as well, so .skyharkrc is included; GLib leaves out "." and "..".
    int entries() const
    {
        int count = 0;
        GDir *listing = g_dir_open(dir.c_str(), 0, nullptr);
        while (g_dir_read_name(listing))
            ++count;
        g_dir_close(listing);
        return count;
    }
    TempFolder folder{"rc_file_test.XXXXXX"};
    std::string dir;
    std::string path;
};

TEST_F(RcWrite, ReplacesTheFileAndKeepsItsRights)
{
    ASSERT_TRUE(rc_write_file(path, rc_format("eth0")));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // The second write meets an existing file, whose mode it has to carry over to the new
    // contents.
    ASSERT_TRUE(rc_write_file(path, rc_format("eth1")));
    EXPECT_EQ(file_text(path), "general {\n\tdevice { eth1 }\n}\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(), 1) << "a temporary file was left behind";
}

TEST_F(RcWrite, WritesThroughALink)
{
    std::string target = dir + "/kept.rc";
    {
        std::ofstream(target) << "general {\n\tdevice { eth0 }\n}\n";
    }
    // A link relative to its own folder, as a user's dotfile manager makes it.
    ASSERT_EQ(symlink("kept.rc", path.c_str()), 0);
    ASSERT_TRUE(rc_write_file(path, rc_format("eth1")));
    EXPECT_EQ(file_text(target), "general {\n\tdevice { eth1 }\n}\n");
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report the target, a regular file.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    // The link and its target.
    EXPECT_EQ(entries(), 2) << "a temporary file was left behind";
}

TEST_F(RcWrite, AFailedWriteLeavesTheOldFile)
{
    ASSERT_TRUE(rc_write_file(path, rc_format("keep-me")));
    // A file size limit below the new file's size fails the write the way a
    // full disk does.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit tight = saved;
    // Room for just "general {" and its line break, 10 of the 29 bytes, so the write fails
    // partway. Only the soft limit is lowered, which lets the process raise it again without
    // privileges.
    tight.rlim_cur = 10;
    // By default this signal ends the process when the limit is passed; ignored, it lets the write
    // return an error instead.
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The result is kept and checked only after the limit is restored, because the limit holds for
    // the whole process and would also hit test output sent to a file.
    bool written = rc_write_file(path, rc_format("lost"));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    // Restored after the limit, so no write can meet the tight limit with the default action back
    // in place.
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(file_text(path), "general {\n\tdevice { keep-me }\n}\n");
    EXPECT_EQ(entries(), 1) << "the temporary file was not removed";
}

TEST_F(RcWrite, FailsInAMissingFolder)
{
    // The writer must not create the folder: the count stays at 0.
    EXPECT_FALSE(rc_write_file(dir + "/missing/.skyharkrc", rc_format("eth0")));
    EXPECT_EQ(entries(), 0);
}

TEST_F(RcWrite, FailsOverAFolder)
{
    ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(rc_write_file(path, rc_format("eth0")));
    // The one entry is the folder standing at the rc file's path, so the failed attempt left
    // nothing beside it.
    EXPECT_EQ(entries(), 1);
}

}  // namespace
