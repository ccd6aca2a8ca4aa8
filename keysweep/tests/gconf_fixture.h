// SPDX-License-Identifier: GPL-2.0-or-later
// Fixtures in the private GConf database that testing/with-gconf gives each
// test process, made and read back with the real gconftool-2, and a capture
// of the engine's log messages.
#pragma once

#include <dlfcn.h>
#include <glib.h>

#include <string>
#include <vector>

// Runs gconftool-2 with these arguments; a failure ends the test. Returns
// what it printed.
std::string gconftool(const std::vector<std::string> &args);

void set_key(const std::string &key, const std::string &type, const std::string &value);

// Installs a schema file holding these <schema> elements.
void install_schemas(const std::string &schemas);

// Writes the database file of dir straight into $HOME/.gconf, with these
// <entry> elements (none for an empty directory), and an empty file for each
// ancestor that has none. Only for what gconftool-2 cannot make (names GConf
// refuses, empty directories), and only before the first GConf call of the
// test: the daemon reads each directory once and keeps it.
void write_database_file(const std::string &dir, const std::string &entries = "");

// The same in the read-only source whose folder is $HOME/SOURCE, which
// use_read_only_sources puts on the daemon's path.
void write_source_file(const std::string &source, const std::string &dir, const std::string &entries);

// The configuration path the daemon starts with: a read-only source in
// front of the user's database (settings made mandatory) and one behind it
// (the system's defaults), as the machine's path has them. Only before the
// first GConf call of the test.
void use_read_only_sources(const std::string &mandatory, const std::string &defaults);

// Stops the private daemon and keeps the bus from starting another.
void stop_daemon();

struct LogMessage {
    GLogLevelFlags level;
    std::string text;
};

// Collects what is logged in the domain "Keysweep" while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogMessage> messages;
    std::vector<std::string> texts(GLogLevelFlags level) const;

private:
    guint handler_;
};

// The client library's own definition of a function that a test binary
// wraps (to count, slow down or fail GConf's calls): the next one after the
// binary's.
template <class F>
F next_definition(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
