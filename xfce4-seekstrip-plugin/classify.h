// SPDX-License-Identifier: GPL-2.0-or-later
// Which result section a line of locate's output belongs to.
#pragma once

#include <string>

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

// Ends the string at its last byte when that byte is a newline.
void strip_newline(char *line);

// The text in lower case: UTF-8 aware when it is valid UTF-8, ASCII only
// otherwise, never reading past its end.
std::string lower_case(const char *text);
