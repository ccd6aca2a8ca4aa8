// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the decoder with whole received frames: the input is what one recv
// placed in the receive buffer (cut to its 4000 bytes), held in a buffer of
// exactly that size so that any read past the bytes received is a finding.
// Frames that fail the header check are dumped, the others decoded, and the
// decoder's promises checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > FRAME_BUFFER_SIZE)
        size = FRAME_BUFFER_SIZE;
    std::vector<uint8_t> frame(data, data + size);
    if (check_capture_header(frame.data(), ssize_t(size)) != 0) {
        if (size >= MIN_FRAME_SIZE && std::memcmp(data, "\x80\x21\x10\x01\x00\x00\x00\x40", 8) == 0)
            std::abort();  // a valid header of 80 bytes or more was refused
        dump_frame("  Frame Contents:", frame.data(), ssize_t(size));
        return 0;
    }
    if (size < MIN_FRAME_SIZE)
        std::abort();

    char ssid_text[SSID_TEXT_SIZE];
    std::memset(ssid_text, 0x5a, sizeof ssid_text);
    DecodedFrame decoded = decode_frame(frame.data(), size, ssid_text);

    if (decoded.strength < 1 || decoded.strength > 100)
        std::abort();
    if (decoded.address != frame.data() + FRAME_ADDRESS_2 || decoded.ssid != ssid_text)
        std::abort();
    std::size_t length = std::strlen(ssid_text);  // stops inside ssid_text, or the sanitizer sees it
    if (std::strcmp(ssid_text, "(none)") != 0) {
        // Only the bytes received, each shown as printable ASCII.
        if (data[FRAME_FLAGS] != 0 || size <= FRAME_SSID || length > size - FRAME_SSID ||
            length != (data[FRAME_SSID_LENGTH] < size - FRAME_SSID ? data[FRAME_SSID_LENGTH] : size - FRAME_SSID))
            std::abort();
        for (std::size_t i = 0; i < length; ++i) {
            uint8_t byte = data[FRAME_SSID + i];
            char shown = (byte >= 0x20 && byte <= 0x7e) ? char(byte) : '.';
            if (ssid_text[i] != shown)
                std::abort();
        }
    }
    return 0;
}
