// SPDX-License-Identifier: GPL-2.0-or-later
// A private desktop for the tests, made before GTK starts: a home folder with
// capitals and a blank in its name, XDG data and config folders holding a
// recording viewer of pictures and reader of desktop entries and the
// default-application list, a gtkrc that
// picks an icon theme with MIME icons, and a tree of sample files.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "search_plugin.h"

struct TestDesktop {
    std::string root;     // everything below lies in this temporary folder
    std::string home;     // $HOME
    std::string outside;  // a tree outside home, /mnt and /media
    std::string record;   // the recorder appends its arguments here, one a line
    std::string tools;    // the recorder script
    std::string bin;      // stand-ins of outside programs, for PATH: `thunar`
    // The thunar stand-in appends "thunar" and its arguments here, one a
    // line. While the file thunar_hold exists it first makes thunar_started
    // and waits (at most 10 s) for thunar_go.
    std::string thunar_record, thunar_hold, thunar_started, thunar_go;
    std::string runtime;  // $XDG_RUNTIME_DIR
};

const TestDesktop &test_desktop();

// Called by the test main before gtk_init; removes the tree at exit.
void test_desktop_setup();
void test_desktop_teardown();

void make_dir(const std::string &path);
void write_file(const std::string &path, const std::string &content = {});
std::string read_file(const std::string &path);

// Builds a plocate database over `dir` and a `locate` wrapper in `bin_dir`
// with the shared helper. FALSE when the helper fails.
bool build_locate_db(const std::string &dir, const std::string &db, const std::string &bin_dir);

// The lines of a text, without their newlines.
std::vector<std::string> split_lines(const std::string &text);
// The lines of a file; none when it is missing.
std::vector<std::string> read_lines(const std::string &path);

// What `bin_dir`/locate prints for the query, in its order, one line each.
std::vector<std::string> locate_lines(const std::string &bin_dir, const std::string &query);

// A main-loop source for a test that expects an error dialog: answers the
// first one shown from inside its own main loop and keeps its text in
// `*message` (a std::string), then removes itself.
gboolean answer_error_dialog(gpointer message);

// Runs the default main context, without the GDK lock, until `done` holds
// or `seconds` pass; returns what `done` last said.
bool wait_until(const std::function<bool()> &done, double seconds = 20);

// The texts of the result store's rows, in order.
std::vector<std::string> store_texts(GtkListStore *store);
