// SPDX-License-Identifier: GPL-2.0-or-later
// The node table in text mode: records, the ten-sample mean and the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <string>

#include "node_table.h"
#include "testing/temp_folder.h"

namespace {

using Mac = std::array<std::uint8_t, 6>;

// Runs each test on a fresh table that knows two vendor prefixes, with window_mode turned off so
// that observe() prints the whole listing to standard output. The observe() helper captures that
// text for one frame, and record() looks the node up again by address, so a test can compare what
// was printed with what was stored.
class NodeTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.made());
        std::string manuf = folder.path() + "/manuf";
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the table is given its path.
        std::ofstream(manuf) << "# test\n00:0a:1b\tAcme Radio\n00:0a:1c\tOther Corp\n";
        table = std::make_unique<NodeTable>(manuf.c_str());
        table->window_mode = false;
    }
    // Observes one frame and returns the listing it printed.
    std::string observe(const Mac &mac, const char *ssid, int strength)
    {
        ::testing::internal::CaptureStdout();
        table->observe(mac.data(), ssid, strength);
        return ::testing::internal::GetCapturedStdout();
    }
    // For an address not in the table the expectation fails and node 0 stands in, since a function
    // that returns a value cannot use ASSERT. On an empty table at() then throws.
    const NodeRecord &record(const Mac &mac)
    {
        int i = table->find_node(mac.data());
        EXPECT_GE(i, 0);
        return *table->nodes.at(std::size_t(i < 0 ? 0 : i));
    }

    TempFolder folder{"node_table_test.XXXXXX"};
    std::unique_ptr<NodeTable> table;
};

const Mac A = {0x00, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e};
// Differs from A in the last byte alone: same vendor, another node.
const Mac A_NEIGHBOUR = {0x00, 0x0a, 0x1b, 0x2c, 0x3d, 0x4f};
const Mac B = {0x00, 0x0a, 0x1c, 0x00, 0x00, 0x01};
const Mac UNKNOWN = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

TEST_F(NodeTableTest, TheFirstFrameMakesARecordAndTheListing)
{
    EXPECT_EQ(table->find_node(A.data()), -1);
    std::string listing = observe(A, "Home Net", 40);
    // Address bytes are printed in hex without leading zeros: 0x00 as 0, 0x0a as a.
    EXPECT_EQ(listing, "-----------------------------------\n"
                       "MAC Address: 0:a:1b:2c:3d:4e\tSSID: Home Net\tVendor: Acme Radio\n"
                       "\tStrength: 40%\n");
    const NodeRecord &node = record(A);
    EXPECT_EQ(node.packet_count, 1);
    EXPECT_EQ(average_strength(node), 40);
    EXPECT_STREQ(node.vendor, "Acme Radio");
}

TEST_F(NodeTableTest, TheMeanIsOfTheLastTenFrames)
{
    for (int strength = 1; strength <= 11; ++strength)
        observe(A, "x", strength);
    const NodeRecord &node = record(A);
    EXPECT_EQ(node.packet_count, 11);
    EXPECT_EQ(node.samples.size(), SAMPLE_WINDOW);
    // The eleventh sample pushed out the first, leaving 2 to 11.
    EXPECT_EQ(node.samples.front(), 2);
    EXPECT_EQ(average_strength(node), 6);  // 65 / 10, truncated
}

TEST(NodeRecord, TheCountStaysAtItsLargestValue)
{
    // Billions of frames from one busy node over days of capture: the
    // count must not wrap to a negative number.
    NodeRecord node;
    node.packet_count = INT32_MAX - 1;
    // The first sample reaches the largest value; the other two must leave it there.
    for (int i = 0; i < 3; ++i)
        add_sample(node, 50);
    EXPECT_EQ(node.packet_count, INT32_MAX);
    EXPECT_EQ(average_strength(node), 50);
}

TEST_F(NodeTableTest, TheFirstSsidStaysAndNeighboursAreApart)
{
    observe(B, "(none)", 10);
    observe(B, "Office", 20);
    observe(A, "Home", 30);
    // B's mean is (10 + 20) / 2 = 15, and B is listed first because it was seen first.
    std::string listing = observe(A_NEIGHBOUR, "Next", 50);
    EXPECT_EQ(record(B).ssid, "(none)");
    EXPECT_EQ(table->nodes.size(), 3u);
    EXPECT_EQ(listing, "-----------------------------------\n"
                       "MAC Address: 0:a:1c:0:0:1\tSSID: (none)\tVendor: Other Corp\n\tStrength: 15%\n"
                       "MAC Address: 0:a:1b:2c:3d:4e\tSSID: Home\tVendor: Acme Radio\n\tStrength: 30%\n"
                       "MAC Address: 0:a:1b:2c:3d:4f\tSSID: Next\tVendor: Acme Radio\n\tStrength: 50%\n");
    observe(UNKNOWN, "x", 1);
    EXPECT_STREQ(record(UNKNOWN).vendor, "unknown");
}

TEST_F(NodeTableTest, ManyNodesAreFoundByAddress)
{
    constexpr int NODES = 300;
    ::testing::internal::CaptureStdout();
    // The second round must find each node rather than add it, so the table stays at 300 nodes
    // with two packets each.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < NODES; ++i) {
            // 300 nodes need two address bytes: the last, 299, is 0x012b and is printed as 1:2b.
            Mac mac = {0x02, 0, 0, 0, std::uint8_t(i >> 8), std::uint8_t(i)};
            table->observe(mac.data(), "n", 1 + i % 100);
        }
    std::string listings = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(table->nodes.size(), std::size_t(NODES));
    for (int i = 0; i < NODES; ++i) {
        Mac mac = {0x02, 0, 0, 0, std::uint8_t(i >> 8), std::uint8_t(i)};
        ASSERT_EQ(table->find_node(mac.data()), i);
        EXPECT_EQ(table->nodes[std::size_t(i)]->packet_count, 2);
    }
    // The last listing names every node once, in order of first appearance.
    std::string last = listings.substr(listings.rfind("-----------------------------------\n"));
    // One separator line and two lines a node: 601.
    EXPECT_EQ(std::size_t(std::count(last.begin(), last.end(), '\n')), 1 + 2 * std::size_t(NODES));
    EXPECT_NE(last.find("MAC Address: 2:0:0:0:1:2b\t"), std::string::npos);
}

}  // namespace
