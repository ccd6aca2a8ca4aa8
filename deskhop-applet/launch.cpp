// SPDX-License-Identifier: GPL-2.0-or-later
#include "launch.h"

#include <gtk/gtk.h>

#include <array>

#include "common/glib_owners.h"

namespace {

// The program, at most two mode arguments, two pairs and the terminating none.
constexpr std::size_t MAX_ARGUMENTS = 7;

// Owns copies of the texts, since the spawn call takes an array of non-const strings. Entries
// start as null, so the unused ones end the vector and are harmless to free.
struct ArgumentVector {
    // The longest case, "deskhop -c FILE -s SERVER -t PROTOCOL", fills entries 0 to 6 and leaves
    // entry 7 as the end. add checks no bound, so a further argument needs a larger MAX_ARGUMENTS.
    std::array<gchar *, MAX_ARGUMENTS + 1> argv{};
    std::size_t count = 0;

    void add(const char *text) { argv[count++] = g_strdup(text); }
    ~ArgumentVector()
    {
        for (gchar *text : argv)
            g_free(text);
    }
};

void show_error(const char *message)
{
    // The message goes through "%s" so that a percent sign in it is not read as a format.
    GtkWidget *dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "%s", message);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

// The result is empty when the client was started; how the client later exits is not reported.
UniqueGError spawn_client(int mode, const char *file, const char *server, const char *protocol)
{
    ArgumentVector arguments;
    arguments.add("deskhop");
    switch (mode) {
    case DESKHOP_LAUNCH_PREFERENCES:
        arguments.add("-p");
        arguments.add("3");
        break;
    case DESKHOP_LAUNCH_QUICK_CONNECT:
        arguments.add("-q");
        break;
    case DESKHOP_LAUNCH_CONNECT:
        arguments.add("-c");
        arguments.add(file);
        break;
    case DESKHOP_LAUNCH_EDIT:
        arguments.add("-e");
        arguments.add(file);
        break;
    case DESKHOP_LAUNCH_NEW:
        arguments.add("-n");
        break;
    default:
        break;
    }
    if (server) {
        arguments.add("-s");
        arguments.add(server);
    }
    if (protocol) {
        arguments.add("-t");
        arguments.add(protocol);
    }

    // Without G_SPAWN_DO_NOT_REAP_CHILD the child is reaped for us.
    GError *error = nullptr;
    // Returns without waiting for the client to end, and the argument copies are no longer needed
    // by then, so they can go with this function.
    g_spawn_async(nullptr, arguments.argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                  nullptr, &error);
    return UniqueGError(error);
}

}  // namespace

void deskhop_applet_launch(int mode, const char *file, const char *server, const char *protocol)
{
    // A missing file would end the vector early and drop what follows it.
    g_return_if_fail(file || (mode != DESKHOP_LAUNCH_CONNECT && mode != DESKHOP_LAUNCH_EDIT));

    UniqueGError error = spawn_client(mode, file, server, protocol);
    if (error)
        show_error(error->message);
}
