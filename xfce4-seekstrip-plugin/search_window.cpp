// SPDX-License-Identifier: GPL-2.0-or-later
#include "search_window.h"

#include <gdk/gdkkeysyms.h>
#include <string.h>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "open_results.h"
#include "panel/xfce_ui.h"
#include "result_list.h"
#include "search_runner.h"

namespace {

using UniqueDesktopEntry = Owner<XfceDesktopEntry, xfce_desktop_entry_free>;

constexpr gint BOX_SPACING = 5;  // pixels between the list and the entry

// The model text of the selected row, or none.
UniqueGChar selected_text(GtkTreeView *view)
{
    GtkTreeModel *model = nullptr;
    GtkTreeIter row;
    gchar *text = nullptr;
    if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &row))
        gtk_tree_model_get(model, &row, COLUMN_TEXT, &text, -1);
    return UniqueGChar(text);
}

void activate_selected(SearchPlugin *state, GtkTreeView *view)
{
    if (UniqueGChar text = selected_text(view))
        activate_row(state, text.get());
}

gboolean entry_key_released(SearchPlugin *state, GdkEventKey *event)
{
    if (event->keyval == GDK_KEY_F4 || event->keyval == GDK_KEY_Escape) {
        toggle_window(state);
        return TRUE;
    }
    return FALSE;
}

// The keys the list answers itself; every other key goes on with the query.
bool list_key(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_F4:
    case GDK_KEY_Escape:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
        return true;
    default:
        return false;
    }
}

// Typing on the list goes on with the query: the press itself is handed to
// the entry, which then has the focus for the presses and releases that
// follow, so that the text is exactly what typing into the entry gives,
// however presses and releases of several keys interleave. A modifier alone
// (Shift held for the next letter) stays with the list.
gboolean list_key_pressed(GdkEventKey *event, GtkEntry *entry)
{
    if (list_key(event->keyval) || event->is_modifier)
        return FALSE;
    gtk_widget_grab_focus(GTK_WIDGET(entry));
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
    gtk_widget_event(GTK_WIDGET(entry), reinterpret_cast<GdkEvent *>(event));
    return TRUE;
}

gboolean list_key_released(SearchPlugin *state, GtkTreeView *view, GdkEventKey *event)
{
    switch (event->keyval) {
    case GDK_KEY_F4:
    case GDK_KEY_Escape:
        toggle_window(state);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        activate_selected(state, view);
        return TRUE;
    default:
        // Up and Down moved the selection on their press; typed keys went
        // to the entry with theirs.
        return TRUE;
    }
}

gboolean list_button_pressed(SearchPlugin *state, GtkTreeView *view, GdkEventButton *event)
{
    if (event->type != GDK_2BUTTON_PRESS)
        return FALSE;  // the first click selects
    activate_selected(state, view);
    return TRUE;
}

// A desktop entry's translated Name; empty when it has none.
std::string desktop_entry_name(const char *file)
{
    const gchar *keys[] = {"Name", "Exec", "Icon"};
    UniqueDesktopEntry entry(xfce_desktop_entry_new(file, keys, G_N_ELEMENTS(keys)));
    gchar *value = nullptr;
    if (!entry || !xfce_desktop_entry_get_string(entry.get(), "Name", TRUE, &value))
        return {};
    UniqueGChar owned(value);
    return value;
}

}  // namespace

SearchPlugin *search_window_new(void)
{
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);

    GtkListStore *store = result_store_new();
    SearchPlugin *state = search_plugin_new(window, store);
    connect<void(GtkWidget *, GtkRequisition *)>(
        window, "size-request",
        [state](GtkWidget *widget, GtkRequisition *requisition) { place_window(widget, requisition, state); });

    GtkWidget *box = gtk_vbox_new(FALSE, BOX_SPACING);
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "Icon", gtk_cell_renderer_pixbuf_new(),
                                                "pixbuf", COLUMN_ICON, nullptr);
    GtkCellRenderer *text_cell = gtk_cell_renderer_text_new();
    GtkTreeViewColumn *text_column = gtk_tree_view_column_new_with_attributes("Text", text_cell, "text",
                                                                              COLUMN_TEXT, nullptr);
    gtk_tree_view_column_set_resizable(text_column, FALSE);
    gtk_tree_view_column_set_sizing(text_column, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
    gtk_tree_view_column_set_cell_data_func(text_column, text_cell, render_text, state, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), text_column);

    gtk_box_pack_start(GTK_BOX(box), view, FALSE, FALSE, 0);
    GtkWidget *entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);

    connect<gboolean(GtkWidget *, GdkEventKey *)>(view, "key-press-event",
                                                  [entry](GtkWidget *, GdkEventKey *event) {
                                                      return list_key_pressed(event, GTK_ENTRY(entry));
                                                  });
    connect<gboolean(GtkWidget *, GdkEventKey *)>(view, "key-release-event",
                                                  [state](GtkWidget *widget, GdkEventKey *event) {
                                                      return list_key_released(state, GTK_TREE_VIEW(widget), event);
                                                  });
    connect<gboolean(GtkWidget *, GdkEventButton *)>(
        view, "button-press-event", [state](GtkWidget *widget, GdkEventButton *event) {
            return list_button_pressed(state, GTK_TREE_VIEW(widget), event);
        });
    connect<gboolean(GtkWidget *, GdkEventKey *)>(
        entry, "key-release-event", [state](GtkWidget *, GdkEventKey *event) { return entry_key_released(state, event); });
    connect<void(GtkEditable *)>(entry, "changed", [state](GtkEditable *editable) { search_changed(editable, state); });

    state->query_entry = entry;
    gtk_container_add(GTK_CONTAINER(window), box);
    return state;
}

void search_window_destroy(SearchPlugin *state)
{
    search_cancel();
    GtkListStore *store = state->result_store;
    gtk_widget_destroy(state->search_window);
    search_plugin_free(state);
    g_object_unref(store);
}

void toggle_window(SearchPlugin *state)
{
    GtkWidget *window = state->search_window;
    if (gtk_widget_get_visible(window)) {
        remember_position(state);
        gtk_widget_hide(window);
        // A too-short query stops any running search.
        gtk_entry_set_text(GTK_ENTRY(state->query_entry), "");
        reset_results(state);
    } else {
        // The size request of showing puts the fixed corner at the point.
        gtk_window_move(GTK_WINDOW(window), state->coord_x, state->coord_y);
        gtk_widget_show_all(window);
    }
}

void remember_position(SearchPlugin *state)
{
    gint x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(state->search_window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(state->search_window), &width, &height);
    switch (state->grow_corner) {
    case CORNER_TOP_RIGHT:
        state->coord_x = x + width;
        state->coord_y = y;
        break;
    case CORNER_TOP_LEFT:
        state->coord_x = x;
        state->coord_y = y;
        break;
    case CORNER_BOTTOM_RIGHT:
        state->coord_x = x + width;
        state->coord_y = y + height;
        break;
    case CORNER_BOTTOM_LEFT:
        state->coord_x = x;
        state->coord_y = y + height;
        break;
    default:
        break;
    }
}

gboolean corner_origin(const SearchPlugin *state, gint width, gint height, gint *x, gint *y)
{
    switch (state->grow_corner) {
    case CORNER_TOP_RIGHT:
        *x = state->coord_x - width;
        *y = state->coord_y;
        return TRUE;
    case CORNER_TOP_LEFT:
        *x = state->coord_x;
        *y = state->coord_y;
        return TRUE;
    case CORNER_BOTTOM_RIGHT:
        *x = state->coord_x - width;
        *y = state->coord_y - height;
        return TRUE;
    case CORNER_BOTTOM_LEFT:
        *x = state->coord_x;
        *y = state->coord_y - height;
        return TRUE;
    default:
        return FALSE;
    }
}

void place_window(GtkWidget *window, GtkRequisition *requisition, SearchPlugin *state)
{
    gint x = 0, y = 0;
    if (corner_origin(state, requisition->width, requisition->height, &x, &y))
        gtk_window_move(GTK_WINDOW(window), x, y);
}

std::string row_label(const SearchPlugin *state, const char *text)
{
    const char *slash = strrchr(text, '/');
    if (!slash) {
        for (int section = 0; section < SECTION_COUNT; ++section) {
            if (strcmp(text, SECTION_TITLES[section]) == 0 && state->hit_count[section] != 0) {
                UniqueGChar label(g_strdup_printf("%s (%i)", text, state->hit_count[section]));
                return label.get();
            }
        }
        return text;  // a header without hits, the spacer, "more..."
    }
    if (strstr(slash + 1, ".desktop")) {
        std::string name = desktop_entry_name(text);
        // A folder so named or a broken entry shows its base name.
        if (!name.empty())
            return name;
    }
    return slash + 1;
}

void render_text(GtkTreeViewColumn *, GtkCellRenderer *cell, GtkTreeModel *model, GtkTreeIter *row, gpointer data)
{
    gchar *text = nullptr;
    gtk_tree_model_get(model, row, COLUMN_TEXT, &text, -1);
    UniqueGChar owned(text);
    // A row without text must not keep the text of the row drawn before it.
    g_object_set(cell, "text", text ? row_label(static_cast<const SearchPlugin *>(data), text).c_str() : "",
                 nullptr);
}
