// SPDX-License-Identifier: GPL-2.0-or-later
#include "search_window.h"

#include <gdk/gdkkeysyms.h>
#include <string.h>

#include <algorithm>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "common/work_area.h"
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

// The part of the screen that windows may use around the point.
GdkRectangle work_area(GtkWidget *window, gint x, gint y)
{
    GdkScreen *screen = gtk_widget_get_screen(window);
    return monitor_work_area(screen, gdk_screen_get_monitor_at_point(screen, x, y));
}

// What the window manager's frame adds on each side, in pixels; none before
// the window is shown or without decorations.
struct FrameExtents {
    gint left = 0, top = 0, right = 0, bottom = 0;
};

FrameExtents frame_extents(GtkWidget *window)
{
    FrameExtents extents;
    GdkWindow *own = gtk_widget_get_window(window);
    if (!own || !gdk_window_is_viewable(own))
        return extents;
    GdkRectangle frame;
    gdk_window_get_frame_extents(own, &frame);
    gint x = 0, y = 0;
    gdk_window_get_origin(own, &x, &y);
    extents.left = x - frame.x;
    extents.top = y - frame.y;
    extents.right = frame.width - gdk_window_get_width(own) - extents.left;
    extents.bottom = frame.height - gdk_window_get_height(own) - extents.top;
    return extents;
}

// Where the window may lie, asked of the X server once per show (and once
// its frame is known), not at each of the many size requests while rows
// stream in: each question is a round trip.
struct ScreenRoom {
    GdkRectangle area{};
    FrameExtents frame;
    bool known = false;
};

constexpr char ROOM_KEY[] = "seekstrip-screen-room";

ScreenRoom &room_of(GtkWidget *window)
{
    auto *room = static_cast<ScreenRoom *>(g_object_get_data(G_OBJECT(window), ROOM_KEY));
    if (!room) {
        room = new ScreenRoom;
        g_object_set_data_full(G_OBJECT(window), ROOM_KEY, room,
                               [](gpointer data) { delete static_cast<ScreenRoom *>(data); });
    }
    return *room;
}

const ScreenRoom &current_room(const SearchPlugin *state)
{
    ScreenRoom &room = room_of(state->search_window);
    if (!room.known) {
        room.area = work_area(state->search_window, state->coord_x, state->coord_y);
        room.frame = frame_extents(state->search_window);
        room.known = true;
    }
    return room;
}

void forget_room(GtkWidget *window)
{
    room_of(window).known = false;
}

// The list asks for all its rows while they fit on the screen with the
// rest of the window; beyond that for the screen's height, or width (a long
// base name), and scrolls.
void cap_list_height(GtkWidget *scroller, GtkRequisition *requisition, SearchPlugin *state)
{
    GtkWidget *list = gtk_bin_get_child(GTK_BIN(scroller));
    GtkRequisition rows;
    gtk_widget_get_child_requisition(list, &rows);
    GtkRequisition entry;
    gtk_widget_size_request(state->query_entry, &entry);
    GtkWidget *window = state->search_window;
    const ScreenRoom &screen = current_room(state);
    const GdkRectangle &area = screen.area;
    const FrameExtents &frame = screen.frame;
    const gint border = gint(gtk_container_get_border_width(GTK_CONTAINER(window)));
    gint spacing = 0;
    gtk_widget_style_get(scroller, "scrollbar-spacing", &spacing, nullptr);
    GtkScrolledWindow *scrolled = GTK_SCROLLED_WINDOW(scroller);
    const gint wide_room = std::max(1, area.width - frame.left - frame.right - 2 * border);
    const gint room = std::max(1, area.height - frame.top - frame.bottom - 2 * border - entry.height - BOX_SPACING);
    requisition->width = rows.width;
    requisition->height = rows.height;
    if (rows.width > wide_room) {
        GtkRequisition bar;
        gtk_widget_size_request(gtk_scrolled_window_get_hscrollbar(scrolled), &bar);
        requisition->width = wide_room;
        requisition->height += bar.height + spacing;
    }
    if (requisition->height > room) {
        GtkRequisition bar;
        gtk_widget_size_request(gtk_scrolled_window_get_vscrollbar(scrolled), &bar);
        requisition->width = std::min(requisition->width + bar.width + spacing, wide_room);
        requisition->height = room;
    }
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
    // Shown, the window manager's frame is known: placed again with it.
    connect<gboolean(GtkWidget *, GdkEvent *)>(window, "map-event", [](GtkWidget *widget, GdkEvent *) {
        forget_room(widget);
        gtk_widget_queue_resize(widget);
        return gboolean(FALSE);
    });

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
    // Rows only come while a search runs, so the column only widens then;
    // growing, it measures only the rows added or changed (a header whose
    // count grows), where sizing itself to the widest would measure every
    // row again at each change. A list laid out afresh is measured afresh.
    gtk_tree_view_column_set_sizing(text_column, GTK_TREE_VIEW_COLUMN_GROW_ONLY);
    gtk_tree_view_column_set_cell_data_func(text_column, text_cell, render_text, state, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), text_column);
    gulong cleared = connect<void(GtkTreeModel *, GtkTreePath *)>(
        store, "row-deleted", [view](GtkTreeModel *model, GtkTreePath *) {
            if (gtk_tree_model_iter_n_children(model, nullptr) == 0)
                gtk_tree_view_columns_autosize(GTK_TREE_VIEW(view));
        });
    connect<void(GtkWidget *)>(view, "destroy",
                               [store, cleared](GtkWidget *) { g_signal_handler_disconnect(store, cleared); });

    // Scrolled only when the rows would not fit on the screen.
    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    connect<void(GtkWidget *, GtkRequisition *)>(
        scroller, "size-request",
        [state](GtkWidget *widget, GtkRequisition *requisition) { cap_list_height(widget, requisition, state); });
    gtk_box_pack_start(GTK_BOX(box), scroller, FALSE, FALSE, 0);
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

GtkTreeView *search_window_list(const SearchPlugin *state)
{
    GtkWidget *box = gtk_bin_get_child(GTK_BIN(state->search_window));
    GList *children = gtk_container_get_children(GTK_CONTAINER(box));
    auto *view = GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(children->data)));
    g_list_free(children);
    return view;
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
        forget_room(window);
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

gint point_offset(gint point, gint length)
{
    return gint(std::clamp<gint64>(gint64(point) + length, G_MININT, G_MAXINT));
}

gboolean corner_origin(const SearchPlugin *state, gint width, gint height, gint *x, gint *y)
{
    switch (state->grow_corner) {
    case CORNER_TOP_RIGHT:
        *x = point_offset(state->coord_x, -width);
        *y = state->coord_y;
        return TRUE;
    case CORNER_TOP_LEFT:
        *x = state->coord_x;
        *y = state->coord_y;
        return TRUE;
    case CORNER_BOTTOM_RIGHT:
        *x = point_offset(state->coord_x, -width);
        *y = point_offset(state->coord_y, -height);
        return TRUE;
    case CORNER_BOTTOM_LEFT:
        *x = state->coord_x;
        *y = point_offset(state->coord_y, -height);
        return TRUE;
    default:
        return FALSE;
    }
}

void place_window(GtkWidget *window, GtkRequisition *requisition, SearchPlugin *state)
{
    gint x = 0, y = 0;
    if (!corner_origin(state, requisition->width, requisition->height, &x, &y))
        return;
    // Shifted as little as keeps the whole window, frame and all, inside the
    // work area: rows beyond the screen's edge could be neither seen nor clicked.
    const ScreenRoom &room = current_room(state);
    const GdkRectangle &area = room.area;
    const FrameExtents &frame = room.frame;
    const gint width = requisition->width + frame.left + frame.right;
    const gint height = requisition->height + frame.top + frame.bottom;
    x = std::max(area.x, std::min(x, area.x + area.width - width));
    y = std::max(area.y, std::min(y, area.y + area.height - height));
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
