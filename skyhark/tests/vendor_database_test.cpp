// SPDX-License-Identifier: GPL-2.0-or-later
// Loading manufacturer files and looking addresses up in them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <glib.h>

#include "common/glib_owners.h"
#include "decoding_allocations.h"
#include "testing/temp_folder.h"
#include "vendor_database.h"

namespace {

// A manufacturer file in a private temporary folder, removed at the end.
class ManufFile {
public:
    explicit ManufFile(const std::string &contents)
    {
        if (!folder_.made())
            std::abort();
        path_ = folder_.path() + "/manuf";
        UniqueFile file(std::fopen(path_.c_str(), "wb"));
        if (!file)
            std::abort();
        std::fwrite(contents.data(), 1, contents.size(), file.get());
    }
    const char *path() const { return path_.c_str(); }

private:
    TempFolder folder_{"skyhark-vendor.XXXXXX"};
    std::string path_;
};

struct Mac {
    uint8_t bytes[6];
};

Mac mac(uint8_t a, uint8_t b, uint8_t c) { return Mac{{a, b, c, 0x12, 0x34, 0x56}}; }

std::string lookup(const VendorDatabase &database, Mac address)
{
    const char *indexed = database.lookup_vendor(address.bytes);
    const char *linear = database.lookup_vendor_linear(address.bytes);
    // The same text, not only equal text: both hand out the entry's own.
    EXPECT_EQ(indexed, linear) << "index and scan disagree";
    return indexed;
}

VendorDatabase load(const std::string &contents)
{
    ManufFile file(contents);
    VendorDatabase database;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(database.load_vendors(file.path()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    return database;
}

TEST(LoadVendors, PlainLinesInFileOrder)
{
    VendorDatabase database = load("# comment\n00:0a:95\tApple\n00:50:56\tVMware, Inc.\n\n08:00:27\tPCS\n");
    ASSERT_EQ(database.entries().size(), 3u);
    EXPECT_EQ(lookup(database, mac(0x00, 0x0a, 0x95)), "Apple");
    EXPECT_EQ(lookup(database, mac(0x00, 0x50, 0x56)), "VMware, Inc.");
    EXPECT_EQ(lookup(database, mac(0x08, 0x00, 0x27)), "PCS");
    EXPECT_EQ(lookup(database, mac(0x08, 0x00, 0x28)), "unknown");
    const VendorEntry &first = database.entries().front();
    EXPECT_EQ(std::string(first.prefix, 8), "00:0a:95");
    for (std::size_t i = 8; i < sizeof first.prefix; ++i)
        EXPECT_EQ(first.prefix[i], '\0') << i;
    EXPECT_EQ(first.vendor, "Apple");
}

// One manufacturer file each: the entries it must give, in file order, and
// what addresses look up to in it.
struct ManufCase {
    const char *name;
    std::string contents;
    std::vector<std::pair<std::string, std::string>> entries;  // prefix, vendor
    std::vector<std::pair<Mac, std::string>> lookups;
};

std::vector<ManufCase> manuf_cases()
{
    const std::string seventy(70, 'v');
    static const char nul_lines[] = "00:11:22\tBefore\0After\n\0\t00:11:33\tHidden\n00:11:44\tNext\n";
    return {
        // One entry per prefix, the first line's; the later ones are not kept.
        {"first of three lines with one prefix wins",
         "00:11:22\tFirst\n00:11:33\tOther\n00:11:22\tSecond\n00:11:22:99\tLonger\n00:11:22\tThird\n",
         {{"00:11:22", "First"}, {"00:11:33", "Other"}},
         {{mac(0x00, 0x11, 0x22), "First"}, {mac(0x00, 0x11, 0x33), "Other"}}},
        // Prefixes that match no address are kept once each as well.
        {"repeated prefixes that match nothing",
         "00:0A:95\tUpper\n0:1:2\tShort\n00:0A:95\tAgain\n0:1:2\tShort again\n",
         {{"00:0A:95", "Upper"}, {"0:1:2", "Short"}},
         {{mac(0x00, 0x0a, 0x95), "unknown"}}},
        // The key is lower case and compared exactly.
        {"upper-case prefix matches no hex letter", "00:0A:95\tUpper\nAB:CD:EF\tAll upper\n00:11:22\tDigits only\n",
         {{"00:0A:95", "Upper"}, {"AB:CD:EF", "All upper"}, {"00:11:22", "Digits only"}},
         {{mac(0x00, 0x0a, 0x95), "unknown"}, {mac(0xab, 0xcd, 0xef), "unknown"},
          {mac(0x00, 0x11, 0x22), "Digits only"}}},
        {"tabs split as strtok does",
         "\t00:11:33\tLeading tab\n\t\t\t00:11:44\tThree leading tabs\n00:11:55\t\t\tRun of tabs\n"
         "00:11:66\tVendor\tThird field\tFourth\n00:11:77\tTrailing tab\t\n",
         {{"00:11:33", "Leading tab"}, {"00:11:44", "Three leading tabs"}, {"00:11:55", "Run of tabs"},
          {"00:11:66", "Vendor"}, {"00:11:77", "Trailing tab"}},
         {{mac(0x00, 0x11, 0x33), "Leading tab"}, {mac(0x00, 0x11, 0x66), "Vendor"},
          {mac(0x00, 0x11, 0x77), "Trailing tab"}}},
        {"only a leading hash makes a comment",
         "#00:11:22\tCommented out\n00:11:33\t# not a comment\n\t#0:11:44\tHash after a tab\n"
         "00:11:44 #\tHash in the prefix\n",
         {{"00:11:33", "# not a comment"}, {"#0:11:44", "Hash after a tab"}, {"00:11:44", "Hash in the prefix"}},
         {{mac(0x00, 0x11, 0x22), "unknown"}, {mac(0x00, 0x11, 0x33), "# not a comment"},
          {mac(0x00, 0x11, 0x44), "Hash in the prefix"}}},
        {"first field cut to eight characters", "00:11:22:33\tLonger\n0:1:2\tShorter\n00:11:2\tSeven\n00-11-23\tDashes\n",
         {{"00:11:22", "Longer"}, {"0:1:2", "Shorter"}, {"00:11:2", "Seven"}, {"00-11-23", "Dashes"}},
         {{mac(0x00, 0x11, 0x22), "Longer"}, {mac(0x00, 0x01, 0x02), "unknown"},
          {mac(0x00, 0x11, 0x02), "unknown"}, {mac(0x00, 0x11, 0x23), "unknown"}}},
        {"lines without a second field are skipped and loading goes on",
         "00:11:22\n00:11:33\t\n\t\t\n\t\n00:11:44\tAfter them\n",
         {{"00:11:44", "After them"}},
         {{mac(0x00, 0x11, 0x22), "unknown"}, {mac(0x00, 0x11, 0x33), "unknown"}}},
        // 79 characters are whole, the 80th is cut, the rest of a longer
        // line is skipped rather than read as a line of its own.
        {"lines keep their first 79 characters",
         "00:11:22\t" + seventy + "\n00:11:33\t" + seventy + "w\n00:11:44\t" + seventy +
             "00:11:99\tTail of a long line\n00:11:55\tNext line\n",
         {{"00:11:22", seventy}, {"00:11:33", seventy}, {"00:11:44", seventy}, {"00:11:55", "Next line"}},
         {{mac(0x00, 0x11, 0x99), "unknown"}, {mac(0x00, 0x11, 0x55), "Next line"}}},
        {"very long line and no final line break", "00:11:22\t" + std::string(100000, 'x') + "\n00:11:33\tLast",
         {{"00:11:22", std::string(70, 'x')}, {"00:11:33", "Last"}},
         {{mac(0x00, 0x11, 0x33), "Last"}}},
        {"NUL byte ends the line's text", std::string(nul_lines, sizeof nul_lines - 1),
         {{"00:11:22", "Before"}, {"00:11:44", "Next"}},
         {{mac(0x00, 0x11, 0x22), "Before"}, {mac(0x00, 0x11, 0x33), "unknown"}}},
        // A file saved with CR LF line breaks: the CR is part of the break,
        // not of the text; a CR elsewhere in a line stays.
        {"lines that end in CR LF", "00:11:22\tCrlf\r\n00:11:33\t\r\n00:11:44\tCr\rinside\n00:11:55\t" + seventy +
             "\r\n00:11:66\tLast\r",
         {{"00:11:22", "Crlf"}, {"00:11:44", "Cr\rinside"}, {"00:11:55", seventy}, {"00:11:66", "Last"}},
         {{mac(0x00, 0x11, 0x22), "Crlf"}, {mac(0x00, 0x11, 0x33), "unknown"}}},
        // An editor's UTF-8 byte order mark opens the file, not its first
        // line, and counts for none of its 79 characters; anywhere else it
        // is text.
        {"byte order mark before the first line",
         "\xef\xbb\xbf" "00:11:22\t" + seventy + "\n\xef\xbb\xbf" "00:11:33\tLater mark\n00:11:44\tNext\n",
         {{"00:11:22", seventy}, {"\xef\xbb\xbf" "00:11", "Later mark"}, {"00:11:44", "Next"}},
         {{mac(0x00, 0x11, 0x22), seventy}, {mac(0x00, 0x11, 0x33), "unknown"}}},
        {"byte order mark before a comment", "\xef\xbb\xbf# comment\n00:11:22\tAfter\n",
         {{"00:11:22", "After"}}, {{mac(0x00, 0x11, 0x22), "After"}}},
        {"byte order mark alone", "\xef\xbb\xbf", {}, {{mac(0, 0, 0), "unknown"}}},
        {"part of a mark is text", "\xef\xbb" "00:11:22\tPart\n00:11:33\tWhole\n",
         {{"\xef\xbb" "00:11:", "Part"}, {"00:11:33", "Whole"}}, {{mac(0x00, 0x11, 0x22), "unknown"}}},
        {"empty file", "", {}, {{mac(0, 0, 0), "unknown"}}},
    };
}

TEST(LoadVendors, LineRules)
{
    for (const ManufCase &c : manuf_cases()) {
        SCOPED_TRACE(c.name);
        VendorDatabase database = load(c.contents);
        std::vector<std::pair<std::string, std::string>> entries;
        for (const VendorEntry &entry : database.entries())
            entries.emplace_back(entry.prefix, entry.vendor);
        EXPECT_EQ(entries, c.entries);
        for (const auto &[address, vendor] : c.lookups)
            EXPECT_EQ(lookup(database, address), vendor);
        // The contents already in memory give the same entries.
        VendorDatabase parsed;
        parsed.parse_vendors(c.contents.data(), c.contents.size());
        entries.clear();
        for (const VendorEntry &entry : parsed.entries())
            entries.emplace_back(entry.prefix, entry.vendor);
        EXPECT_EQ(entries, c.entries) << "from memory";
    }
}

TEST(LoadVendors, MissingFilePrintsWithoutLineBreak)
{
    VendorDatabase database;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(database.load_vendors("/nonexistent/skyhark/manuf"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "File not found: /nonexistent/skyhark/manuf");
    EXPECT_TRUE(database.entries().empty());
    EXPECT_STREQ(database.lookup_vendor(mac(0x00, 0x0a, 0x95).bytes), "unknown");
    EXPECT_STREQ(database.lookup_vendor_linear(mac(0x00, 0x0a, 0x95).bytes), "unknown");
}

TEST(LoadVendors, AnythingButARegularFileIsNotFoundAndNeverWaitedFor)
{
    // A FIFO without a writer would block the open for good and /dev/zero
    // never ends; the alarm ends the test process instead of hanging it.
    TempFolder folder("skyhark-vendor.XXXXXX");
    ASSERT_TRUE(folder.made());
    const std::string fifo = folder.path() + "/fifo", zero = folder.path() + "/zero",
                      inner = folder.path() + "/folder";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    for (const std::string &path : {fifo, zero, inner}) {
        VendorDatabase database;
        alarm(10);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(database.load_vendors(path.c_str()));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "File not found: " + path);
        alarm(0);
        EXPECT_TRUE(database.entries().empty());
    }
    // A link to a regular file is followed.
    ManufFile file("00:11:22\tLinked\n");
    const std::string link = folder.path() + "/link";
    ASSERT_EQ(symlink(file.path(), link.c_str()), 0);
    VendorDatabase database;
    EXPECT_TRUE(database.load_vendors(link.c_str()));
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), "Linked");
    ASSERT_TRUE(folder.remove());
}

TEST(LoadVendors, SecondFileAppendsAndEarlierTextsStay)
{
    VendorDatabase database = load("00:11:22\tA\n");
    const char *first = database.lookup_vendor(mac(0x00, 0x11, 0x22).bytes);
    std::string many;
    for (int i = 0; i < 5000; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%02x:%02x:%02x\tN%d\n", i >> 8 & 0xff, i & 0xff, 0x77, i);
        many += line;
    }
    // A prefix the first file had: the first file's line wins and this one
    // is not kept.
    many += "00:11:22\tLater\n";
    ManufFile file(many);
    EXPECT_TRUE(database.load_vendors(file.path()));
    EXPECT_EQ(database.entries().size(), 5001u);
    EXPECT_EQ(database.lookup_vendor(mac(0x00, 0x11, 0x22).bytes), first);
    EXPECT_STREQ(first, "A");
    EXPECT_EQ(lookup(database, mac(0x13, 0x87, 0x77)), "N4999");
}

TEST(LookupVendor, AllocatesNothing)
{
    VendorDatabase database = load("00:0a:95\tApple\n00:50:56\tVMware, Inc.\n");
    std::size_t before = allocation_count;
    const char *found[4] = {
        database.lookup_vendor(mac(0x00, 0x0a, 0x95).bytes),
        database.lookup_vendor(mac(0x01, 0x02, 0x03).bytes),
        database.lookup_vendor_linear(mac(0x00, 0x50, 0x56).bytes),
        database.lookup_vendor_linear(mac(0x01, 0x02, 0x03).bytes),
    };
    EXPECT_EQ(allocation_count, before);
    EXPECT_STREQ(found[0], "Apple");
    EXPECT_STREQ(found[1], "unknown");
    EXPECT_STREQ(found[2], "VMware, Inc.");
    EXPECT_STREQ(found[3], "unknown");

    // The counter sees an allocation when there is one.
    std::string *volatile text = new std::string(100, 'x');
    delete text;
    EXPECT_EQ(allocation_count, before + 2);
}

// The index gives what the scan from the first entry gives, for every
// prefix of a mixed file (duplicates, upper case, near misses) and for
// addresses that match nothing.
TEST(LookupVendor, IndexAgreesWithTheLinearScan)
{
    std::mt19937 random(7);
    std::string contents;
    for (int i = 0; i < 4000; ++i) {
        unsigned oui = random() % 1024 * 4099 % 0x1000000;
        char line[64];
        if (i % 7 == 0)
            std::snprintf(line, sizeof line, "%02X:%02X:%02X\tUpper %d\n", oui >> 16, oui >> 8 & 0xff, oui & 0xff, i);
        else
            std::snprintf(line, sizeof line, "%02x:%02x:%02x\tVendor %d\n", oui >> 16, oui >> 8 & 0xff, oui & 0xff, i);
        contents += line;
    }
    VendorDatabase database = load(contents);
    for (const VendorEntry &entry : database.entries()) {
        unsigned a, b, c;
        if (std::sscanf(entry.prefix, "%2x:%2x:%2x", &a, &b, &c) == 3)
            lookup(database, mac(uint8_t(a), uint8_t(b), uint8_t(c)));
    }
    for (int i = 0; i < 4000; ++i) {
        unsigned oui = random();
        lookup(database, mac(uint8_t(oui >> 16), uint8_t(oui >> 8), uint8_t(oui)));
    }
}

TEST(VendorDatabase, TextsThatAreNotUtf8AreMadeValidOnce)
{
    // The third line is 80 bytes: the line limit cuts its last character in two.
    std::string cut = "00:00:03\t" + std::string(69, 'a') + "\xc3\xa9\n";
    // Texts that end in a byte which would begin a character (a Latin-1
    // letter, half of a UTF-8 one) where the limit cut nothing in two: that
    // byte is replaced too. In the last line the limit falls right after
    // such a byte, which a letter follows in the file.
    std::string uncut = "00:00:04\tCaf\xe9\n00:00:05\t\xc3\tthird field\n00:00:06\t\xe9\n" "00:00:07\t" +
                        std::string(69, 'b') + "\xc3" "Z and more\n";
    // Cut lines again: one whose text has a Latin-1 letter before the cut
    // character, one whose whole text is the cut character.
    std::string cut_too = "00:00:08\tCaf\xe9 " + std::string(64, 'c') + "\xc3\xa9\n" + "00:00:09" +
                          std::string(68, 'p') + "\t\xe2\x82\xac\n";
    ManufFile file("00:00:01\tBad \xff\xfe name\n00:00:02\tGood \xc3\xa9\n" + cut + uncut + cut_too);
    VendorDatabase database;
    ASSERT_TRUE(database.load_vendors(file.path()));
    const std::string replacement = "\xef\xbf\xbd";
    EXPECT_EQ(lookup(database, mac(0, 0, 1)), "Bad " + replacement + replacement + " name");
    EXPECT_EQ(lookup(database, mac(0, 0, 2)), "Good \xc3\xa9");
    EXPECT_EQ(lookup(database, mac(0, 0, 3)), std::string(69, 'a'));
    EXPECT_EQ(lookup(database, mac(0, 0, 4)), "Caf" + replacement);
    EXPECT_EQ(lookup(database, mac(0, 0, 5)), replacement);
    EXPECT_EQ(lookup(database, mac(0, 0, 6)), replacement);
    EXPECT_EQ(lookup(database, mac(0, 0, 7)), std::string(69, 'b') + replacement);
    EXPECT_EQ(lookup(database, mac(0, 0, 8)), "Caf" + replacement + " " + std::string(64, 'c'));
    EXPECT_EQ(lookup(database, mac(0, 0, 9)), "unknown") << "a text the cut left empty is no manufacturer";
    for (const VendorEntry &entry : database.entries()) {
        EXPECT_TRUE(g_utf8_validate(entry.vendor.c_str(), -1, nullptr)) << entry.vendor;
        EXPECT_FALSE(entry.vendor.empty()) << entry.prefix;
    }
}

}  // namespace
