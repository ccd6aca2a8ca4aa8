// SPDX-License-Identifier: GPL-2.0-or-later
#include "vendor_database.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/glib_owners.h"
#include "common/user_file_reader.h"
#include "hex_digits.h"

namespace {

constexpr char UNKNOWN_VENDOR[] = "unknown";
// A line is read into a buffer of 80 characters: 79 and the terminator.
constexpr std::size_t MAX_LINE = 79;
constexpr std::size_t KEY_LENGTH = 8;  // "xx:xx:xx"
constexpr char BYTE_ORDER_MARK[] = "\xef\xbb\xbf";  // UTF-8's
constexpr std::size_t BYTE_ORDER_MARK_LENGTH = sizeof BYTE_ORDER_MARK - 1;

// Whether text opens with the byte order mark an editor may put before a
// file's first line; it belongs to no line.
bool opens_with_mark(const char *text, std::size_t size)
{
    return size >= BYTE_ORDER_MARK_LENGTH && std::memcmp(text, BYTE_ORDER_MARK, BYTE_ORDER_MARK_LENGTH) == 0;
}

// Reads until `size` bytes are in or the file ends; the bytes read. A read
// error ends the file, as it does for the rest of it.
std::size_t read_up_to(int fd, char *buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t got = read(fd, buffer + filled, size - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += std::size_t(got);
    }
    return filled;
}

// The 8-character lookup key of an address, lower-case and zero-padded.
void format_key(const uint8_t *mac, char (&key)[KEY_LENGTH])
{
    for (int i = 0; i < 3; ++i) {
        key[i * 3] = HEX_DIGITS[mac[i] >> 4];
        key[i * 3 + 1] = HEX_DIGITS[mac[i] & 0x0f];
        if (i < 2)
            key[i * 3 + 2] = ':';
    }
}

// The length of the text without the character that the line limit cut in
// two at its end (`cut`: the limit fell inside a character right after it).
std::size_t uncut_length(const char *text, std::size_t length, bool cut)
{
    if (!cut)
        return length;
    // The cut character's lead byte: at most three continuation bytes back.
    std::size_t lead = length;
    while (lead > 0 && length - lead < 4) {
        --lead;
        if ((static_cast<unsigned char>(text[lead]) & 0xc0) != 0x80)
            break;
    }
    return g_utf8_get_char_validated(text + lead, gssize(length - lead)) == gunichar(-2) ? lead : length;
}

// The window and the listing show the text as UTF-8: made valid once here,
// not warned about at every redraw. Each invalid byte becomes U+FFFD.
void assign_valid_utf8(std::string &out, const char *text, std::size_t length)
{
    if (g_utf8_validate(text, gssize(length), nullptr)) {
        out.assign(text, length);
        return;
    }
    UniqueGChar made(g_utf8_make_valid(text, gssize(length)));
    out = made.get();
}

int lower_hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The OUI a prefix stands for, or -1 when its first 8 bytes are not of the
// form "xx:xx:xx" in lower-case hex and so equal no key.
int32_t prefix_oui(const char *prefix)
{
    int32_t oui = 0;
    for (int i = 0; i < 3; ++i) {
        int high = lower_hex_digit(prefix[i * 3]);
        int low = lower_hex_digit(prefix[i * 3 + 1]);
        if (high < 0 || low < 0 || (i < 2 && prefix[i * 3 + 2] != ':'))
            return -1;
        oui = oui << 8 | high << 4 | low;
    }
    return oui;
}

inline uint32_t mac_oui(const uint8_t *mac)
{
    return uint32_t(mac[0]) << 16 | uint32_t(mac[1]) << 8 | mac[2];
}

// The first 8 bytes of a prefix as one number: the same bytes give the
// same number, whatever they are.
inline uint64_t prefix_key(const char *prefix)
{
    uint64_t key;
    std::memcpy(&key, prefix, sizeof key);
    return key;
}

}  // namespace

const char *installed_manuf_path()
{
    return SKYHARK_MANUF_PATH;
}

bool VendorDatabase::load_vendors(const char *path)
{
    // Only a regular file is read: a FIFO or a device at the path would
    // stop start-up for good, --help included. Anything else counts as no
    // file; the log says what it was.
    UniqueFd file = user_file_open(path);
    if (!file) {
        std::printf("File not found: %s", path);
        std::fflush(stdout);
        return false;
    }
    // Read in pieces, keeping no more of a line than counts, so memory
    // stays small whatever the file's size.
    std::array<char, 65536> chunk;
    std::string line;
    // The file's first bytes in full, so that a mark is told even when the
    // first read gives fewer.
    std::size_t head = read_up_to(file.get(), chunk.data(), BYTE_ORDER_MARK_LENGTH);
    if (!opens_with_mark(chunk.data(), head))
        feed(chunk.data(), head, line);
    for (;;) {
        ssize_t got = read(file.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        // A read error ends the file where it happened, as it ends a line reader.
        if (got <= 0)
            break;
        feed(chunk.data(), std::size_t(got), line);
    }
    add_line(line.data(), line.size());
    build_index();
    return true;
}

void VendorDatabase::parse_vendors(const char *text, std::size_t size)
{
    std::string line;
    if (opens_with_mark(text, size)) {
        text += BYTE_ORDER_MARK_LENGTH;
        size -= BYTE_ORDER_MARK_LENGTH;
    }
    feed(text, size, line);
    add_line(line.data(), line.size());
    build_index();
}

void VendorDatabase::feed(const char *text, std::size_t size, std::string &line)
{
    const char *end = text + size;
    while (text < end) {
        const char *line_break = static_cast<const char *>(std::memchr(text, '\n', std::size_t(end - text)));
        const char *piece_end = line_break ? line_break : end;
        // One byte past the limit is kept, to tell a line cut from one that fits.
        if (line.size() <= MAX_LINE)
            line.append(text, std::min(std::size_t(piece_end - text), MAX_LINE + 1 - line.size()));
        if (!line_break)
            return;
        add_line(line.data(), line.size());
        line.clear();
        text = line_break + 1;
    }
}

void VendorDatabase::add_line(const char *line, std::size_t length)
{
    // The limit cut a character in two when the byte after it continues one.
    bool cut = length > MAX_LINE && (static_cast<unsigned char>(line[MAX_LINE]) & 0xc0) == 0x80;
    bool whole = length <= MAX_LINE;
    length = std::min(length, MAX_LINE);
    if (const void *nul = std::memchr(line, '\0', length)) {
        length = std::size_t(static_cast<const char *>(nul) - line);
        cut = false;
        whole = false;
    }
    // A file saved with CR LF line breaks: the CR ending a line is part of
    // its break, not of the manufacturer's text.
    if (whole && length > 0 && line[length - 1] == '\r')
        --length;
    if (length == 0 || line[0] == '#')
        return;

    const char *end = line + length;
    const char *field = line;
    auto next_field = [&](const char *&start) -> std::size_t {
        while (field < end && *field == '\t')
            ++field;
        start = field;
        while (field < end && *field != '\t')
            ++field;
        return std::size_t(field - start);
    };
    const char *prefix;
    std::size_t prefix_length = next_field(prefix);
    const char *vendor;
    std::size_t vendor_length = next_field(vendor);
    // A character the limit cut in two is dropped, not shown as U+FFFD; a
    // text that was only that character is none.
    if (vendor_length > 0)
        vendor_length = uncut_length(vendor, vendor_length, cut && vendor + vendor_length == end);
    if (prefix_length == 0 || vendor_length == 0)
        return;

    char key[KEY_LENGTH] = {};
    std::memcpy(key, prefix, std::min(prefix_length, KEY_LENGTH));
    // A prefix already present belongs to an earlier line, which wins: a
    // later line with it could never be found, so it is not kept.
    if (!claim_prefix(key))
        return;
    VendorEntry &entry = entries_.emplace_back();
    std::memset(entry.prefix, 0, sizeof entry.prefix);
    std::memcpy(entry.prefix, key, KEY_LENGTH);
    assign_valid_utf8(entry.vendor, vendor, vendor_length);
    put_in_slot(uint32_t(entries_.size() - 1));
}

namespace {

std::size_t first_slot(uint64_t key, std::size_t mask)
{
    // The keys differ in a few bits of some bytes (hex digits, the last
    // bytes of an address): a full 64-bit mix (splitmix64's) spreads them
    // over every slot; a plain multiplication left long runs.
    uint64_t mixed = (key ^ key >> 30) * 0xbf58476d1ce4e5b9ULL;
    mixed = (mixed ^ mixed >> 27) * 0x94d049bb133111ebULL;
    return std::size_t(mixed ^ mixed >> 31) & mask;
}

}  // namespace

void VendorDatabase::put_in_slot(uint32_t entry)
{
    std::size_t mask = prefix_slots_.size() - 1;
    std::size_t slot = first_slot(prefix_key(entries_[entry].prefix), mask);
    while (prefix_slots_[slot] != 0)
        slot = (slot + 1) & mask;
    prefix_slots_[slot] = entry + 1;
}

bool VendorDatabase::claim_prefix(const char *key)
{
    uint64_t wanted = prefix_key(key);
    if (!prefix_slots_.empty()) {
        std::size_t mask = prefix_slots_.size() - 1;
        for (std::size_t slot = first_slot(wanted, mask); prefix_slots_[slot] != 0; slot = (slot + 1) & mask)
            if (prefix_key(entries_[prefix_slots_[slot] - 1].prefix) == wanted)
                return false;
    }
    // Room for the entry about to be added, the table at most half full.
    if ((entries_.size() + 1) * 2 > prefix_slots_.size()) {
        prefix_slots_.assign(std::max<std::size_t>(1024, prefix_slots_.size() * 2), 0);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            put_in_slot(uint32_t(i));
    }
    return true;
}

void VendorDatabase::build_index()
{
    // Made afresh in one go once a file is in, with its room reserved: an
    // index grown line by line, between the entries' own allocations, made
    // random lookups several times slower.
    first_entry_.clear();
    first_entry_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        int32_t oui = prefix_oui(entries_[i].prefix);
        if (oui >= 0)
            first_entry_.emplace(uint32_t(oui), i);
    }
}

const char *VendorDatabase::lookup_vendor(const uint8_t *mac) const
{
    auto found = first_entry_.find(mac_oui(mac));
    return found == first_entry_.end() ? UNKNOWN_VENDOR : entries_[found->second].vendor.c_str();
}

const char *VendorDatabase::lookup_vendor_linear(const uint8_t *mac) const
{
    char key[KEY_LENGTH];
    format_key(mac, key);
    for (const VendorEntry &entry : entries_)
        if (std::memcmp(entry.prefix, key, KEY_LENGTH) == 0)
            return entry.vendor.c_str();
    return UNKNOWN_VENDOR;
}
