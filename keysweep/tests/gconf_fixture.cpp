// SPDX-License-Identifier: GPL-2.0-or-later
#include "gconf_fixture.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <csignal>
#include <fstream>

#include "common/glib_owners.h"

namespace {

// Prepares GConf state for tests and observes the results. Values are seeded either through
// gconftool-2 or by writing %gconf.xml files directly, and the direct route has to come first: its
// writers fail the test once the WITH_GCONF_PIDS file lists a pid. Stopping the daemon reads that
// same pid file. Locations come from environment variables, and an unset one records a failure
// while the code continues with an empty string.
std::string environment(const char *name)
{
    const char *value = g_getenv(name);
    if (!value)
        ADD_FAILURE() << name << " is not set: run the test through testing/with-gconf";
    return value ? value : "";
}

// A zombie counts as stopped, since it lingers in /proc until its parent reaps it: "State: Z
// (zombie)" gives false, "State: S (sleeping)" gives true. With no status file, the loop reads
// nothing and the result is also false.
bool process_is_running(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0)
            return line.find('Z') == std::string::npos;
    }
    return false;
}

}  // namespace

std::string gconftool(const std::vector<std::string> &args)
{
    // The pointers borrow from args, which outlives the synchronous spawn; GLib needs the closing
    // null to find the end.
    std::vector<gchar *> argv;
    argv.push_back(const_cast<gchar *>("gconftool-2"));
    for (const std::string &arg : args)
        argv.push_back(const_cast<gchar *>(arg.c_str()));
    argv.push_back(nullptr);

    gchar *out = nullptr;
    gchar *err = nullptr;
    gint status = 0;
    GError *error = nullptr;
    gboolean spawned = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                    &out, &err, &status, &error);
    // Ownership is taken before the early return so that both exits free the buffers.
    UniqueGChar owned_out(out);
    UniqueGChar owned_err(err);
    UniqueGError owned_error(error);
    std::string command = "gconftool-2";
    for (const std::string &arg : args)
        command += " " + arg;
    if (!spawned) {
        ADD_FAILURE() << command << ": " << error->message;
        return "";
    }
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << command << ": " << (err ? err : "");
    return out ? out : "";
}

void set_key(const std::string &key, const std::string &type, const std::string &value)
{
    gconftool({"--set", key, "--type", type, value});
}

void install_schemas(const std::string &schemas)
{
    std::string path = environment("WITH_GCONF_DIR") + "/fixture.schemas";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // gconftool-2 reads it.
    std::ofstream(path) << "<gconfschemafile><schemalist>\n" << schemas << "</schemalist></gconfschemafile>\n";
    gconftool({"--install-schema-file", path});
}

namespace {

void expect_no_daemon_yet(const std::string &what)
{
    std::ifstream pids(environment("WITH_GCONF_PIDS"));
    pid_t pid;
    ASSERT_FALSE(pids >> pid) << "the daemon has started and would not see " << what;
}

void write_file_in(const std::string &root, const std::string &dir, const std::string &entries)
{
    expect_no_daemon_yet(dir);
    // Searching from 1 skips the leading slash: "/apps/foo" visits "/apps", then "/apps/foo" when
    // no slash is left.
    for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        bool last = end == std::string::npos;
        std::string folder = root + dir.substr(0, end);
        std::string file = folder + "/%gconf.xml";
        ASSERT_EQ(g_mkdir_with_parents(folder.c_str(), 0700), 0) << folder;
        // Existing parent files are kept so earlier entries survive, while the last directory's
        // file is replaced outright.
        if (last || !g_file_test(file.c_str(), G_FILE_TEST_EXISTS))
            std::ofstream(file) << "<?xml version=\"1.0\"?>\n<gconf>\n" << (last ? entries : "") << "</gconf>\n";
        if (last)
            return;
    }
}

}  // namespace

void write_database_file(const std::string &dir, const std::string &entries)
{
    write_file_in(environment("HOME") + "/.gconf", dir, entries);
}

void write_source_file(const std::string &source, const std::string &dir, const std::string &entries)
{
    write_file_in(environment("HOME") + "/" + source, dir, entries);
}

void use_read_only_sources(const std::string &mandatory, const std::string &defaults)
{
    expect_no_daemon_yet("its path");
    for (const std::string &source : {mandatory, defaults}) {
        std::string root = environment("HOME") + "/" + source;
        ASSERT_EQ(g_mkdir_with_parents(root.c_str(), 0700), 0) << root;
        std::ofstream(root + "/%gconf.xml") << "<?xml version=\"1.0\"?>\n<gconf>\n</gconf>\n";
    }
    // GConf consults sources in order, so mandatory values win over the user's and defaults come
    // last. $(HOME) is written literally for GConf to expand.
    std::ofstream(environment("GCONF_DEFAULT_SOURCE_PATH"))
        << "xml:readonly:$(HOME)/" << mandatory << "\nxml:readwrite:$(HOME)/.gconf\nxml:readonly:$(HOME)/" << defaults
        << "\n";
}

void stop_daemon()
{
    std::string services = environment("WITH_GCONF_SERVICES");
    // Removed before the kill so that D-Bus cannot activate a replacement daemon.
    ASSERT_EQ(g_remove((services + "/org.gnome.GConf.service").c_str()), 0);
    std::ifstream pids(environment("WITH_GCONF_PIDS"));
    pid_t pid;
    while (pids >> pid) {
        if (!process_is_running(pid))
            continue;
        kill(pid, SIGTERM);
        // Allows ten seconds per process, polling every 20 ms.
        gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (process_is_running(pid) && g_get_monotonic_time() < deadline)
            g_usleep(20 * 1000);
        ASSERT_FALSE(process_is_running(pid)) << "gconfd-2 " << pid << " did not stop";
    }
}

namespace {

void capture_message(const gchar *, GLogLevelFlags level, const gchar *message, gpointer data)
{
    auto *capture = static_cast<LogCapture *>(data);
    // Masking drops the fatal and recursion bits, which would defeat the equality test in texts().
    capture->messages.push_back({GLogLevelFlags(level & G_LOG_LEVEL_MASK), message});
}

}  // namespace

// GLib keeps this pointer until the destructor unregisters it, so the object must stay at one
// address.
LogCapture::LogCapture()
    : handler_(g_log_set_handler("Keysweep", GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                                 capture_message, this))
{
}

LogCapture::~LogCapture() { g_log_remove_handler("Keysweep", handler_); }

// Matches one exact level, in logged order; a combination such as warning|critical does not match
// a plain warning.
std::vector<std::string> LogCapture::texts(GLogLevelFlags level) const
{
    std::vector<std::string> found;
    for (const LogMessage &message : messages) {
        if (message.level == level)
            found.push_back(message.text);
    }
    return found;
}
