// SPDX-License-Identifier: GPL-2.0-or-later
// Which result section a line of locate's output belongs to.
#pragma once

#include <string>
#include <unordered_map>

#include "search_plugin.h"

// Removes the line's trailing newline in place, then examines the file.
// SECTION_NONE for no line, a line that is no absolute path, a file that is
// gone, hidden, or neither a folder nor a regular file, and a regular file
// that no section's patterns take. Takes no lock; safe on any bytes.
Section classify_hit(const SearchPlugin *state, char *line);
// The same with the patterns alone, for threads that must not touch the record.
Section classify_line(const SectionPatterns &patterns, char *line);

// The rules for a regular file at `path`, by its extension and place alone.
Section classify_regular_file(const SectionPatterns &patterns, const char *path);

// The same rules made ready for the many lines of a search: a file's
// extension is looked up once instead of compared with each of the
// patterns. Answers as classify_regular_file on the patterns it was made of.
class SectionRules {
public:
    explicit SectionRules(const SectionPatterns &patterns);
    Section regular_file(const char *path) const;

private:
    // The first section with the extension among its patterns, from the
    // lower-cased extension with its dot.
    Section extension_section(const char *extension, size_t length) const;
    bool in_places(const char *path, size_t length) const;

    std::unordered_map<std::string, Section> extensions_;
    size_t longest_ = 0;  // bytes of the longest pattern
    std::vector<std::string> places_;  // the Files prefixes, the home folder first
};
// classify_line with rules made once.
Section classify_line(const SectionRules &rules, char *line);

// Ends the string at its last byte when that byte is a newline.
void strip_newline(char *line);

// The text in lower case: UTF-8 aware when it is valid UTF-8, ASCII only
// otherwise, never reading past its end.
std::string lower_case(const char *text);
