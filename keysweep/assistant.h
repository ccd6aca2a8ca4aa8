// SPDX-License-Identifier: GPL-2.0-or-later
// The five-page assistant that leads through analysis, backup and cleaning,
// and its two message dialogs.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "common/glib_owners.h"
#include "common/gtk_signals.h"
#include "engine.h"

struct AssistantState;

// A step runs once, 100 ms after its page is shown; it returns FALSE.
using PageStep = gboolean (*)(AssistantState *state);

struct PageRecord {
    GtkWidget *page;
    PageStep step;  // none for pages without work
};

inline void free_pairs(GSList *pairs) { keysweep_pairs_free(pairs); }
using UniquePairs = Owner<GSList, free_pairs>;
using UniqueKeysweep = Owner<Keysweep, keysweep_free>;

struct AssistantState {
    UniqueKeysweep engine;  // empty when keysweep_new gave none
    GtkWidget *assistant;
    std::vector<PageRecord> pages;
    UniquePairs pairs;       // empty before the first analysis and when nothing is cleanable
    GSList *pairs_last;      // the last item of pairs, where the next directory's pairs go
    UniqueGChar backup_name; // the default backup file name, made at the first save
    guint32 ticked_count;
    guint32 cleaned_count;  // ticked keys the cleaning unset
    GtkWidget *status_label;
    GtkWidget *analysis_bar;
    GtkWidget *directories_label;
    GtkWidget *total_label;
    GtkWidget *cleanable_label;
    GtkWidget *details_expander;
    GtkWidget *details_list;
    GtkWidget *note_row;
    GtkWidget *message_label;
    GtkWidget *cleaning_bar;
    GtkWidget *summary_label;
    gint64 last_repaint;        // monotonic microseconds of the last progress shown, 0 for none yet
    UniqueSourceId step_timer;  // the pending step of the page last shown
    gboolean quitting;          // the main loop was told to quit; steps stop early
};

// Builds the window with its five pages and connects its signals; the
// caller shows it and runs the main loop.
AssistantState *keysweep_assistant_new(void);
// Releases the engine, the pairs and the window.
void keysweep_assistant_free(AssistantState *state);

// Ends the program once the running step has returned to the main loop.
void keysweep_quit(AssistantState *state);

// Runs main-loop iterations while events are pending.
void keysweep_process_pending_events(void);

// The error notice: modal, one OK button; quit ends the program after it.
// secondary is shown as it is, never as markup or a format.
void _keysweep_show_error(AssistantState *state, const gchar *primary_markup, const gchar *secondary,
                          gboolean quit);
// A warning notice, modal, one OK button; texts as for the error notice.
void _keysweep_show_notice(AssistantState *state, const gchar *primary_markup, const gchar *secondary);
// The yes/no question; true when the answer was Yes.
gboolean _keysweep_ask_question(AssistantState *state, const gchar *primary_markup,
                                const gchar *secondary);

// The about dialog of the about button.
void keysweep_show_about(GtkWindow *parent);
