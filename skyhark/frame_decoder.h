// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding of the frames the capture socket receives: each starts with the
// AVS WLAN capture header (version 1, 64 bytes, big-endian fields) that the
// linux-wlan-ng driver puts before the 802.11 frame in monitor mode. Only a
// few fields are read: the signal type and signal, address 2 (the
// transmitter) and the first information element as the SSID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Bytes one recv may place in the receive buffer; a longer frame is cut.
constexpr std::size_t FRAME_BUFFER_SIZE = 4000;
// The SSID text: at most 255 characters and the terminating NUL.
constexpr std::size_t SSID_TEXT_SIZE = 256;
// A frame shorter than this cannot hold the header and address 2.
constexpr std::size_t MIN_FRAME_SIZE = 80;

// Offsets from the start of the received bytes.
constexpr std::size_t FRAME_SIGNAL_TYPE = 44;
constexpr std::size_t FRAME_SIGNAL = 48;
constexpr std::size_t FRAME_NOISE = 52;
constexpr std::size_t FRAME_FLAGS = 65;  // second byte of the 802.11 frame control
constexpr std::size_t FRAME_ADDRESS_2 = 74;
constexpr std::size_t FRAME_SSID_LENGTH = 101;
constexpr std::size_t FRAME_SSID = 102;

// 0 when the frame starts with the version 1 capture header (0x80211001),
// its length field is 64 and n, the number of bytes received, is at least
// 80; -1 otherwise (also for negative n). Reads no byte at or past n.
int check_capture_header(const uint8_t *frame, ssize_t n);

// One decoded frame. `address` points at the 6 bytes of address 2 inside the
// frame and `ssid` at the caller's SSID text; both stay valid until the next
// frame is received or decoded into the same buffers.
struct DecodedFrame {
    const uint8_t *address;
    const char *ssid;
    int strength;  // 1..100
};

// Decodes a frame that passed check_capture_header with n bytes, in place:
// the signal type, signal and noise fields become host order, the SSID goes
// into `ssid_text` (read_ssid) and the strength comes from
// normalise_signal, which may print a warning. Allocates nothing; reads no
// byte at or past n.
DecodedFrame decode_frame(uint8_t *frame, std::size_t n, char (&ssid_text)[SSID_TEXT_SIZE]);

// Writes the frame's SSID text into `ssid_text` and returns it: "(none)"
// when the flags byte (offset 65) is not 0 (a data frame to or from the
// distribution system and the like) or when the SSID element (length at
// 101, bytes from 102) holds no byte; otherwise the element's bytes, each
// byte outside printable ASCII (0x20 to 0x7E) shown as a full stop. A frame
// received shorter than the length it names gives the bytes it did bring;
// no byte at or past n is read. n must be at least 80.
const char *read_ssid(char (&ssid_text)[SSID_TEXT_SIZE], const uint8_t *frame, std::size_t n);

// Prints the title as a line, then the first n bytes as lines of 16: each
// byte as "%02x " with one more blank after the eighth, two blanks, and the
// bytes as text (printable ASCII as itself, others as a full stop), with a
// blank after the eighth. Prints only the title when n <= 0.
void dump_frame(const char *title, const uint8_t *data, ssize_t n);
