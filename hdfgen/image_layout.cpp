// SPDX-License-Identifier: GPL-2.0-or-later
#include "image_layout.h"

#include <cstring>
#include <initializer_list>
#include <limits>
#include <sys/types.h>

namespace {

// Without it a 32-bit build refuses every image of 2 GiB or more as too
// large for a file.
static_assert(sizeof(off_t) == 8, "images need 64-bit file offsets (_FILE_OFFSET_BITS=64)");

// Word n of the IDENTIFY block starts at 22 + 2 * n, so word 6 is at byte 34.
constexpr std::size_t IDENTIFY_OFFSET = 22;
constexpr uint8_t FLAG_COMPACT = 0x01;  // the format's halved-sector mode

// Stores the low byte first whatever the host's byte order: 534 (0x0216) becomes 16 02.
void put_le16(uint8_t *at, uint16_t value)
{
    at[0] = uint8_t(value & 0xff);
    at[1] = uint8_t(value >> 8);
}

void put_identify_word(uint8_t *header, int word, long value)
{
    put_le16(header + IDENTIFY_OFFSET + 2 * word, uint16_t(value));  // low 16 bits
}

}  // namespace

std::size_t header_size(int revision)
{
    // 534 is 22 + 512, room for all 256 IDENTIFY words; 128 ends the block after 53, still past
    // word 6, the last one filled.
    return revision == 0 ? 128 : 534;
}

void fill_header(uint8_t *header, const HdfSettings &settings)
{
    std::memcpy(header, "RS-IDE", 6);
    header[6] = 0x1a;
    header[7] = settings.revision == 0 ? 0x10 : 0x11;
    header[8] = settings.compact ? FLAG_COMPACT : 0;
    put_le16(header + 9, uint16_t(header_size(settings.revision)));
    put_identify_word(header, 1, settings.cylinders);
    put_identify_word(header, 3, settings.heads);
    put_identify_word(header, 6, settings.sectors);
}

bool data_area_size(const HdfSettings &settings, uint64_t &size)
{
    if (settings.cylinders < 0 || settings.heads < 0 || settings.sectors < 0)
        return false;
    // Tested before multiplying, since two huge factors could overflow before a later zero is
    // reached.
    if (settings.cylinders == 0 || settings.heads == 0 || settings.sectors == 0) {
        size = 0;  // header only, however large the other values
        return true;
    }
    uint64_t bytes = settings.compact ? 256 : 512;
    // For example 512 x 1024 x 16 x 63 gives 528482304 bytes; a product past 64 bits is refused
    // instead of wrapping.
    for (long factor : {settings.cylinders, settings.heads, settings.sectors})
        if (__builtin_mul_overflow(bytes, uint64_t(factor), &bytes))
            return false;
    constexpr uint64_t LARGEST_FILE = uint64_t(std::numeric_limits<off_t>::max());
    // The header is subtracted from the limit because adding it to `bytes` could wrap. On refusal
    // `size` keeps its old value.
    if (bytes > LARGEST_FILE - header_size(settings.revision))
        return false;
    size = bytes;
    return true;
}
