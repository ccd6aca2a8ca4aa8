// SPDX-License-Identifier: GPL-2.0-or-later
// The manufacturer of a node, found from the first three bytes of its
// address (the OUI) in the tab-separated manufacturer file installed with
// the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// One line of the manufacturer file.
struct VendorEntry {
    // Zero-filled; the first 8 bytes are the first 8 characters of the
    // line's first field ("00:0a:95" and the like). Only those 8 bytes are
    // compared, exactly, with the lower-case key of an address.
    char prefix[32];
    std::string vendor;  // the line's second field
};

// Built once at start-up, then only read; no lock.
class VendorDatabase {
public:
    // Appends the entries of the file at `path`. False, after printing
    // "File not found: PATH" on standard output without a line break, when
    // the file cannot be opened or is not a regular file (a folder, a FIFO,
    // a device; links are followed); the database is then left as it was.
    //
    // File format: lines, each of at most 79 characters (the rest of a
    // longer line is skipped); empty lines and lines starting with "#" are
    // skipped; a CR that ends a line belongs to its break (a file with CR LF
    // line breaks), and a UTF-8 byte order mark opening the file to no line. Other lines are split at tabs as strtok does (leading tabs
    // skipped, a run of tabs is one separator): the first field is the
    // prefix, the second the manufacturer, further fields are ignored. A
    // line without a second field is skipped. A NUL byte ends a line's text.
    // A manufacturer text that is not valid UTF-8 is made valid; a character
    // the line limit cut in two is dropped, and a line whose text was only
    // that character is skipped like one without a second field. A line whose
    // prefix an earlier line (of this file or an earlier one) already has is
    // dropped, since the first one wins. The file is read piece by piece:
    // memory holds one entry per distinct prefix, not the file or its lines.
    bool load_vendors(const char *path);

    // The same, for the contents of a file already in memory.
    void parse_vendors(const char *text, std::size_t size);

    // The manufacturer text of the first entry (in file order) whose prefix
    // equals "%02x:%02x:%02x" of mac[0..2], or the constant "unknown". The
    // text is owned by the database and lives as long as it. Allocates
    // nothing; a hash index makes it independent of the number of entries.
    const char *lookup_vendor(const uint8_t *mac) const;

    // The same answer found by scanning the entries from the first: the
    // reference the index is checked against.
    const char *lookup_vendor_linear(const uint8_t *mac) const;

    // The first entry of each distinct prefix, in file order. A deque, so
    // that texts already handed out stay where they are when a further file
    // is loaded.
    const std::deque<VendorEntry> &entries() const { return entries_; }

private:
    // Only the first 79 bytes of a line count.
    void add_line(const char *line, std::size_t length);
    // Adds the complete lines of text; `line` carries a line's first 80
    // bytes (79 and one to tell a cut line) over to the next piece.
    void feed(const char *text, std::size_t size, std::string &line);
    // True when no entry has the 8 bytes at key yet; the entry added next
    // then takes them (put_in_slot).
    bool claim_prefix(const char *key);
    void put_in_slot(uint32_t entry);
    void build_index();

    std::deque<VendorEntry> entries_;
    // The 24-bit OUI to the index in entries_ of its entry; holds only
    // entries whose prefix can equal a key. Made again after each file.
    std::unordered_map<uint32_t, std::size_t> first_entry_;
    // Every entry by its 8 prefix bytes, to tell a repeated prefix while a
    // file loads: an open-addressed table of entry numbers plus one (0 for
    // an empty slot), at most half full, 8 to 16 bytes an entry.
    std::vector<uint32_t> prefix_slots_;
};

// The manufacturer file of this installation: share/skyhark/manuf under the
// install prefix ("/usr/share/skyhark/manuf" under /usr).
const char *installed_manuf_path();
