// SPDX-License-Identifier: GPL-2.0-or-later
// Loading manufacturer files and looking addresses up in them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "decoding_allocations.h"
#include "vendor_database.h"

namespace {

// A manufacturer file in a private temporary folder, removed at the end.
class ManufFile {
public:
    explicit ManufFile(const std::string &contents)
    {
        char folder[] = "/tmp/skyhark-vendor-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        folder_ = folder;
        path_ = folder_ + "/manuf";
        std::FILE *file = std::fopen(path_.c_str(), "wb");
        if (!file)
            std::abort();
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
    }
    ~ManufFile()
    {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    const char *path() const { return path_.c_str(); }

private:
    std::string folder_;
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

TEST(LoadVendors, FirstOfTwoLinesWithOnePrefixWins)
{
    VendorDatabase database = load("00:11:22\tFirst\n00:11:22\tSecond\n00:11:22\tThird\n");
    EXPECT_EQ(database.entries().size(), 3u);
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), "First");
}

TEST(LoadVendors, UpperCasePrefixMatchesNoHexLetter)
{
    VendorDatabase database = load("00:0A:95\tUpper\nAB:CD:EF\tAll upper\n00:11:22\tDigits only\n");
    EXPECT_EQ(lookup(database, mac(0x00, 0x0a, 0x95)), "unknown");
    EXPECT_EQ(lookup(database, mac(0xab, 0xcd, 0xef)), "unknown");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), "Digits only");
}

TEST(LoadVendors, TabsSplitAsStrtokDoes)
{
    VendorDatabase database = load("\t00:11:33\tLeading tab\n"
                                   "\t\t\t00:11:44\tThree leading tabs\n"
                                   "00:11:55\t\t\tRun of tabs\n"
                                   "00:11:66\tVendor\tThird field\tFourth\n"
                                   "00:11:77\tTrailing tab\t\n");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x33)), "Leading tab");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x44)), "Three leading tabs");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x55)), "Run of tabs");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x66)), "Vendor");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x77)), "Trailing tab");
}

TEST(LoadVendors, OnlyALeadingHashMakesAComment)
{
    VendorDatabase database = load("#00:11:22\tCommented out\n"
                                   "00:11:33\t# not a comment\n"
                                   "\t#0:11:44\tHash after a tab\n"
                                   "00:11:44 #\tHash in the prefix\n");
    EXPECT_EQ(database.entries().size(), 3u);
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), "unknown");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x33)), "# not a comment");
    // Cut to its first 8 characters, "00:11:44 #" is the prefix 00:11:44.
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x44)), "Hash in the prefix");
    EXPECT_EQ(std::string(database.entries()[1].prefix), "#0:11:44");
}

TEST(LoadVendors, FirstFieldCutToEightCharacters)
{
    VendorDatabase database = load("00:11:22:33\tLonger\n0:1:2\tShorter\n00:11:2\tSeven\n00-11-23\tDashes\n");
    ASSERT_EQ(database.entries().size(), 4u);
    EXPECT_EQ(std::string(database.entries()[0].prefix), "00:11:22");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), "Longer");
    EXPECT_EQ(lookup(database, mac(0x00, 0x01, 0x02)), "unknown");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x02)), "unknown");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x23)), "unknown");
}

TEST(LoadVendors, LinesWithoutASecondFieldAreSkippedAndLoadingGoesOn)
{
    VendorDatabase database = load("00:11:22\n00:11:33\t\n\t\t\n\t\n00:11:44\tAfter them\n");
    ASSERT_EQ(database.entries().size(), 1u);
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), "unknown");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x33)), "unknown");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x44)), "After them");
}

TEST(LoadVendors, LinesKeepTheirFirst79Characters)
{
    std::string seventy(70, 'v');
    std::string tail = "00:11:99\tTail of a long line";
    VendorDatabase database = load("00:11:22\t" + seventy + "\n"            // 79: whole
                                   "00:11:33\t" + seventy + "w\n"           // 80: one cut
                                   "00:11:44\t" + seventy + tail + "\n"     // the rest is skipped
                                   "00:11:55\tNext line\n");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), seventy);
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x33)), seventy);
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x44)), seventy);
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x99)), "unknown");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x55)), "Next line");
    EXPECT_EQ(database.entries().size(), 4u);
}

TEST(LoadVendors, VeryLongLineAndNoFinalLineBreak)
{
    VendorDatabase database = load("00:11:22\t" + std::string(100000, 'x') + "\n00:11:33\tLast");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), std::string(70, 'x'));
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x33)), "Last");
}

TEST(LoadVendors, NulByteEndsTheLinesText)
{
    static const char contents[] = "00:11:22\tBefore\0After\n\0\t00:11:33\tHidden\n00:11:44\tNext\n";
    VendorDatabase database = load(std::string(contents, sizeof contents - 1));
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x22)), "Before");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x33)), "unknown");
    EXPECT_EQ(lookup(database, mac(0x00, 0x11, 0x44)), "Next");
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

TEST(LoadVendors, EmptyFileGivesAnEmptyDatabase)
{
    VendorDatabase database = load("");
    EXPECT_TRUE(database.entries().empty());
    EXPECT_EQ(lookup(database, mac(0, 0, 0)), "unknown");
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
    many += "00:11:22\tLater\n";
    ManufFile file(many);
    EXPECT_TRUE(database.load_vendors(file.path()));
    EXPECT_EQ(database.entries().size(), 5002u);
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
        const char *format = (i % 7 == 0) ? "%02X:%02X:%02X\tUpper %d\n" : "%02x:%02x:%02x\tVendor %d\n";
        std::snprintf(line, sizeof line, format, oui >> 16, oui >> 8 & 0xff, oui & 0xff, i);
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

}  // namespace
