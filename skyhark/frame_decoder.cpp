// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame_decoder.h"

#include <cstdio>
#include <cstring>

#include "hex_digits.h"
#include "signal_strength.h"

namespace {

constexpr uint8_t HEADER_VERSION[4] = {0x80, 0x21, 0x10, 0x01};
constexpr uint32_t HEADER_LENGTH = 64;
constexpr std::size_t FRAME_HEADER_LENGTH = 4;
constexpr char NO_SSID[] = "(none)";

uint32_t load_big_endian(const uint8_t *bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// Turns the big-endian field at `bytes` into host order where it lies and
// returns it as the signed value the header means.
int32_t convert_to_host(uint8_t *bytes)
{
    uint32_t value = load_big_endian(bytes);
    std::memcpy(bytes, &value, sizeof value);
    return int32_t(value);
}

// Printable ASCII whatever the locale, so no text made here holds a byte
// that is not valid UTF-8 on its own. It is what isprint accepts in the C
// locale and in glibc's UTF-8 locales; only single-byte locales such as
// Latin-1 would let more through.
inline bool printable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7e;
}

}  // namespace

int check_capture_header(const uint8_t *frame, ssize_t n)
{
    // The length first, so that a short frame's bytes past n are not looked
    // at; the outcome is the same as checking it last.
    if (n < ssize_t(MIN_FRAME_SIZE))
        return -1;
    if (std::memcmp(frame, HEADER_VERSION, sizeof HEADER_VERSION) != 0)
        return -1;
    if (load_big_endian(frame + FRAME_HEADER_LENGTH) != HEADER_LENGTH)
        return -1;
    return 0;
}

const char *read_ssid(char (&ssid_text)[SSID_TEXT_SIZE], const uint8_t *frame, std::size_t n)
{
    std::size_t length = 0;
    if (frame[FRAME_FLAGS] == 0 && n > FRAME_SSID_LENGTH) {
        length = frame[FRAME_SSID_LENGTH];
        // Only the bytes received belong to this frame; the buffer past them
        // still holds an earlier one.
        std::size_t received = n > FRAME_SSID ? n - FRAME_SSID : 0;
        if (length > received)
            length = received;
    }
    if (length == 0) {
        std::memcpy(ssid_text, NO_SSID, sizeof NO_SSID);
        return ssid_text;
    }
    const uint8_t *ssid = frame + FRAME_SSID;
    for (std::size_t i = 0; i < length; ++i)
        ssid_text[i] = printable(ssid[i]) ? char(ssid[i]) : '.';
    ssid_text[length] = '\0';
    return ssid_text;
}

DecodedFrame decode_frame(uint8_t *frame, std::size_t n, char (&ssid_text)[SSID_TEXT_SIZE])
{
    int32_t type = convert_to_host(frame + FRAME_SIGNAL_TYPE);
    int32_t signal = convert_to_host(frame + FRAME_SIGNAL);
    convert_to_host(frame + FRAME_NOISE);  // not used, but host order like the others
    DecodedFrame decoded;
    decoded.address = frame + FRAME_ADDRESS_2;
    decoded.ssid = read_ssid(ssid_text, frame, n);
    decoded.strength = normalise_signal(type, signal);
    return decoded;
}

void dump_frame(const char *title, const uint8_t *data, ssize_t n)
{
    std::printf("%s\n", title);
    // 16 x 3 hex, 1 gap, 2 blanks, 16 text, 1 gap, the line break.
    char line[16 * 3 + 1 + 2 + 16 + 1 + 1];
    for (ssize_t i = 0; i < n; i += 16) {
        std::size_t length = 0;
        for (ssize_t j = 0; j < 16; ++j) {
            if (j == 8)
                line[length++] = ' ';
            if (i + j < n) {
                line[length++] = HEX_DIGITS[data[i + j] >> 4];
                line[length++] = HEX_DIGITS[data[i + j] & 0x0f];
            } else {
                line[length++] = ' ';
                line[length++] = ' ';
            }
            line[length++] = ' ';
        }
        line[length++] = ' ';
        line[length++] = ' ';
        for (ssize_t j = 0; j < 16; ++j) {
            if (j == 8)
                line[length++] = ' ';
            if (i + j < n)
                line[length++] = printable(data[i + j]) ? char(data[i + j]) : '.';
        }
        line[length++] = '\n';
        std::fwrite(line, 1, length, stdout);
    }
}
