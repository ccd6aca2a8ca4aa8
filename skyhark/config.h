// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's one setting, the device name, and its rc file
// "$HOME/.skyharkrc":
//
//   general {
//   	device { wlan0 }
//   }
//
// The file is read each time Preferences opens, never at start-up.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "common/glib_owners.h"

// 127 characters and the terminating zero; longer names are cut.
constexpr std::size_t DEVICE_NAME_SIZE = 128;

// Process-wide; empty until load_config() or the Preferences entry sets it.
// Main thread only.
extern std::array<char, DEVICE_NAME_SIZE> device_name;

// Copies text into device_name, cut to the 127 bytes that fit and never
// inside a UTF-8 character.
void set_device_name(const char *text);
// device_name = "wlan0".
void set_default_device();

// Reads the rc file into device_name, or sets the default and writes the file
// when it cannot be opened or is not a regular file. A file with no device
// line leaves device_name as it was.
void load_config();
// What the user is told when the rc file cannot be written.
constexpr char RC_SAVE_ERROR[] = "Error opening .skyharkrc";
// Writes the rc file from device_name: sets the device line in the file's
// text (rc_merge), so that all else it holds stays. Prints RC_SAVE_ERROR as
// a line and returns false when it cannot, also when a file is there that
// cannot be read whole (more than 1 MiB, not ours to read). The old file
// stays whole on any failure.
bool save_config();

// "<home>/.skyharkrc", or nothing when the home folder is unknown.
std::optional<std::string> rc_file_path();

// The device value of the last device line inside a "general" section, or
// nothing when there is none. Lines longer than 2047 bytes are read in pieces;
// a UTF-8 byte order mark opening the file is skipped.
std::optional<std::string> rc_read_device(std::FILE *file);
// The three lines of the file for a device name; "{", "}", backslash, tab and
// white space at either end are escaped so that the reader gives the name back.
// A line break and what follows it are left out.
std::string rc_format(const char *device);
// The text `old` with its device line set to device (formatted as by
// rc_format), so that rc_read_device gives device back and every other line
// stays as it was: the device line the reader takes last is replaced whole;
// with none, one goes at the end of the last section read, or the file gains
// a section of its own at its end. An empty old gives rc_format's three lines.
std::string rc_merge(const std::string &old, const char *device);
// Replaces path with a file holding text (a temporary file beside it,
// flushed to disk and renamed over it): a link at path is written through,
// its target replaced and the link kept; an old file keeps its mode and
// owner. Fails, touching nothing, when path is not a regular file or is one
// we may not write; the log says which step failed and why.
bool rc_write_file(const std::string &path, const std::string &text);
// The rc file open for reading, links followed; none when it cannot be
// opened or is not a regular file (a FIFO, a device, a folder), which
// counts as no file.
UniqueFile open_rc_file(const std::string &path);
