// SPDX-License-Identifier: GPL-2.0-or-later
// The plugin's toplevel: a plug in the panel's socket, or, started by hand,
// an icon in the notification area or a small window that stands in for the
// panel.
#include <glib-unix.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "common/locks.h"
#include "common/system_tray.h"
#include "panel/panel_plugin_private.h"

namespace {

constexpr gint DEFAULT_SIZE = 32;  // pixels
constexpr gint MAX_SIZE = 512;  // pixels; more is no panel
constexpr char STANDALONE_TITLE[] = "Seekstrip panel";

using UniqueOptionContext = Owner<GOptionContext, g_option_context_free>;

struct PanelOptions {
    gchar *socket_id = nullptr;
    gchar *name = nullptr;
    gchar *unique_id = nullptr;
    gchar *display_name = nullptr;
    gint size = DEFAULT_SIZE;
    // Started by hand, the form asked for; neither: the notification area
    // when the screen has one.
    gboolean tray = FALSE;
    gboolean window = FALSE;
    ~PanelOptions()
    {
        g_free(socket_id);
        g_free(name);
        g_free(unique_id);
        g_free(display_name);
    }
};

// The name and id make the settings file's name, so neither may leave its folder.
bool valid_file_name_part(const char *part)
{
    return part && *part && !strchr(part, '/') && strcmp(part, ".") != 0 && strcmp(part, "..") != 0;
}

bool parse_socket_id(const char *text, GdkNativeWindow *socket_id)
{
    gchar *end = nullptr;
    errno = 0;
    guint64 value = g_ascii_strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end || value == 0 || value > G_MAXUINT32)
        return false;
    *socket_id = static_cast<GdkNativeWindow>(value);
    return true;
}

bool parse_options(gint argc, gchar **argv, PanelOptions *options)
{
    GOptionEntry entries[] = {
        {"socket-id", 0, 0, G_OPTION_ARG_STRING, &options->socket_id, "The panel's socket to embed into", "ID"},
        // Not --name: GTK takes that for the program name.
        {"plugin-name", 0, 0, G_OPTION_ARG_STRING, &options->name, "The plugin's name", "NAME"},
        {"unique-id", 0, 0, G_OPTION_ARG_STRING, &options->unique_id, "This instance's id on the panel", "ID"},
        {"display-name", 0, 0, G_OPTION_ARG_STRING, &options->display_name, "The name the panel shows",
         "NAME"},
        {"size", 0, 0, G_OPTION_ARG_INT, &options->size, "The panel's size", "PIXELS"},
        {"tray", 0, 0, G_OPTION_ARG_NONE, &options->tray,
         "Without --socket-id: show the icon in the notification area, once there is one", nullptr},
        {"window", 0, 0, G_OPTION_ARG_NONE, &options->window,
         "Without --socket-id: show the button in a panel-like window", nullptr},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    UniqueOptionContext context(g_option_context_new("- a search button for the panel"));
    g_option_context_add_main_entries(context.get(), entries, nullptr);
    g_option_context_set_ignore_unknown_options(context.get(), FALSE);
    // The parser takes out what it reads; the caller's vector stays whole.
    std::unique_ptr<gchar *[]> copy(new gchar *[argc + 1]);
    for (gint i = 0; i < argc; ++i)
        copy[i] = argv[i];
    copy[argc] = nullptr;
    gchar **args = copy.get();
    gint count = argc;
    GError *raw_error = nullptr;
    if (!g_option_context_parse(context.get(), &count, &args, &raw_error)) {
        UniqueGError error(raw_error);
        fprintf(stderr, "%s: %s\n", g_get_prgname(), error->message);
        return false;
    }
    if (options->tray && options->window) {
        fprintf(stderr, "%s: --tray and --window exclude each other\n", g_get_prgname());
        return false;
    }
    if (count > 1) {
        fprintf(stderr, "%s: unexpected argument \"%s\"\n", g_get_prgname(), args[1]);
        return false;
    }
    if (!options->name)
        options->name = g_strdup("seekstrip");
    if (!options->unique_id)
        options->unique_id = g_strdup("0");
    if (!options->display_name)
        options->display_name = g_strdup("Seekstrip");
    if (!valid_file_name_part(options->name) || !valid_file_name_part(options->unique_id)) {
        fprintf(stderr, "%s: the name and the unique id may not hold \"/\" or be \".\" or \"..\"\n",
                g_get_prgname());
        return false;
    }
    if (options->size < 1 || options->size > MAX_SIZE) {
        fprintf(stderr, "%s: the size must lie between 1 and %d pixels\n", g_get_prgname(), MAX_SIZE);
        return false;
    }
    return true;
}

// A panel's request, sent to the plug's window.
gboolean handle_client_event(XfcePanelPlugin *plugin, GdkEventClient *event)
{
    if (event->message_type != gdk_atom_intern_static_string(PANEL_PLUGIN_MESSAGE) || event->data_format != 32)
        return FALSE;
    switch (event->data.l[0]) {
    case PANEL_PLUGIN_SIZE:
        if (event->data.l[1] >= 1 && event->data.l[1] <= MAX_SIZE)
            panel_plugin_set_size(plugin, static_cast<gint>(event->data.l[1]));
        break;
    case PANEL_PLUGIN_SAVE:
        panel_plugin_emit(plugin, "save");
        break;
    case PANEL_PLUGIN_ABOUT:
        panel_plugin_emit(plugin, "about");
        break;
    case PANEL_PLUGIN_CONFIGURE:
        panel_plugin_emit(plugin, "configure-plugin");
        break;
    case PANEL_PLUGIN_REMOVE:
        xfce_panel_plugin_remove(plugin);
        break;
    default:
        break;
    }
    return TRUE;
}

GtkWidget *standalone_window(XfcePanelPlugin *plugin)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), STANDALONE_TITLE);
    gtk_window_set_default_size(GTK_WINDOW(window), 4 * plugin->size, plugin->size);
    // Any height is a panel size, even one below what the button asks for now.
    GdkGeometry hints{};
    hints.min_width = 1;
    hints.min_height = 1;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    GtkWidget *box = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(plugin), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show(box);
    // The window's height is the panel's size.
    connect<gboolean(GtkWidget *, GdkEventConfigure *)>(
        window, "configure-event", [plugin](GtkWidget *, GdkEventConfigure *event) {
            if (event->height != plugin->size && event->height <= MAX_SIZE)
                panel_plugin_set_size(plugin, event->height);
            return FALSE;
        });
    return window;
}

void close_dialogs()
{
    // Held, since a response may destroy other windows of the list.
    UniqueGList<g_object_unref> windows(gtk_window_list_toplevels());
    g_list_foreach(windows.get(), [](gpointer window, gpointer) { g_object_ref(window); }, nullptr);
    for (GList *window = windows.get(); window; window = window->next)
        if (GTK_IS_DIALOG(window->data) && gtk_widget_get_visible(GTK_WIDGET(window->data)))
            gtk_dialog_response(GTK_DIALOG(window->data), GTK_RESPONSE_DELETE_EVENT);
}

}  // namespace

GtkWidget *xfce_external_panel_plugin_new(gint argc, gchar **argv, XfcePanelPluginFunc construct)
{
    PanelOptions options;
    if (!parse_options(argc, argv, &options))
        return nullptr;
    GdkNativeWindow socket_id = 0;
    if (options.socket_id && !parse_socket_id(options.socket_id, &socket_id)) {
        fprintf(stderr, "%s: \"%s\" is no socket id\n", g_get_prgname(), options.socket_id);
        return nullptr;
    }

    // A plug for a window that is not there would wait unseen for ever.
    if (socket_id != 0) {
        UniqueGObject<GdkWindow> socket_window(gdk_window_foreign_new(socket_id));
        if (!socket_window) {
            fprintf(stderr, "%s: there is no window %s to embed into\n", g_get_prgname(), options.socket_id);
            return nullptr;
        }
    }
    auto *plugin = XFCE_PANEL_PLUGIN(g_object_new(XFCE_TYPE_PANEL_PLUGIN, nullptr));
    panel_plugin_setup(plugin, options.name, options.unique_id, options.display_name, options.size,
                       socket_id != 0);
    // A panel's socket wins over what was asked for by hand.
    bool in_tray = socket_id == 0 && !options.window
                   && (options.tray || system_tray_present(gdk_screen_get_default()));
    GtkWidget *toplevel;
    if (socket_id != 0) {
        toplevel = gtk_plug_new(socket_id);
        gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(plugin));
    } else if (in_tray) {
        toplevel = panel_tray_toplevel(plugin);
    } else {
        toplevel = standalone_window(plugin);
    }
    connect<gboolean(GtkWidget *, GdkEventClient *)>(
        toplevel, "client-event",
        [plugin](GtkWidget *, GdkEventClient *event) { return handle_client_event(plugin, event); });
    // The panel went away, or the window was closed: as Remove.
    connect<gboolean(GtkWidget *, GdkEvent *)>(toplevel, "delete-event", [plugin](GtkWidget *, GdkEvent *) {
        xfce_panel_plugin_remove(plugin);
        return TRUE;
    });
    if (!in_tray)
        connect<void(GtkWidget *)>(plugin, "show", [toplevel](GtkWidget *) { gtk_widget_show(toplevel); });
    // Asked to end (at logout, say): as Remove, so that nothing set since
    // the last save is lost. A dialog running its own loop (Properties,
    // About) is answered first as if closed, or the end would wait for the
    // user; the removal then follows its close. The sources, each with a
    // reference to the plugin, live as long as the process; a second signal
    // finds it removed.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        g_unix_signal_add_full(G_PRIORITY_DEFAULT, signal_number, [](gpointer data) {
            GdkLock lock;
            close_dialogs();
            xfce_panel_plugin_remove(XFCE_PANEL_PLUGIN(data));
            return gboolean(G_SOURCE_CONTINUE);
        }, g_object_ref(plugin), g_object_unref);
    }

    construct(plugin);
    if (in_tray)
        panel_tray_follow_button(plugin);
    return GTK_WIDGET(plugin);
}
