// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/fixture.h"

#include <glib/gstdio.h>
#include <stdlib.h>

#include <memory>

#include "common/glib_owners.h"
#include "testing/temp_folder.h"

namespace {

// Builds the temporary desktop the tests run in and gives them helpers for files, locate output,
// dialogs and main-loop waits. test_desktop_setup fills the shared `desktop` with paths, writes
// the scripts and settings below them, and then points the process environment at that tree. Until
// it has run, the paths handed out by test_desktop are empty strings. The file helpers report no
// errors: a failed write shows up only when a later read finds nothing.
TestDesktop desktop;
// Held by pointer so that the folder comes into being in test_desktop_setup and goes in
// test_desktop_teardown, not during static construction and destruction. The strings in `desktop`
// outlive it.
std::unique_ptr<TempFolder> desktop_folder;

}  // namespace

const TestDesktop &test_desktop()
{
    return desktop;
}

void make_dir(const std::string &path)
{
    g_mkdir_with_parents(path.c_str(), 0755);
}

void write_file(const std::string &path, const std::string &content)
{
    // g_file_set_contents creates no folders, so the parent must exist first. It makes ordinary
    // files without the executable bit, which is why the scripts below each need a g_chmod after
    // writing.
    UniqueGChar dir(g_path_get_dirname(path.c_str()));
    make_dir(dir.get());
    g_file_set_contents(path.c_str(), content.data(), content.size(), nullptr);
}

std::string read_file(const std::string &path)
{
    gchar *content = nullptr;
    gsize length = 0;
    // A file that is missing and one that is empty both give an empty string, so callers can poll
    // for output before a program has written it.
    if (!g_file_get_contents(path.c_str(), &content, &length, nullptr))
        return {};
    std::string result(content, length);
    g_free(content);
    return result;
}

void test_desktop_setup()
{
    desktop_folder = std::make_unique<TempFolder>("seekstrip-test-XXXXXX");
    desktop.root = desktop_folder->path();
    desktop.home = desktop.root + "/Home Of Tester";
    desktop.outside = desktop.root + "/outside";
    desktop.record = desktop.root + "/record";
    desktop.tools = desktop.root + "/tools";
    desktop.bin = desktop.root + "/bin";
    desktop.thunar_record = desktop.root + "/thunar-record";
    desktop.thunar_hold = desktop.root + "/thunar-hold";
    desktop.thunar_started = desktop.root + "/thunar-started";
    desktop.thunar_go = desktop.root + "/thunar-go";
    desktop.runtime = desktop.root + "/runtime";
    make_dir(desktop.home);
    // Not make_dir, whose 0755 would let others in: XDG asks for a runtime folder that only its
    // owner can enter.
    g_mkdir_with_parents(desktop.runtime.c_str(), 0700);
    // The script sets its own PATH because the tests cut theirs down to folders without `sleep`.
    // The wait is 200 rounds of 0.05 s, so 10 s at most. The record is written after the wait, so
    // an empty record beside an existing thunar_started means the program is still open.
    write_file(desktop.bin + "/thunar",
               "#!/bin/sh\nPATH=/usr/bin:/bin\n"
               "if [ -e '" + desktop.thunar_hold + "' ]; then\n"
               "  : >'" + desktop.thunar_started + "'\n"
               "  i=0; while [ ! -e '" + desktop.thunar_go + "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
               "fi\n"
               "printf '%s\\n' thunar \"$@\" >>'" + desktop.thunar_record + "'\n");
    g_chmod((desktop.bin + "/thunar").c_str(), 0755);
    make_dir(desktop.outside);

    const std::string data = desktop.root + "/data";
    const std::string config = desktop.root + "/config";
    // It appends, so a test must remove the record before it counts new lines. The first argument
    // tells which desktop entry started it.
    write_file(desktop.tools + "/recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + desktop.record + "'\n");
    g_chmod((desktop.tools + "/recorder").c_str(), 0755);
    // GIO puts the path of the opened file in place of %f: opening /a/b.png records the two lines
    // "viewed" and "/a/b.png".
    write_file(data + "/applications/seekstrip-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + desktop.tools
                   + "/recorder viewed %f\nMimeType=image/png;\n");
    write_file(data + "/applications/seekstrip-reader.desktop",
               "[Desktop Entry]\nType=Application\nName=Reader\nExec=" + desktop.tools
                   + "/recorder read %f\nMimeType=application/x-desktop;\n");
    write_file(config + "/mimeapps.list", "[Default Applications]\nimage/png=seekstrip-recorder.desktop\n"
                                          "application/x-desktop=seekstrip-reader.desktop\n");
    write_file(desktop.root + "/gtkrc", "gtk-icon-theme-name = \"Adwaita\"\n");

    // GLib looks up several of these folders once and keeps the answer, so the variables must be
    // set before anything asks for them.
    g_setenv("HOME", desktop.home.c_str(), TRUE);
    g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
    // The system folder stays in the list for the MIME database and icon themes, so applications
    // installed there are visible to the tests too.
    g_setenv("XDG_DATA_DIRS", "/usr/share", TRUE);
    g_setenv("XDG_RUNTIME_DIR", desktop.runtime.c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (desktop.root + "/cache").c_str(), TRUE);
    g_setenv("GTK2_RC_FILES", (desktop.root + "/gtkrc").c_str(), TRUE);
    g_setenv("GIO_USE_VFS", "local", TRUE);
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

void test_desktop_teardown()
{
    desktop_folder.reset();
}

// The helper takes the database before the folder, the reverse of this function's parameters. The
// call blocks until the helper ends, so on TRUE the database is ready to query.
bool build_locate_db(const std::string &dir, const std::string &db, const std::string &bin_dir)
{
    // With SUITE_TESTING unset the path becomes "/locate-db"; if no such program exists, the spawn
    // fails and the result is FALSE.
    std::string helper = std::string(g_getenv("SUITE_TESTING") ? g_getenv("SUITE_TESTING") : "") + "/locate-db";
    const gchar *argv[] = {helper.c_str(), db.c_str(), dir.c_str(), bin_dir.c_str(), nullptr};
    gint status = -1;
    if (!g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                      nullptr, &status, nullptr))
        return false;
    return g_spawn_check_wait_status(status, nullptr);
}

std::vector<std::string> read_lines(const std::string &path)
{
    return split_lines(read_file(path));
}

std::vector<std::string> split_lines(const std::string &content)
{
    std::vector<std::string> lines;
    // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a". A last line without a newline is
    // kept: `end` becomes the size, and the next start lies past it, which ends the loop.
    for (std::string::size_type start = 0, end; start < content.size(); start = end + 1) {
        end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        lines.push_back(content.substr(start, end - start));
    }
    return lines;
}

// `done` is called again in each round, so it should be cheap and free of side effects. Callers
// must have released the GDK lock, because sources that take it run in here.
bool wait_until(const std::function<bool()> &done, double seconds)
{
    gint64 deadline = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
    while (!done()) {
        // Asks once more after the deadline, so a condition that became true during the last sleep
        // still counts.
        if (g_get_monotonic_time() > deadline)
            return done();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
    return true;
}

std::vector<std::string> store_texts(GtkListStore *store)
{
    std::vector<std::string> texts;
    GtkTreeIter iter;
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    for (gboolean valid = gtk_tree_model_get_iter_first(model, &iter); valid;
         valid = gtk_tree_model_iter_next(model, &iter)) {
        gchar *text = nullptr;
        gtk_tree_model_get(model, &iter, COLUMN_TEXT, &text, -1);
        // A row without text still adds an entry, so that an index in the result is the row's
        // number in the store.
        texts.push_back(text ? text : "");
        g_free(text);
    }
    return texts;
}

std::vector<std::string> locate_lines(const std::string &bin_dir, const std::string &query)
{
    std::string locate = bin_dir + "/locate";
    // -b matches the query against base names only, and -- keeps a query that begins with a dash
    // from being read as an option.
    const gchar *argv[] = {locate.c_str(), "-b", "--", query.c_str(), nullptr};
    gchar *output = nullptr;
    g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &output, nullptr,
                 nullptr, nullptr);
    // `output` stays null when the spawn fails, and the result is then an empty list.
    UniqueGChar owned(output);
    std::vector<std::string> lines;
    for (std::string &line : split_lines(output ? output : ""))
        if (!line.empty())
            lines.push_back(std::move(line));
    return lines;
}

// The string is also the flag: while it is empty the source stays and polls again, and once it
// holds a text the source is removed. It must outlive the source, and since widgets are touched
// here, the source has to be added with gdk_threads_add_timeout.
gboolean answer_error_dialog(gpointer data)
{
    auto *message = static_cast<std::string *>(data);
    GList *windows = gtk_window_list_toplevels();
    for (GList *item = windows; item; item = item->next) {
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            gchar *text = nullptr;
            g_object_get(item->data, "text", &text, nullptr);
            *message = text ? text : "";
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
        }
    }
    g_list_free(windows);
    return message->empty() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}
