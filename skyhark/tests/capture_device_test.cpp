// SPDX-License-Identifier: GPL-2.0-or-later
// The capture device without a socket: the monitor-mode command line, and
// what one received frame (or a failed read) becomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "capture_device.h"
#include "frame_builder.h"
#include "node_table.h"
#include "testing/temp_folder.h"

namespace {

TEST(CaptureDevice, TheMonitorModeCommandLineIsFixed)
{
    char command[COMMAND_LINE_SIZE];
    monitor_mode_command(MONITOR_CHANNEL, command);
    const std::string expected = "wlanctl-ng wlan0 lnxreq_wlansniff enable=true channel=6 wlanheader=true; "
                                 "ifconfig wlan0 up  > /dev/null 2>&1";
    EXPECT_EQ(command, expected);
    EXPECT_EQ(std::strlen(command), 108u);
}

class ReceivedFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.made());
        std::string manuf = folder.path() + "/manuf";
        std::ofstream(manuf) << "00:0a:1b\tAcme Radio\n";
        table = std::make_unique<NodeTable>(manuf.c_str());
        table->window_mode = false;
        device.nodes = table.get();
    }
    // What handling n received bytes printed.
    std::string handle(const std::vector<uint8_t> &bytes, long n)
    {
        if (!bytes.empty())
            std::memcpy(device.frame_buffer, bytes.data(), std::min(bytes.size(), sizeof device.frame_buffer));
        ::testing::internal::CaptureStdout();
        device.handle_frame(n);
        return ::testing::internal::GetCapturedStdout();
    }

    TempFolder folder{"capture_device_test.XXXXXX"};
    std::unique_ptr<NodeTable> table;
    CaptureDevice device;
};

TEST_F(ReceivedFrame, AFrameWithTheHeaderIsObserved)
{
    std::vector<uint8_t> frame = FrameBuilder().with_ssid("Home Net").bytes();
    EXPECT_EQ(handle(frame, long(frame.size())),
              "-----------------------------------\n"
              "MAC Address: 0:a:1b:2c:3d:4e\tSSID: Home Net\tVendor: Acme Radio\n\tStrength: 39%\n");
    EXPECT_STREQ(device.ssid_text, "Home Net");
}

TEST_F(ReceivedFrame, OthersAreDroppedWithADump)
{
    std::vector<uint8_t> ethernet(20, 0x41);
    EXPECT_EQ(handle(ethernet, 20), "Warning: Dropped a frame.\n  Frame Contents:\n"
                                    "41 41 41 41 41 41 41 41  41 41 41 41 41 41 41 41   AAAAAAAA AAAAAAAA\n"
                                    "41 41 41 41 " + std::string(12 * 3 + 1, ' ') + "  AAAA \n\n");
    EXPECT_TRUE(table->nodes.empty());
}

TEST_F(ReceivedFrame, AFailedReadSaysSoOnOneLine)
{
    EXPECT_EQ(handle({}, -1), "Warning: Could not read from device.Sleeping for retry!\n");
}

}  // namespace
