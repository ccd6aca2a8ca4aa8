// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the manufacturer file loader: the input is the file's contents.
// It is loaded from a file and from memory (the two must agree), every
// entry must obey the line rules, and the index must give what the linear
// scan gives, for the entries' own prefixes and for addresses taken from
// the input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <glib.h>

#include "vendor_database.h"

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

void check_lookup(const VendorDatabase &database, const uint8_t *mac)
{
    if (database.lookup_vendor(mac) != database.lookup_vendor_linear(mac))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    VendorDatabase database;
    database.parse_vendors(text, size);

    static int file = memfd_create("manuf", 0);
    if (file >= 0 && ftruncate(file, 0) == 0 && pwrite(file, data, size, 0) == ssize_t(size)) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
        VendorDatabase loaded;
        if (!loaded.load_vendors(path) || loaded.entries().size() != database.entries().size())
            std::abort();
        for (std::size_t i = 0; i < loaded.entries().size(); ++i)
            if (std::memcmp(loaded.entries()[i].prefix, database.entries()[i].prefix, 32) != 0 ||
                loaded.entries()[i].vendor != database.entries()[i].vendor)
                std::abort();
    }

    std::size_t checked = 0;
    for (const VendorEntry &entry : database.entries()) {
        // Zero-filled past 8 bytes; a valid UTF-8 text from at most 79 - 2
        // bytes of the line, without tabs or NUL, never empty. Each byte
        // that is not UTF-8 becomes a three-byte U+FFFD, so the text may
        // hold up to three times the bytes it came from.
        for (std::size_t i = 8; i < sizeof entry.prefix; ++i)
            if (entry.prefix[i] != 0)
                std::abort();
        if (entry.prefix[0] == 0 || entry.prefix[0] == '\t' || entry.vendor.empty() ||
            entry.vendor.size() > 3 * 77 ||
            !g_utf8_validate(entry.vendor.c_str(), gssize(entry.vendor.size()), nullptr) ||
            entry.vendor.find_first_of(std::string("\t\n\0", 3)) != std::string::npos)
            std::abort();
        if (checked++ < 64) {
            uint8_t mac[6] = {};
            for (int i = 0; i < 3; ++i)
                mac[i] = uint8_t(hex_digit(entry.prefix[i * 3]) << 4 | hex_digit(entry.prefix[i * 3 + 1]));
            check_lookup(database, mac);
        }
    }
    for (std::size_t i = 0; i + 3 <= size && i < 96; i += 3)
        check_lookup(database, data + i);
    return 0;
}
