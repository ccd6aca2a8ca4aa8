// SPDX-License-Identifier: GPL-2.0-or-later
#include "properties.h"

#include <string.h>

#include <memory>

#include "common/gtk_signals.h"
#include "panel/xfce_ui.h"
#include "result_list.h"
#include "search_runner.h"
#include "search_window.h"

namespace {

// Builds the settings dialog from small helpers for its frames and spin buttons, and runs it
// modally. The controls' signal handlers write straight into the SearchPlugin record, so there is
// no apply step and closing the dialog undoes nothing. Handlers are connected before the starting
// values are set, so a starting value that differs from the widget's default runs its handler too.
// The window's rectangle is taken once, before the window is hidden, and serves as the base for
// corner choices. The result list is laid out again at the end, because the enabled sections may
// have changed.
constexpr guint TABLE_ROWS = 3;  // grows to 4 as cells are attached
constexpr guint TABLE_COLUMNS = 4;
constexpr guint COLUMN_0_SPACING = 5;  // pixels
constexpr gint BOX_SPACING = 5;  // pixels
constexpr gdouble SPIN_MIN = 1, SPIN_MAX = 20, SPIN_STEP = 1;

// The section check buttons, in section order.
const char *const SECTION_LABELS[SECTION_COUNT] = {"Music", "Videos", "Pictures", "Applications", "Files",
                                                   "Folders"};

// Carries the code beside the label because the dialog's order is not that of the codes: "Top
// Left" comes first here, while CORNER_TOP_RIGHT is the lowest code.
struct CornerLabel {
    const char *label;
    gint code;
};
// In the order the dialog lists them.
const CornerLabel CORNER_LABELS[] = {
    {"Top Left", CORNER_TOP_LEFT},
    {"Top Right", CORNER_TOP_RIGHT},
    {"Bottom Left", CORNER_BOTTOM_LEFT},
    {"Bottom Right", CORNER_BOTTOM_RIGHT},
};

constexpr GtkAttachOptions FILL = GtkAttachOptions(GTK_EXPAND | GTK_FILL);

// The four numbers are cell boundaries, with right and bottom exclusive: 1, 3, 3, 4 covers columns
// 1 and 2 of row 3.
void attach(GtkWidget *table, GtkWidget *child, guint left, guint right, guint top, guint bottom)
{
    gtk_table_attach(GTK_TABLE(table), child, left, right, top, bottom, FILL, FILL, 0, 0);
}

GtkWidget *row_label(const char *text)
{
    GtkWidget *label = gtk_label_new(text);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    return label;
}

// The handler keeps the bare pointer, so the field must outlive the button; the fields passed here
// are in the plugin record.
GtkWidget *limit_spin_button(guint *field)
{
    GtkWidget *spin = gtk_spin_button_new_with_range(SPIN_MIN, SPIN_MAX, SPIN_STEP);
    connect<void(GtkSpinButton *)>(spin, "value-changed", [field](GtkSpinButton *button) {
        *field = static_cast<guint>(gtk_spin_button_get_value_as_int(button));
    });
    // Out of range values show clamped, while the field keeps them until changed here.
    guint kept = *field;
    // With 50 in the field the button clamps to 20, its handler writes 20 into the field, and the
    // saved 50 is then put back.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), static_cast<gdouble>(*field));
    *field = kept;
    return spin;
}

GtkWidget *section_frame(SearchPlugin *state)
{
    GtkWidget *frame = gtk_frame_new("Section Selection");
    GtkWidget *box = gtk_vbox_new(FALSE, BOX_SPACING);
    for (int section = 0; section < SECTION_COUNT; ++section) {
        GtkWidget *check = gtk_check_button_new_with_label(SECTION_LABELS[section]);
        connect<void(GtkToggleButton *)>(check, "toggled", [state](GtkToggleButton *button) {
            const char *label = gtk_button_get_label(GTK_BUTTON(button));
            for (int s = 0; s < SECTION_COUNT; ++s) {
                // The section is found by the button's label, so the labels must stay distinct:
                // two equal ones would switch both sections together.
                if (strcmp(label, SECTION_LABELS[s]) == 0)
                    state->section_enabled[s] = gtk_toggle_button_get_active(button);
            }
        });
        // A new check button is off, so only an enabled section runs the handler here, which
        // stores TRUE again.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), state->section_enabled[section] != 0);
        gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(frame), box);
    return frame;
}

GtkWidget *corner_frame(SearchPlugin *state, const WindowRectangle &last)
{
    GtkWidget *frame = gtk_frame_new("Fix Corner When Resizing");
    GtkWidget *box = gtk_vbox_new(FALSE, BOX_SPACING);
    GtkWidget *group_member = nullptr;
    GtkWidget *selected = nullptr;
    for (const CornerLabel &corner : CORNER_LABELS) {
        // The first button gets no group and starts a new one; the later ones join through the
        // button made before them.
        GtkWidget *radio = gtk_radio_button_new_with_label_from_widget(
            group_member ? GTK_RADIO_BUTTON(group_member) : nullptr, corner.label);
        group_member = radio;
        // The rectangle is captured by value, so trying several corners computes them all from the
        // same window position and offsets do not add up.
        connect<void(GtkToggleButton *)>(radio, "toggled", [state, last](GtkToggleButton *button) {
            // One click toggles two buttons, the one left and the one picked; only the picked one
            // may set the corner.
            if (!gtk_toggle_button_get_active(button))
                return;
            const char *label = gtk_button_get_label(GTK_BUTTON(button));
            for (const CornerLabel &c : CORNER_LABELS) {
                if (strcmp(label, c.label) == 0)
                    change_grow_corner(state, c.code, last);
            }
        });
        if (corner.code == state->grow_corner)
            selected = radio;
        gtk_box_pack_start(GTK_BOX(box), radio, FALSE, FALSE, 0);
    }
    // The group's first button shows as selected anyway; the field keeps
    // its value until the user picks one.
    if (selected)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(selected), TRUE);
    gtk_container_add(GTK_CONTAINER(frame), box);
    return frame;
}

}  // namespace

// Reads the remembered point as it stands, so a moved window needs remember_position first.
WindowRectangle last_window_rectangle(const SearchPlugin *state)
{
    WindowRectangle last{state->coord_x, state->coord_y, 0, 0};
    gtk_window_get_size(GTK_WINDOW(state->search_window), &last.width, &last.height);
    // Without an origin from the corner, the remembered point itself serves as the top left; x and
    // y are set again so that nothing the call left in them counts.
    if (!corner_origin(state, last.width, last.height, &last.x, &last.y)) {
        last.x = state->coord_x;
        last.y = state->coord_y;
    }
    return last;
}

void change_grow_corner(SearchPlugin *state, gint corner, const WindowRectangle &last)
{
    state->grow_corner = corner;
    const bool right = corner == CORNER_TOP_RIGHT || corner == CORNER_BOTTOM_RIGHT;
    const bool bottom = corner == CORNER_BOTTOM_RIGHT || corner == CORNER_BOTTOM_LEFT;
    // An unknown code is still stored, with the top left of the rectangle as its point.
    if (corner < CORNER_TOP_RIGHT || corner > CORNER_BOTTOM_LEFT) {
        state->coord_x = last.x;
        state->coord_y = last.y;
        return;
    }
    // For a rectangle at 100, 50 of size 400 by 300, the bottom right corner gives 500, 350 and
    // the top right 500, 50.
    state->coord_x = point_offset(last.x, right ? last.width : 0);
    state->coord_y = point_offset(last.y, bottom ? last.height : 0);
}

void show_properties(XfcePanelPlugin *plugin, SearchPlugin *state)
{
    // Must come before the rectangle is worked out, which starts from the remembered point.
    remember_position(state);
    const WindowRectangle last = last_window_rectangle(state);
    gtk_widget_hide(state->search_window);
    // Nothing may refill the list behind the dialog.
    search_cancel();
    // Paired with the unblock at the end; a return added in between would leave the menu blocked.
    xfce_panel_plugin_block_menu(plugin);

    GtkWidget *dialog = xfce_titled_dialog_new_with_buttons(
        "Properties", GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(plugin))),
        GtkDialogFlags(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_NO_SEPARATOR), GTK_STOCK_CLOSE,
        GTK_RESPONSE_CLOSE, nullptr);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // Destroys the dialog on any response, closing by the window manager included, so the pointer
    // must not be used once gtk_dialog_run returns.
    connect<void(GtkDialog *, gint)>(dialog, "response",
                                     [](GtkDialog *self, gint) { gtk_widget_destroy(GTK_WIDGET(self)); });

    GtkWidget *table = gtk_table_new(TABLE_ROWS, TABLE_COLUMNS, FALSE);
    gtk_table_set_col_spacing(GTK_TABLE(table), 0, COLUMN_0_SPACING);
    attach(table, section_frame(state), 0, 1, 0, 4);

    attach(table, row_label("Show Window Decoration: "), 1, 2, 0, 1);
    GtkWidget *decoration = gtk_check_button_new();
    connect<void(GtkToggleButton *)>(decoration, "toggled", [state](GtkToggleButton *button) {
        state->decorated = gtk_toggle_button_get_active(button);
        gtk_window_set_decorated(GTK_WINDOW(state->search_window), state->decorated != 0);
    });
    // The box starts from what the window itself reports, not from the record's field.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(decoration),
                                 gtk_window_get_decorated(GTK_WINDOW(state->search_window)));
    attach(table, decoration, 2, 3, 0, 1);

    attach(table, row_label("Max Results Per Section: "), 1, 2, 1, 2);
    attach(table, limit_spin_button(&state->max_search_results), 2, 3, 1, 2);
    attach(table, row_label("Min Character to Search: "), 1, 2, 2, 3);
    attach(table, limit_spin_button(&state->min_char_for_search), 2, 3, 2, 3);
    attach(table, corner_frame(state, last), 1, 3, 3, 4);

    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), table);
    gtk_widget_show_all(dialog);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    // Runs a nested main loop and lets go of the GDK lock meanwhile, so workers can take it while
    // the dialog is open.
    gtk_dialog_run(GTK_DIALOG(dialog));

    // Cancelled again before the list is rebuilt, so that no worker made current in the meantime
    // adds rows to the new layout.
    search_cancel();
    reset_results(state);
    xfce_panel_plugin_unblock_menu(plugin);
}
