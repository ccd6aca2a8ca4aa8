// SPDX-License-Identifier: GPL-2.0-or-later
// The capture-header check, the SSID and address of decoded frames, their
// strength with its warnings, and the dump of dropped frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "decoding_allocations.h"
#include "frame_builder.h"
#include "frame_decoder.h"

namespace {

struct FrameCase {
    const char *name;
    FrameBuilder frame;
    long received;           // bytes received; -1: the whole frame
    int check;               // what check_capture_header gives
    std::string ssid;        // the rest only when check is 0
    int strength;
    std::string output;      // printed while decoding
};

FrameBuilder beacon() { return FrameBuilder{}; }

FrameBuilder probe_response(std::string ssid)
{
    FrameBuilder frame;
    frame.frame_control = 0x50;
    frame.ssid = std::move(ssid);
    return frame;
}

// A data frame: what follows the 802.11 header is payload, not an element.
FrameBuilder data_frame(uint8_t flags)
{
    FrameBuilder frame;
    frame.frame_control = 0x08;
    frame.flags = flags;
    frame.element_id = 0xaa;
    frame.ssid = "payload";
    return frame;
}

FrameBuilder with(FrameBuilder frame, void (*change)(FrameBuilder &))
{
    change(frame);
    return frame;
}

const std::string NO_CARD_WARNING = "Warning: Your wireless ethernet card does not report signal strengths!\n";

std::vector<FrameCase> frame_cases()
{
    std::string all_bytes;
    for (int i = 0; i < 255; ++i)
        all_bytes += char('!' + i % 94);
    return {
        {"beacon", beacon(), -1, 0, "skyhark", 39, ""},
        {"probe response", probe_response("Cafe Net 5"), -1, 0, "Cafe Net 5", 39, ""},
        {"data frame to the distribution system", data_frame(0x01), -1, 0, "(none)", 39, ""},
        {"data frame from the distribution system", data_frame(0x02), -1, 0, "(none)", 39, ""},
        {"data frame with both flags", data_frame(0x03), -1, 0, "(none)", 39, ""},
        {"protected frame", data_frame(0x40), -1, 0, "(none)", 39, ""},
        // A zero flags byte is read as an SSID whatever the frame type.
        {"data frame without flags", data_frame(0x00), -1, 0, "payload", 39, ""},
        {"zero-length SSID", beacon().with_ssid(""), -1, 0, "(none)", 39, ""},
        {"255-byte SSID", beacon().with_ssid(all_bytes), -1, 0, all_bytes, 39, ""},
        {"bell in the SSID", beacon().with_ssid("ab\acd"), -1, 0, "ab.cd", 39, ""},
        {"control and high bytes", beacon().with_ssid(std::string("\x00\x1f \x7e\x7f\x80\xff\t", 8)), -1, 0,
         ".. ~....", 39, ""},
        {"UTF-8 in the SSID", beacon().with_ssid("caf\xc3\xa9"), -1, 0, "caf..", 39, ""},
        {"hidden SSID of NUL bytes", beacon().with_ssid(std::string(4, '\0')), -1, 0, "....", 39, ""},

        {"type 0", beacon().type(0).with_signal(77), -1, 0, "skyhark", 1, NO_CARD_WARNING},
        {"type 1 signal 400", beacon().type(1).with_signal(400), -1, 0, "skyhark", 40, ""},
        {"type 1 signal 391", beacon().type(1).with_signal(391), -1, 0, "skyhark", 39, ""},
        {"type 1 signal 1000", beacon().type(1).with_signal(1000), -1, 0, "skyhark", 100, ""},
        {"type 1 signal 0", beacon().type(1).with_signal(0), -1, 0, "skyhark", 1, ""},
        {"type 2 -50 dBm", beacon().type(2).with_signal(-50), -1, 0, "skyhark", 100, ""},
        {"type 2 -20 dBm", beacon().type(2).with_signal(-20), -1, 0, "skyhark", 100, ""},
        {"type 2 -75 dBm", beacon().type(2).with_signal(-75), -1, 0, "skyhark", 50, ""},
        {"type 2 -90 dBm", beacon().type(2).with_signal(-90), -1, 0, "skyhark", 20, ""},
        {"type 2 -100 dBm", beacon().type(2).with_signal(-100), -1, 0, "skyhark", 1, ""},
        {"type 3 signal 20", beacon().type(3).with_signal(20), -1, 0, "skyhark", 19, ""},
        {"type 3 signal 100", beacon().type(3).with_signal(100), -1, 0, "skyhark", 99, ""},
        {"type 3 signal 255", beacon().type(3).with_signal(255), -1, 0, "skyhark", 100, ""},
        {"type 4", beacon().type(4), -1, 0, "skyhark", 1, "Warning: unrecognized signal type value: 4\n"},
        {"type -1", beacon().type(-1), -1, 0, "skyhark", 1, "Warning: unrecognized signal type value: -1\n"},
        {"type 0x80000000", beacon().type(INT32_MIN), -1, 0, "skyhark", 1,
         "Warning: unrecognized signal type value: -2147483648\n"},

        {"80-byte frame", beacon(), 80, 0, "(none)", 39, ""},
        {"79-byte frame", beacon(), 79, -1, "", 0, ""},
        {"nothing received", beacon(), 0, -1, "", 0, ""},
        {"version bytes little-endian", with(beacon(), [](FrameBuilder &f) { f.version = 0x01102180; }), -1, -1, "", 0, ""},
        {"version 2 header", with(beacon(), [](FrameBuilder &f) { f.version = 0x80211002; }), -1, -1, "", 0, ""},
        {"little-endian length field", with(beacon(), [](FrameBuilder &f) { f.header_length = 0x40000000; }), -1,
         -1, "", 0, ""},
        {"length field 65", with(beacon(), [](FrameBuilder &f) { f.header_length = 65; }), -1, -1, "", 0, ""},
        {"Ethernet frame", with(beacon(), [](FrameBuilder &f) { f.version = 0xffffffff; }), -1, -1, "", 0, ""},

        // Received shorter than the SSID it names: only the bytes received.
        {"length byte not received", beacon().with_ssid("neighbour"), 101, 0, "(none)", 39, ""},
        {"no SSID byte received", beacon().with_ssid("neighbour"), 102, 0, "(none)", 39, ""},
        {"SSID cut short", beacon().with_ssid("neighbour"), 106, 0, "neig", 39, ""},
        {"length beyond the frame", with(beacon(), [](FrameBuilder &f) { f.ssid_length = 255; }), -1, 0, "skyhark",
         39, ""},
    };
}

class DecodeFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DecodeFrame, GivesAddressSsidStrengthAndWarnings)
{
    const FrameCase &c = GetParam();
    std::vector<uint8_t> bytes = c.frame.bytes();
    if (c.received >= 0)
        bytes.resize(std::size_t(c.received));
    // Exactly the bytes received, so that a read past them is a sanitizer
    // finding.
    std::vector<uint8_t> frame(bytes);
    ASSERT_EQ(check_capture_header(frame.data(), ssize_t(frame.size())), c.check);
    if (c.check != 0)
        return;

    char ssid_text[SSID_TEXT_SIZE];
    std::memset(ssid_text, 'X', sizeof ssid_text);
    ::testing::internal::CaptureStdout();
    DecodedFrame decoded = decode_frame(frame.data(), frame.size(), ssid_text);
    std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(decoded.address, frame.data() + 74);
    EXPECT_EQ(std::vector<uint8_t>(decoded.address, decoded.address + 6),
              std::vector<uint8_t>(c.frame.address_2, c.frame.address_2 + 6));
    EXPECT_EQ(decoded.ssid, ssid_text);
    EXPECT_EQ(std::string(decoded.ssid), c.ssid);
    EXPECT_EQ(decoded.strength, c.strength);
    EXPECT_EQ(output, c.output);

    // In place: the three fields now hold host-order values.
    int32_t type, signal, noise;
    std::memcpy(&type, frame.data() + 44, 4);
    std::memcpy(&signal, frame.data() + 48, 4);
    std::memcpy(&noise, frame.data() + 52, 4);
    EXPECT_EQ(type, c.frame.signal_type);
    EXPECT_EQ(signal, c.frame.signal);
    EXPECT_EQ(noise, c.frame.noise);
}

std::string case_name(const ::testing::TestParamInfo<FrameCase> &info)
{
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Frames, DecodeFrame, ::testing::ValuesIn(frame_cases()), case_name);

TEST(DecodeFrame, WarnsOncePerFrameWithoutSignal)
{
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> frame = beacon().type(0).bytes();
        char ssid_text[SSID_TEXT_SIZE];
        ASSERT_EQ(check_capture_header(frame.data(), ssize_t(frame.size())), 0);
        EXPECT_EQ(decode_frame(frame.data(), frame.size(), ssid_text).strength, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), NO_CARD_WARNING + NO_CARD_WARNING + NO_CARD_WARNING);
}

// The receive buffer is reused: a short frame must not show the SSID bytes
// an earlier, longer frame left behind it.
TEST(DecodeFrame, ShortFrameTakesNothingFromAnEarlierFrame)
{
    std::vector<uint8_t> buffer(FRAME_BUFFER_SIZE, 0);
    char ssid_text[SSID_TEXT_SIZE];

    std::vector<uint8_t> first = beacon().with_ssid("EarlierNetworkName").bytes();
    std::copy(first.begin(), first.end(), buffer.begin());
    ASSERT_STREQ(decode_frame(buffer.data(), first.size(), ssid_text).ssid, "EarlierNetworkName");

    struct {
        std::size_t received;
        const char *ssid;
    } shorter[] = {{101, "(none)"}, {102, "(none)"}, {105, "Sho"}, {108, "Shorte"}};
    for (const auto &c : shorter) {
        std::vector<uint8_t> second = beacon().with_ssid("ShorterOne").bytes();
        second.resize(c.received);
        std::copy(second.begin(), second.end(), buffer.begin());
        ASSERT_EQ(check_capture_header(buffer.data(), ssize_t(c.received)), 0);
        EXPECT_STREQ(decode_frame(buffer.data(), c.received, ssid_text).ssid, c.ssid) << c.received;
    }
}

TEST(DecodeFrame, AllocatesNothing)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t type : {1, 2, 3})
        frames.push_back(beacon().type(type).with_ssid(std::string(200, 's')).bytes());
    frames.push_back(data_frame(0x01).bytes());
    char ssid_text[SSID_TEXT_SIZE];
    std::size_t before = allocation_count;
    int sum = 0;
    for (auto &frame : frames) {
        if (check_capture_header(frame.data(), ssize_t(frame.size())) == 0)
            sum += decode_frame(frame.data(), frame.size(), ssid_text).strength;
    }
    EXPECT_EQ(allocation_count, before);
    EXPECT_GT(sum, 0);
}

TEST(CheckCaptureHeader, NegativeCountFails)
{
    std::vector<uint8_t> frame = beacon().bytes();
    EXPECT_EQ(check_capture_header(frame.data(), -1), -1);
}

TEST(CheckCaptureHeader, WholeReceiveBufferPasses)
{
    FrameBuilder builder;
    builder.ssid = std::string(255, 'w');
    std::vector<uint8_t> frame = builder.bytes();
    frame.resize(FRAME_BUFFER_SIZE, 0xee);
    char ssid_text[SSID_TEXT_SIZE];
    ASSERT_EQ(check_capture_header(frame.data(), ssize_t(frame.size())), 0);
    EXPECT_EQ(std::string(decode_frame(frame.data(), frame.size(), ssid_text).ssid), std::string(255, 'w'));
}

std::vector<std::string> dump_lines(const char *title, const std::vector<uint8_t> &data, ssize_t n)
{
    ::testing::internal::CaptureStdout();
    dump_frame(title, data.data(), n);
    std::istringstream output(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);)
        lines.push_back(line);
    return lines;
}

const std::vector<uint8_t> DUMP_DATA = [] {
    std::vector<uint8_t> data;
    for (char c = 'A'; c <= 'S'; ++c)
        data.push_back(uint8_t(c));
    data.push_back(0x07);
    data.push_back(0x80);
    for (char c = 'a'; c <= 'k'; ++c)
        data.push_back(uint8_t(c));
    data.push_back(0x00);
    data.push_back(0xff);
    return data;  // 34 bytes
}();

TEST(DumpFrame, TwentyBytes)
{
    std::vector<std::string> lines = dump_lines("  Frame Contents:", DUMP_DATA, 20);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  Frame Contents:");
    EXPECT_EQ(lines[1], "41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50   ABCDEFGH IJKLMNOP");
    // Four bytes, blanks for the other twelve with the gap, then four
    // characters and the gap blank.
    EXPECT_EQ(lines[2], "51 52 53 07" + std::string(1 + 4 * 3 + 1 + 8 * 3 + 2, ' ') + "QRS. ");
}

TEST(DumpFrame, SixteenBytesMakeOneLine)
{
    std::vector<std::string> lines = dump_lines("t", DUMP_DATA, 16);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50   ABCDEFGH IJKLMNOP");
}

TEST(DumpFrame, EightAndNineBytes)
{
    std::vector<std::string> eight = dump_lines("t", DUMP_DATA, 8);
    ASSERT_EQ(eight.size(), 2u);
    EXPECT_EQ(eight[1], "41 42 43 44 45 46 47 48" + std::string(1 + 1 + 8 * 3 + 2, ' ') + "ABCDEFGH ");
    std::vector<std::string> nine = dump_lines("t", DUMP_DATA, 9);
    ASSERT_EQ(nine.size(), 2u);
    EXPECT_EQ(nine[1], "41 42 43 44 45 46 47 48  49" + std::string(1 + 7 * 3 + 2, ' ') + "ABCDEFGH I");
}

TEST(DumpFrame, ThreeLinesWithUnprintableBytes)
{
    std::vector<std::string> lines = dump_lines("t", DUMP_DATA, 34);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "51 52 53 07 80 61 62 63  64 65 66 67 68 69 6a 6b   QRS..abc defghijk");
    EXPECT_EQ(lines[3], "00 ff" + std::string(1 + 6 * 3 + 1 + 8 * 3 + 2, ' ') + ".. ");
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(48, 3), "   ") << "line " << i;
}

TEST(DumpFrame, NothingButTheTitleForNoBytes)
{
    EXPECT_EQ(dump_lines("  Frame Contents:", DUMP_DATA, 0), std::vector<std::string>{"  Frame Contents:"});
    EXPECT_EQ(dump_lines("  Frame Contents:", DUMP_DATA, -1), std::vector<std::string>{"  Frame Contents:"});
}

}  // namespace
