// SPDX-License-Identifier: GPL-2.0-or-later
// Builds received frames for the decoder's tests and benchmarks: the AVS
// capture header (version 1, 64 bytes, big-endian) and the start of an
// 802.11 frame with address 2 and one information element at offset 100.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FrameBuilder {
    uint32_t version = 0x80211001;
    uint32_t header_length = 64;
    int32_t signal_type = 3;
    int32_t signal = 40;
    int32_t noise = -95;
    uint8_t frame_control = 0x80;  // beacon
    uint8_t flags = 0;             // 0x01 to the distribution system, 0x02 from it
    uint8_t address_2[6] = {0x00, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e};
    uint8_t element_id = 0;        // the SSID element
    std::string ssid = "skyhark";  // its bytes; length byte = ssid.size() unless set
    int ssid_length = -1;          // the length byte, when it should differ

    FrameBuilder &type(int32_t value) { signal_type = value; return *this; }
    FrameBuilder &with_signal(int32_t value) { signal = value; return *this; }
    FrameBuilder &with_flags(uint8_t value) { flags = value; return *this; }
    FrameBuilder &with_ssid(std::string value) { ssid = std::move(value); return *this; }

    // The frame's bytes: the header, the 802.11 header up to address 4, the
    // fixed fields of a beacon and the SSID element.
    std::vector<uint8_t> bytes() const
    {
        // Sized once: growing it by insert draws a false -Warray-bounds from
        // g++ 12 at -O2.
        std::vector<uint8_t> frame(102 + ssid.size(), 0);
        put(frame, 0, version);
        put(frame, 4, header_length);
        put(frame, 24, 4);                     // PHY type
        put(frame, 28, 6);                     // channel
        put(frame, 32, 20);                    // data rate
        put(frame, 44, uint32_t(signal_type));
        put(frame, 48, uint32_t(signal));
        put(frame, 52, uint32_t(noise));
        frame[64] = frame_control;
        frame[65] = flags;
        for (int i = 0; i < 6; ++i) {
            frame[68 + i] = 0xff;              // address 1: broadcast
            frame[74 + i] = address_2[i];
            frame[80 + i] = address_2[i];      // address 3: the BSSID
        }
        frame[100] = element_id;
        frame[101] = uint8_t(ssid_length >= 0 ? ssid_length : int(ssid.size()));
        std::copy(ssid.begin(), ssid.end(), frame.begin() + 102);
        return frame;
    }

    static void put(std::vector<uint8_t> &frame, std::size_t offset, uint32_t value)
    {
        frame[offset] = uint8_t(value >> 24);
        frame[offset + 1] = uint8_t(value >> 16);
        frame[offset + 2] = uint8_t(value >> 8);
        frame[offset + 3] = uint8_t(value);
    }
};
