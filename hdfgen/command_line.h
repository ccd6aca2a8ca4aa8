// SPDX-License-Identifier: GPL-2.0-or-later
// What the command line of hdfgen asks for.
#pragma once

struct HdfSettings {
    bool compact = false;                // 256-byte sectors, flags bit 0
    bool extend_without_writing = true;  // false with -s: write every data byte
    int revision = 1;                    // 0 = 1.0, 1 = 1.1
    long cylinders = 0;
    long heads = 0;
    long sectors = 0;                    // per track
    const char *cylinders_text = nullptr;
    const char *heads_text = nullptr;
    const char *sectors_text = nullptr;
    const char *path = nullptr;
};

// Parses options ("csv:") and the four positional arguments with getopt,
// which prints its own complaint for an unknown option or a -v without text
// (unless opterr is 0). Returns false when fewer than four positional
// arguments remain. May be called again: getopt is reset first.
bool parse_command_line(int argc, char **argv, HdfSettings &settings);
