// SPDX-License-Identifier: GPL-2.0-or-later
// What activating a row does: a hit is opened (a folder in the file manager,
// a desktop entry by starting its application when it is named as one and
// trusted, any other file with its type's default application); a header row links all hits of its section,
// and "more..." all hits of the query, into the overflow folder and opens
// that in the file manager.
#pragma once

#include <string>

#include "search_plugin.h"

// Called with the model text of the activated row. Main thread, GDK lock.
void activate_row(SearchPlugin *state, const char *text);

// Opens one hit; a text that names no existing file opens nothing. A file
// whose name ends in ".desktop" is run as a desktop entry when its content
// is one and it lies in the user's or the system's application folders or
// is executable for the user; else it opens as any other file. Main thread,
// GDK lock.
void open_hit(const char *path);

// Export worker bodies, each on a detached thread of its own: locate the
// query and link the hits of `section` (export_section) or every line
// (export_all), then open the folder. They read neither the record nor any
// widget, so a teardown need not wait for them.
void export_section(const std::string &query, Section section, const SectionPatterns &patterns);
void export_all(const std::string &query);

// Exports started and not yet ended.
int exports_running(void);

// Starts the file manager on `folder` and returns at once. FALSE when it
// cannot be started.
bool start_file_manager(const std::string &folder);
