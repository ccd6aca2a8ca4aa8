// SPDX-License-Identifier: GPL-2.0-or-later
// The client's command lines, read back from a recording stand-in found on
// PATH, and the error dialog when no client can be started (under Xvfb).
#include <errno.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "launch.h"
#include "standin_record.h"
#include "testing/temp_folder.h"

namespace {

// Each test gets a fresh folder whose bin is the whole PATH, so a client installed on the machine
// can't be picked up by mistake. A test that skips install_standin() therefore finds no client at
// all.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.made());
        bin_ = folder_.path() + "/bin";
        record_ = folder_.path() + "/record";
        work_ = folder_.path() + "/work folder";
        ASSERT_EQ(g_mkdir(bin_.c_str(), 0755), 0);
        ASSERT_EQ(g_mkdir(work_.c_str(), 0755), 0);
        // Copied into a string before PATH is replaced below, because setting a variable may
        // invalidate the pointer g_getenv returned.
        old_path_ = g_getenv("PATH");
        old_folder_.reset(g_get_current_dir());
        g_setenv("PATH", bin_.c_str(), TRUE);
        g_setenv("DESKHOP_STANDIN_RECORD", record_.c_str(), TRUE);
        ASSERT_EQ(chdir(work_.c_str()), 0);
    }

    void TearDown() override
    {
        g_setenv("PATH", old_path_.c_str(), TRUE);
        // Step out before removing the folder, since the work folder inside it is still the
        // current one.
        EXPECT_EQ(chdir(old_folder_.get()), 0);
        EXPECT_TRUE(folder_.remove());
    }

    void install_standin()
    {
        std::string client = bin_ + "/deskhop";
        ASSERT_EQ(symlink(DESKHOP_STANDIN, client.c_str()), 0);
    }

    Strings wait_for_record() { return wait_for_standin_record(record_); }

    TempFolder folder_{"deskhop-launch.XXXXXX"};
    UniqueGChar old_folder_;
    std::string old_path_, bin_, record_, work_;
};

struct LaunchCase {
    int mode;
    const char *file, *server, *protocol;
    Strings arguments;  // after "deskhop"
    bool starts = true;  // false: refused, nothing is started
};

// Counts the critical messages of our log domain, so a refused call shows.
struct CriticalCount {
    int count = 0;
    guint handler;
    CriticalCount()
    {
        // The handler keeps a pointer to this object, so a CriticalCount must stay where it was
        // built until its destructor removes the handler. One per row means each count starts at
        // zero.
        handler = g_log_set_handler(G_LOG_DOMAIN, GLogLevelFlags(G_LOG_LEVEL_CRITICAL),
                                    [](const gchar *, GLogLevelFlags, const gchar *, gpointer data) {
                                        static_cast<CriticalCount *>(data)->count++;
                                    },
                                    this);
    }
    ~CriticalCount() { g_log_remove_handler(G_LOG_DOMAIN, handler); }
};

TEST_F(LaunchTest, EachModeGivesItsCommandLine)
{
    install_standin();
    const char *profile = "/home/user/.deskhop/my office desk.deskhop";
    const char *server = "office-pc.local:5900";
    const LaunchCase cases[] = {
        {0, nullptr, nullptr, nullptr, {}},
        {1, nullptr, nullptr, nullptr, {"-p", "3"}},
        {2, nullptr, nullptr, nullptr, {"-q"}},
        {2, nullptr, server, "VNC", {"-q", "-s", server, "-t", "VNC"}},
        {3, profile, nullptr, nullptr, {"-c", profile}},
        {4, profile, nullptr, nullptr, {"-e", profile}},
        // Without its file a connect or edit would end the vector early and
        // drop what follows: refused. A stray client would show as the
        // record of a later row.
        {3, nullptr, server, "VNC", {}, false},
        {4, nullptr, nullptr, nullptr, {}, false},
        {5, nullptr, server, "VNC", {"-n", "-s", server, "-t", "VNC"}},
        {6, nullptr, nullptr, nullptr, {}},
        {-1, nullptr, nullptr, nullptr, {}},
        // No shell sees the texts: quotes, blanks and $(...) arrive as they are.
        {3, "/tmp/a b/'x' $(touch pwned).deskhop", "h:1", "V N C",
         {"-c", "/tmp/a b/'x' $(touch pwned).deskhop", "-s", "h:1", "-t", "V N C"}},
    };
    for (const LaunchCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        CriticalCount criticals;
        deskhop_applet_launch(c.mode, c.file, c.server, c.protocol);
        EXPECT_EQ(criticals.count, c.starts ? 0 : 1);
        if (!c.starts)
            continue;
        // The record begins with the working folder, then the argument vector from argv[0] on.
        // Mode 1 thus reads back as the work folder, "deskhop", "-p", "3", which also shows that
        // the client starts in our current folder.
        Strings expected{work_, "deskhop"};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(wait_for_record(), expected);
    }
    // A shell would have run the touch in the current folder, which is work_.
    EXPECT_FALSE(g_file_test((work_ + "/pwned").c_str(), G_FILE_TEST_EXISTS));
    // The client was reaped without us: no child of ours is left to wait for.
    errno = 0;
    // With WNOHANG, 0 would mean a child still running and a positive number one that had exited
    // but was not yet reaped. Only -1 with ECHILD means there are none.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Type, modal and markup start at the opposite of what the test expects, so a dialog that was
// never read can't pass those checks.
struct DialogSeen {
    int count = 0;
    std::string text;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    gboolean modal = FALSE, markup = TRUE;
    GtkWindow *parent = nullptr;
};

GtkWidget *find_message_dialog()
{
    GtkWidget *found = nullptr;
    GList *windows = gtk_window_list_toplevels();
    for (GList *l = windows; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    // Frees the list alone; the windows in it still belong to GTK.
    g_list_free(windows);
    return found;
}

// Reads the dialog as a user sees it, then presses its Close button.
gboolean close_dialog(gpointer data)
{
    auto *seen = static_cast<DialogSeen *>(data);
    GtkWidget *dialog = find_message_dialog();
    // Staying installed lets one timer wait for a dialog to appear and then serve the next launch
    // too.
    if (!dialog)
        return TRUE;
    seen->count++;
    gchar *text = nullptr;
    g_object_get(dialog, "text", &text, "message-type", &seen->type, "use-markup", &seen->markup,
                 nullptr);
    seen->text = text ? text : "";
    g_free(text);
    seen->modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    seen->parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
    GtkWidget *close = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    if (close)
        gtk_button_clicked(GTK_BUTTON(close));
    return TRUE;
}

TEST_F(LaunchTest, ClientThatCannotStartShowsTheErrorEachTime)
{
    struct Failure {
        bool present;  // a "deskhop" that is no program
        const char *reason;
    };
    // The order matters: the file written for the second case stays in bin. It is created without
    // execute permission, so starting it fails with "Permission denied" rather than as a missing
    // file.
    for (const Failure &f : {Failure{false, "No such file or directory"},
                             Failure{true, "Permission denied"}}) {
        SCOPED_TRACE(f.reason);
        std::string client = bin_ + "/deskhop";
        if (f.present) {
            ASSERT_TRUE(g_file_set_contents(client.c_str(), "not a program", -1, nullptr));
        }
        DialogSeen seen;
        guint watch = g_timeout_add(50, close_dialog, &seen);
        for (int mode : {0, 3}) {
            // The test runs no main loop of its own, so close_dialog can fire only while this call
            // runs one.
            deskhop_applet_launch(mode, "/tmp/x.deskhop", nullptr, nullptr);
            EXPECT_EQ(find_message_dialog(), nullptr) << "the dialog is destroyed once closed";
        }
        // The timer points at seen, which goes out of scope at the end of this pass.
        g_source_remove(watch);
        EXPECT_EQ(seen.count, 2) << "one dialog per action";
        // The literal is split before "deskhop" because a hex escape takes in every hex digit
        // after it: \x9c would swallow the "de". The bytes are curly quotes in UTF-8, and the
        // match needs untranslated messages.
        EXPECT_EQ(seen.text, std::string("Failed to execute child process \xe2\x80\x9c" "deskhop"
                                         "\xe2\x80\x9d (") + f.reason + ")");
        EXPECT_EQ(seen.type, GTK_MESSAGE_ERROR);
        EXPECT_TRUE(seen.modal);
        EXPECT_FALSE(seen.markup);
        EXPECT_EQ(seen.parent, nullptr);
        EXPECT_FALSE(g_file_test(record_.c_str(), G_FILE_TEST_EXISTS));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Needs a display: without one gtk_init ends the program before any test runs.
    gtk_init(&argc, &argv);
    return RUN_ALL_TESTS();
}
