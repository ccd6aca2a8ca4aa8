// SPDX-License-Identifier: GPL-2.0-or-later
// Fixtures in the private GConf database that testing/with-gconf gives each
// test process, made and read back with the real gconftool-2, and a capture
// of the engine's log messages.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

// Runs gconftool-2 with these arguments; a failure ends the test. Returns
// what it printed.
std::string gconftool(const std::vector<std::string> &args);

void set_key(const std::string &key, const std::string &type, const std::string &value);

// Installs a schema file holding these <schema> elements.
void install_schemas(const std::string &schemas);

// Every directory of the database in GConf's own order, each followed by its
// descendants, as gconftool-2 --all-dirs lists them level by level.
std::vector<std::string> all_dirs_below(const std::string &dir);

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
