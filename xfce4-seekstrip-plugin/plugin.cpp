// SPDX-License-Identifier: GPL-2.0-or-later
#include "plugin.h"

#include "about.h"
#include "common/gtk_signals.h"
#include "locate_process.h"
#include "overflow_folder.h"
#include "properties.h"
#include "result_list.h"
#include "search_runner.h"
#include "search_window.h"
#include "vfs/thunar-vfs.h"

namespace {

constexpr char STATE_KEY[] = "seekstrip-state";

// What the plugin's handlers share. The handlers are connected before the
// record exists and may outlive it, so they reach it through here.
struct PluginContext {
    SearchPlugin *state = nullptr;
};

PluginContext *context_of(XfcePanelPlugin *plugin)
{
    return static_cast<PluginContext *>(g_object_get_data(G_OBJECT(plugin), STATE_KEY));
}

}  // namespace

SearchPlugin *plugin_state(XfcePanelPlugin *plugin)
{
    PluginContext *context = context_of(plugin);
    return context ? context->state : nullptr;
}

void plugin_construct(XfcePanelPlugin *plugin)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_type_init();
    G_GNUC_END_IGNORE_DEPRECATIONS
    thunar_vfs_init();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_threads_init();
    // Held by the main thread until the program entry's main loop returns.
    gdk_threads_enter();
    G_GNUC_END_IGNORE_DEPRECATIONS

    xfce_panel_plugin_menu_show_configure(plugin);
    xfce_panel_plugin_menu_show_about(plugin);

    GtkWidget *button = xfce_create_panel_button();
    gtk_container_add(GTK_CONTAINER(plugin), button);
    xfce_panel_plugin_add_action_widget(plugin, button);
    set_panel_icon(plugin, xfce_panel_plugin_get_size(plugin), button);
    gtk_widget_show_all(button);

    auto *context = new PluginContext;
    g_object_set_data_full(G_OBJECT(plugin), STATE_KEY, context,
                           [](gpointer data) { delete static_cast<PluginContext *>(data); });
    connect<void(XfcePanelPlugin *)>(plugin, "free-data", [](XfcePanelPlugin *self) { plugin_free_data(self); });
    connect<void(XfcePanelPlugin *)>(plugin, "about", [](XfcePanelPlugin *self) { show_about(self); });
    connect<void(XfcePanelPlugin *)>(plugin, "configure-plugin", [context](XfcePanelPlugin *self) {
        if (context->state)
            show_properties(self, context->state);
    });
    connect<void(XfcePanelPlugin *)>(plugin, "save", [context](XfcePanelPlugin *self) {
        if (context->state)
            settings_save(self, context->state);
    });
    connect<void(GtkButton *)>(button, "clicked", [context](GtkButton *) {
        if (context->state)
            toggle_window(context->state);
    });
    connect<gboolean(XfcePanelPlugin *, gint)>(
        plugin, "size-changed", [button](XfcePanelPlugin *self, gint size) { return set_panel_icon(self, size, button); });

    gtk_widget_set_tooltip_text(button, "Seekstrip");

    SearchPlugin *state = search_window_new();
    context->state = state;
    settings_load(plugin, state);
    reset_results(state);
    gtk_window_set_decorated(GTK_WINDOW(state->search_window), state->decorated != 0);
}

void plugin_free_data(XfcePanelPlugin *plugin)
{
    PluginContext *context = context_of(plugin);
    if (!context || !context->state)
        return;
    SearchPlugin *state = context->state;
    settings_save(plugin, state);
    // No handler may reach the record from here on.
    context->state = nullptr;
    // Stops every search before the window and the record go; exports hold
    // copies of what they need.
    search_window_destroy(state);
    locate_processes_end();
    thunar_vfs_shutdown();
    overflow_folder_remove();
}
