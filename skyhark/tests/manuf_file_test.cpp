// SPDX-License-Identifier: GPL-2.0-or-later
// The manufacturer file made from the IEEE registry: its form, and a few
// well-known prefixes resolving to their registry names. Reads the file
// named by SKYHARK_TEST_MANUF (the generated one in the build tree), or the
// installed one where the program looks for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "vendor_database.h"

namespace {

// Checks the manufacturer file from two sides: as VendorDatabase sees it, and as raw bytes held to
// a fixed line layout. Both tests take the path from one helper, which uses the environment
// variable when it is set and not empty, and installed_manuf_path() otherwise. The first test
// compares the indexed lookup with the linear one for known names, then feeds every loaded prefix
// back through the index. The second reads the lines itself, without the loader, so text that the
// loader would pass over still counts. Both demand more than 30000 items, so an empty or cut-off
// file cannot pass by leaving the loops nothing to check.
const char *manuf_path()
{
    const char *path = std::getenv("SKYHARK_TEST_MANUF");
    return path && *path ? path : installed_manuf_path();
}

// A file that cannot be opened gives no lines; the caller's size check then fails.
std::vector<std::string> read_lines(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool valid_utf8(const std::string &text)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = text[i];
        // The count of bytes that must follow the lead byte, with 9 marking a byte that cannot
        // start a character. For example 0xc3 >> 5 is 6, so one byte follows.
        std::size_t more = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : 9;
        // Has to come before the loop below, which reads up to text[i + more].
        if (more == 9 || lead == 0xc0 || lead == 0xc1 || lead > 0xf4 || i + more >= text.size())
            return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2)
                return false;
        i += more + 1;
    }
    return true;
}

bool is_lower_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

TEST(ManufFile, WellKnownPrefixesGiveTheirRegistryNames)
{
    VendorDatabase database;
    ASSERT_TRUE(database.load_vendors(manuf_path())) << manuf_path();
    struct {
        uint8_t mac[6];
        const char *vendor;
    } known[] = {
        {{0x00, 0x00, 0x0c, 0x01, 0x02, 0x03}, "Cisco Systems, Inc"},
        {{0x00, 0x03, 0x93, 0x01, 0x02, 0x03}, "Apple, Inc."},
        {{0x00, 0x50, 0x56, 0xc0, 0x00, 0x08}, "VMware, Inc."},
        {{0x08, 0x00, 0x27, 0x12, 0x34, 0x56}, "PCS Systemtechnik GmbH"},
        {{0x00, 0x1b, 0x21, 0xaa, 0xbb, 0xcc}, "Intel Corporate"},
        {{0x00, 0xe0, 0x4c, 0x68, 0x00, 0x01}, "REALTEK SEMICONDUCTOR CORP."},
        {{0xb8, 0x27, 0xeb, 0x00, 0x00, 0x01}, "Raspberry Pi Foundation"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, "XEROX CORPORATION"},
        // Named three times in the registry: its first name.
        {{0x08, 0x00, 0x30, 0x00, 0x00, 0x01}, "NETWORK RESEARCH CORPORATION"},
    };
    for (const auto &k : known) {
        EXPECT_STREQ(database.lookup_vendor(k.mac), k.vendor);
        EXPECT_STREQ(database.lookup_vendor_linear(k.mac), k.vendor);
    }
    // Tens of thousands of prefixes, each found by the index as its own line.
    ASSERT_GT(database.entries().size(), 30000u);
    // The two digits of each byte start at offsets 0, 3 and 6, past the colons: "08:00:30" gives
    // 0x08, 0x00, 0x30.
    for (const VendorEntry &entry : database.entries()) {
        uint8_t mac[6] = {};
        mac[0] = uint8_t(std::strtoul(std::string(entry.prefix, 2).c_str(), nullptr, 16));
        mac[1] = uint8_t(std::strtoul(std::string(entry.prefix + 3, 2).c_str(), nullptr, 16));
        mac[2] = uint8_t(std::strtoul(std::string(entry.prefix + 6, 2).c_str(), nullptr, 16));
        // Compares pointers, not text: the lookup must return this very entry's string, so another
        // entry with an equal name would fail.
        ASSERT_EQ(database.lookup_vendor(mac), entry.vendor.c_str()) << entry.prefix;
    }
}

TEST(ManufFile, LinesHaveTheFormTheLoaderReads)
{
    std::vector<std::string> lines = read_lines(manuf_path());
    ASSERT_GT(lines.size(), 30000u);
    ASSERT_EQ(lines[0].rfind("# ", 0), 0u) << "a header comment first";
    bool names_source = false;
    std::string previous;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        ASSERT_LE(line.size(), 79u) << "line " << i + 1;
        ASSERT_TRUE(valid_utf8(line)) << "line " << i + 1;
        if (line[0] == '#') {
            names_source = names_source || line.find("ieee-data") != std::string::npos;
            continue;
        }
        // Eight prefix characters, a tab and at least one byte of name. This also guards the fixed
        // indexes used below.
        ASSERT_GT(line.size(), 9u) << "line " << i + 1;
        for (int k : {0, 1, 3, 4, 6, 7})
            ASSERT_TRUE(is_lower_hex(line[k])) << "line " << i + 1 << ": " << line;
        ASSERT_EQ(line[2], ':');
        ASSERT_EQ(line[5], ':');
        ASSERT_EQ(line[8], '\t');
        ASSERT_EQ(line.find('\t', 9), std::string::npos) << "line " << i + 1;
        ASSERT_NE(line[9], ' ');
        ASSERT_NE(line.back(), ' ');
        // Ordered by prefix, each prefix once.
        ASSERT_LT(previous, line.substr(0, 8)) << "line " << i + 1;
        previous = line.substr(0, 8);
    }
    EXPECT_TRUE(names_source) << "the header says where the file came from";
}

}  // namespace
