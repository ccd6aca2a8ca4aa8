// SPDX-License-Identifier: GPL-2.0-or-later
// The assistant window: its five pages, the steps that run the analysis and
// the cleaning, the ticks of the details list and the leave question.
#include "assistant.h"

#include <glib/gi18n.h>

#include <memory>
#include <string>

#include "backup.h"
#include "common/text_cut.h"

namespace {

enum Page { PAGE_WELCOME, PAGE_ANALYSIS, PAGE_RESULT, PAGE_CLEANING, PAGE_SUMMARY, N_PAGES };
enum Column { COLUMN_TICK, COLUMN_KEY, COLUMN_VALUE, N_COLUMNS };

// Milliseconds between showing a page and running its step, so the page is
// drawn before the work starts.
constexpr guint STEP_DELAY = 100;

// Microseconds between two showings of progress (and the event handling that
// draws them): smooth to the eye, and a long analysis or cleaning spends its
// time on GConf rather than on drawing a bar once per directory or key.
constexpr gint64 REPAINT_INTERVAL = 50 * 1000;

// Characters of a value's text the details list shows. The list lays out
// a value of pages of text (a stored document, a long history) in time that
// grows with the square of its lines, holding the window up for minutes;
// the backup holds every value whole.
constexpr glong SHOWN_VALUE_CHARS = 200;

struct PendingStep {
    AssistantState *state;
    gint page;
};

GtkAssistant *assistant_of(AssistantState *state) { return GTK_ASSISTANT(state->assistant); }

// A step goes on only while its own page is shown and nobody asked to quit:
// a Back, a Forward or a closed window during event processing ends it.
gboolean step_is_current(AssistantState *state, gint page)
{
    return !state->quitting && gtk_assistant_get_current_page(assistant_of(state)) == page;
}

void move_on(AssistantState *state, gint page)
{
    if (!step_is_current(state, page))
        return;
    GtkAssistant *assistant = assistant_of(state);
    gtk_assistant_set_page_complete(assistant, state->pages[page].page, TRUE);
    gtk_widget_set_sensitive(assistant->back, FALSE);
    gtk_button_clicked(GTK_BUTTON(assistant->forward));
}

// The value's text as GConf renders it, up to its first line break and
// SHOWN_VALUE_CHARS characters; an ellipsis marks a cut.
std::string shown_value(const GConfValue *value)
{
    UniqueGChar text(gconf_value_to_string(value));
    if (!g_utf8_validate(text.get(), -1, NULL))
        text.reset(g_utf8_make_valid(text.get(), -1));
    return text_cut(text.get(), SHOWN_VALUE_CHARS, 1);
}

void set_count(GtkWidget *label, guint32 count)
{
    UniqueGChar text(g_strdup_printf("%u", count));
    gtk_label_set_text(GTK_LABEL(label), text.get());
}

// Whether progress is due to be shown again; true at the first call after
// start_bar.
gboolean repaint_due(AssistantState *state)
{
    gint64 now = g_get_monotonic_time();
    if (state->last_repaint != 0 && now - state->last_repaint < REPAINT_INTERVAL)
        return FALSE;
    state->last_repaint = now;
    return TRUE;
}

void start_bar(AssistantState *state, GtkWidget *bar)
{
    gtk_progress_bar_set_orientation(GTK_PROGRESS_BAR(bar), GTK_PROGRESS_LEFT_TO_RIGHT);
    gtk_progress_bar_set_ellipsize(GTK_PROGRESS_BAR(bar), PANGO_ELLIPSIZE_MIDDLE);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), 0.0);
    keysweep_process_pending_events();
    state->last_repaint = 0;
}

// text and fraction belong together: both are shown, or neither until the
// next call that is due. Events (Back, Cancel, a closed window) are handled
// here too, so a step notices them within the interval.
void show_progress(AssistantState *state, GtkWidget *bar, const gchar *text, gdouble fraction)
{
    if (!repaint_due(state))
        return;
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar), text);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), fraction);
    keysweep_process_pending_events();
}

void show_failure(AssistantState *state, const gchar *primary_markup, const GError *error)
{
    _keysweep_show_error(state, primary_markup, error->message, TRUE);
}

void append_pairs(AssistantState *state, GSList *pairs)
{
    if (!pairs)
        return;
    if (state->pairs)
        state->pairs_last->next = pairs;
    else
        state->pairs.reset(pairs);
    state->pairs_last = g_slist_last(pairs);
}

// The walk lists directories for as long as a second on a large database:
// the window repaints meanwhile, at the same pace as the bars.
void walk_hook(gpointer data)
{
    if (repaint_due(static_cast<AssistantState *>(data)))
        keysweep_process_pending_events();
}

gboolean analysis_step(AssistantState *state)
{
    state->pairs.reset();
    state->pairs_last = NULL;
    gtk_label_set_text(GTK_LABEL(state->status_label), _("Retrieving the GConf directories..."));
    keysweep_process_pending_events();
    if (!step_is_current(state, PAGE_ANALYSIS))
        return FALSE;

    Keysweep *engine = state->engine.get();
    GError *raw_error = NULL;
    state->last_repaint = 0;
    keysweep_update(engine, &raw_error);
    UniqueGError error(raw_error);
    if (error) {
        show_failure(state, _("<span weight=\"bold\" size=\"larger\">Failed during the initialization</span>"), error.get());
        return FALSE;
    }
    if (!step_is_current(state, PAGE_ANALYSIS))
        return FALSE;

    gtk_label_set_text(GTK_LABEL(state->status_label), _("Analyzing the GConf directories..."));
    keysweep_process_pending_events();
    guint32 n_dirs = keysweep_n_dirs(engine);
    start_bar(state, state->analysis_bar);
    for (guint32 i = 0; i < n_dirs; i++) {
        show_progress(state, state->analysis_bar, keysweep_get_current_dir(engine), gdouble(i) / n_dirs);
        if (!step_is_current(state, PAGE_ANALYSIS))
            return FALSE;
        raw_error = NULL;
        GSList *pairs = keysweep_get_unknown_pairs_at_current_dir(engine, &raw_error);
        error.reset(raw_error);
        if (error) {
            if (pairs)
                keysweep_pairs_free(pairs);
            show_failure(state, _("<span weight=\"bold\" size=\"larger\">Failed during analyzing the GConf key</span>"), error.get());
            return FALSE;
        }
        append_pairs(state, pairs);
    }
    move_on(state, PAGE_ANALYSIS);
    return FALSE;
}

void fill_result_page(AssistantState *state)
{
    Keysweep *engine = state->engine.get();
    set_count(state->directories_label, keysweep_n_dirs(engine));
    set_count(state->total_label, keysweep_n_pairs(engine));
    set_count(state->cleanable_label, keysweep_n_unknown_pairs(engine));
    state->ticked_count = 0;
    if (keysweep_n_unknown_pairs(engine) == 0) {
        gtk_widget_hide(state->details_expander);
        gtk_widget_hide(state->note_row);
        gtk_label_set_text(GTK_LABEL(state->message_label), _("Luckily, there are no GConf keys can be cleaned up."));
        return;
    }
    UniqueGObject<GtkListStore> store(gtk_list_store_new(N_COLUMNS, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING));
    for (GSList *item = state->pairs.get(); item && item->next; item = item->next->next) {
        auto *value = static_cast<GConfValue *>(item->next->data);
        std::string text = shown_value(value);
        // A key the backup cannot hold is cleaned only when the user asks,
        // and a mandatory one, whose unset fails and ends the cleaning, too.
        gboolean ticked = keysweep_backup_can_hold(value) &&
                          !keysweep_is_mandatory(state->engine.get(), static_cast<const gchar *>(item->data));
        if (ticked)
            state->ticked_count++;
        gtk_list_store_insert_with_values(store.get(), NULL, -1, COLUMN_TICK, ticked, COLUMN_KEY, item->data,
                                          COLUMN_VALUE, text.c_str(), -1);
    }
    gtk_tree_view_set_model(GTK_TREE_VIEW(state->details_list), GTK_TREE_MODEL(store.get()));
    gtk_widget_show(state->details_expander);
    gtk_widget_show(state->note_row);
    gtk_label_set_text(GTK_LABEL(state->message_label), _("Please press Forward button to clean up the GConf keys."));
}

gboolean result_step(AssistantState *state)
{
    fill_result_page(state);
    gtk_assistant_set_page_complete(assistant_of(state), state->pages[PAGE_RESULT].page, TRUE);
    return FALSE;
}

// Unsets the ticked keys of model in list order, each only while it still
// holds the value the analysis found (and the backup holds); false when the
// program must end.
gboolean unset_ticked_keys(AssistantState *state, GtkTreeModel *model)
{
    GtkTreeIter iter;
    guint32 done = 0;
    // The rows were made from the pairs, one each, in order.
    GSList *pair = state->pairs.get();
    for (gboolean valid = model && gtk_tree_model_get_iter_first(model, &iter); valid;
         valid = gtk_tree_model_iter_next(model, &iter), pair = pair && pair->next ? pair->next->next : NULL) {
        gboolean ticked = FALSE;
        gchar *raw_key = NULL;
        gtk_tree_model_get(model, &iter, COLUMN_TICK, &ticked, COLUMN_KEY, &raw_key, -1);
        UniqueGChar key(raw_key);
        if (!ticked)
            continue;
        done++;
        show_progress(state, state->cleaning_bar, key.get(), gdouble(done) / state->ticked_count);
        if (state->quitting)
            return TRUE;  // what is unset so far is still written out
        const gchar *failed = _("<span weight=\"bold\" size=\"larger\">Failed during cleaning GConf key up.</span>");
        const auto *analysed = pair && pair->next && g_strcmp0(static_cast<const gchar *>(pair->data), key.get()) == 0
                                   ? static_cast<const GConfValue *>(pair->next->data)
                                   : NULL;
        GError *raw_error = NULL;
        gboolean unchanged = analysed && keysweep_is_unchanged(state->engine.get(), key.get(), analysed, &raw_error);
        UniqueGError error(raw_error);
        if (error) {
            show_failure(state, failed, error.get());
            return FALSE;
        }
        if (!unchanged) {
            // Another program wrote it since: what it holds now is in no backup.
            g_warning(_("The key `%s' has changed since the analysis; it is left as it is"), key.get());
            continue;
        }
        raw_error = NULL;
        keysweep_unset_key(state->engine.get(), key.get(), &raw_error);
        error.reset(raw_error);
        // The unset left the key a value. When that is still the value it
        // had, the system's defaults (or a mandatory setting) give it: the
        // user had nothing there to clean, and the other keys are still to
        // be done.
        if (g_error_matches(error.get(), KEYSWEEP_ERROR, 0) &&
            keysweep_is_unchanged(state->engine.get(), key.get(), analysed, NULL)) {
            g_warning(_("The key `%s' has its value from a read-only configuration source; it is left as it is"),
                      key.get());
            continue;
        }
        if (error) {
            show_failure(state, failed, error.get());
            return FALSE;
        }
        state->cleaned_count++;
    }
    return TRUE;
}

gboolean cleaning_step(AssistantState *state)
{
    state->cleaned_count = 0;
    if (state->ticked_count > 0) {
        // The result page is never shown again: its list lets go of the rows,
        // which it would otherwise go on measuring in the background, between
        // two repaints of the bar, when Forward came before it was done.
        GtkTreeModel *shown = gtk_tree_view_get_model(GTK_TREE_VIEW(state->details_list));
        UniqueGObject<GtkTreeModel> rows(shown ? GTK_TREE_MODEL(g_object_ref(shown)) : NULL);
        gtk_tree_view_set_model(GTK_TREE_VIEW(state->details_list), NULL);
        start_bar(state, state->cleaning_bar);
        if (!unset_ticked_keys(state, rows.get()))
            return FALSE;
        // Keys unset but not written out are not cleaned: the summary must
        // not say they are.
        GError *raw_error = NULL;
        keysweep_sync(state->engine.get(), &raw_error);
        UniqueGError error(raw_error);
        if (error) {
            show_failure(state, _("<span weight=\"bold\" size=\"larger\">Failed during writing the GConf changes out</span>"), error.get());
            return FALSE;
        }
    }
    move_on(state, PAGE_CLEANING);
    return FALSE;
}

gboolean summary_step(AssistantState *state)
{
    UniqueGChar text(g_strdup_printf(_("%d of %d GConf keys has been cleaned up successfully."),
                                     int(state->cleaned_count), int(keysweep_n_unknown_pairs(state->engine.get()))));
    gtk_label_set_text(GTK_LABEL(state->summary_label), text.get());
    // The assistant keeps Close insensitive until the summary is complete.
    gtk_assistant_set_page_complete(assistant_of(state), state->pages[PAGE_SUMMARY].page, TRUE);
    return FALSE;
}

gboolean run_step(gpointer data)
{
    auto *pending = static_cast<PendingStep *>(data);
    AssistantState *state = pending->state;
    state->step_timer.forget();  // this source ends now; the step may start the next
    if (step_is_current(state, pending->page))
        state->pages[pending->page].step(state);
    return FALSE;
}

void _keysweep_on_assistant_prepare(AssistantState *state, GtkWidget *)
{
    GtkAssistant *assistant = assistant_of(state);
    gint current = gtk_assistant_get_current_page(assistant);
    UniqueGChar title(g_strdup_printf(_("Keysweep - (%d of %d)"), current + 1, int(N_PAGES)));
    gtk_window_set_title(GTK_WINDOW(assistant), title.get());
    const PageRecord *cb = current >= 0 && size_t(current) < state->pages.size() ? &state->pages[current] : NULL;
    if (!cb) {
        g_return_if_fail_warning(G_LOG_DOMAIN, "_keysweep_on_assistant_prepare", "cb != NULL");
        return;
    }
    if (!cb->step) {
        state->step_timer.reset();
        return;
    }
    // A page with work is done only when its own step says so, on every
    // showing: Forward can then never pass a half-built analysis, nor clean
    // from a result page still holding the rows and ticks of an earlier one.
    gtk_assistant_set_page_complete(assistant, cb->page, FALSE);
    state->step_timer.reset(
        timeout_add_owned(STEP_DELAY, run_step, std::make_unique<PendingStep>(PendingStep{state, current})));
}

void flip_tick(AssistantState *state, const gchar *path)
{
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(state->details_list));
    GtkTreeIter iter;
    if (!model || !gtk_tree_model_get_iter_from_string(model, &iter, path))
        return;
    gboolean ticked = FALSE;
    gtk_tree_model_get(model, &iter, COLUMN_TICK, &ticked, -1);
    ticked = !ticked;
    gtk_list_store_set(GTK_LIST_STORE(model), &iter, COLUMN_TICK, ticked, -1);
    if (ticked)
        state->ticked_count++;
    else
        state->ticked_count--;
}

void ask_to_leave(AssistantState *state)
{
    if (_keysweep_ask_question(state, _("<span weight=\"bold\" size=\"larger\">Do you want to leave Keysweep?</span>"),
                               _("If you leave here, any GConf keys will not be cleaned up.")))
        keysweep_quit(state);
}

GtkWidget *wrapped_label(const gchar *text)
{
    GtkWidget *label = gtk_label_new(text);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    return label;
}

void append_page(AssistantState *state, GtkWidget *page, const gchar *title, GtkAssistantPageType type,
                 gboolean complete, PageStep step)
{
    GtkAssistant *assistant = assistant_of(state);
    gtk_assistant_append_page(assistant, page);
    gtk_assistant_set_page_title(assistant, page, title);
    gtk_assistant_set_page_type(assistant, page, type);
    gtk_assistant_set_page_complete(assistant, page, complete);
    state->pages.push_back(PageRecord{page, step});
}

GtkWidget *analysis_page(AssistantState *state)
{
    GtkWidget *page = gtk_vbox_new(FALSE, 0);
    GtkWidget *inner = gtk_vbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(page), inner, TRUE, FALSE, 0);
    state->status_label = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(inner), state->status_label, FALSE, TRUE, 0);
    state->analysis_bar = gtk_progress_bar_new();
    gtk_box_pack_start(GTK_BOX(inner), state->analysis_bar, FALSE, TRUE, 0);
    return page;
}

void attach_count(GtkWidget *table, guint row, const gchar *heading, GtkWidget **value)
{
    GtkWidget *label = gtk_label_new(NULL);
    gtk_label_set_markup(GTK_LABEL(label), heading);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.0);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 10, 0);
    *value = gtk_label_new("?");
    GtkAttachOptions options = GtkAttachOptions(GTK_SHRINK | GTK_FILL);
    gtk_table_attach(GTK_TABLE(table), *value, 1, 2, row, row + 1, options, options, 10, 0);
}

GtkWidget *details_list(AssistantState *state)
{
    GtkWidget *list = gtk_tree_view_new();
    gtk_tree_view_set_rules_hint(GTK_TREE_VIEW(list), TRUE);
    GtkCellRenderer *toggle = gtk_cell_renderer_toggle_new();
    connect<void(GtkCellRendererToggle *, gchar *)>(
        toggle, "toggled", [state](GtkCellRendererToggle *, gchar *path) { flip_tick(state, path); });
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(list), -1, "", toggle, "active", COLUMN_TICK, NULL);
    const struct {
        const gchar *title;
        Column column;
    } text_columns[] = {{_("Key"), COLUMN_KEY}, {_("Value"), COLUMN_VALUE}};
    for (const auto &text_column : text_columns) {
        GtkTreeViewColumn *column = gtk_tree_view_column_new_with_attributes(
            text_column.title, gtk_cell_renderer_text_new(), "text", text_column.column, NULL);
        gtk_tree_view_column_set_resizable(column, TRUE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
    }
    return list;
}

GtkWidget *result_page(AssistantState *state)
{
    GtkWidget *page = gtk_vbox_new(FALSE, 0);
    GtkWidget *table = gtk_table_new(3, 2, FALSE);
    attach_count(table, 0, _("<b>GConf directories:</b>"), &state->directories_label);
    attach_count(table, 1, _("<b>Total GConf keys:</b>"), &state->total_label);
    attach_count(table, 2, _("<b>Cleanable GConf keys:</b>"), &state->cleanable_label);
    gtk_box_pack_start(GTK_BOX(page), table, FALSE, TRUE, 10);

    state->details_expander = gtk_expander_new_with_mnemonic(_("_Details"));
    gtk_box_pack_start(GTK_BOX(page), state->details_expander, TRUE, TRUE, 0);
    GtkWidget *scrolled = gtk_scrolled_window_new(NULL, NULL);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(state->details_expander), scrolled);
    state->details_list = details_list(state);
    gtk_container_add(GTK_CONTAINER(scrolled), state->details_list);

    state->note_row = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), state->note_row, FALSE, TRUE, 10);
    GtkWidget *note = gtk_label_new(NULL);
    gtk_label_set_markup(GTK_LABEL(note), _("<small><i>Note: This cleanup may affects to your applications working. "
                                            "Please save here to not lose your data.</i></small>"));
    gtk_label_set_line_wrap(GTK_LABEL(note), TRUE);
    gtk_box_pack_start(GTK_BOX(state->note_row), note, TRUE, TRUE, 10);
    GtkWidget *save = gtk_button_new_from_stock(GTK_STOCK_SAVE_AS);
    connect<void(GtkButton *)>(save, "clicked", [state](GtkButton *button) { _keysweep_on_save_clicked(button, state); });
    gtk_box_pack_start(GTK_BOX(state->note_row), save, TRUE, TRUE, 0);

    state->message_label = gtk_label_new("");
    gtk_box_pack_start(GTK_BOX(page), state->message_label, FALSE, TRUE, 10);
    return page;
}

// The assistant's own Back skips progress pages; from the result page Back
// goes to the analysis, which then runs again.
void go_back(AssistantState *state)
{
    gint current = gtk_assistant_get_current_page(assistant_of(state));
    if (current > PAGE_WELCOME)
        gtk_assistant_set_current_page(assistant_of(state), current - 1);
}

void connect_assistant(AssistantState *state)
{
    GtkWidget *assistant = state->assistant;
    GtkWidget *back = assistant_of(state)->back;
    g_signal_handlers_disconnect_matched(back, G_SIGNAL_MATCH_DATA, 0, 0, NULL, NULL, assistant);
    connect<void(GtkButton *)>(back, "clicked", [state](GtkButton *) { go_back(state); });
    connect<void(GtkAssistant *)>(assistant, "cancel", [state](GtkAssistant *) { ask_to_leave(state); });
    connect<void(GtkAssistant *)>(assistant, "close", [state](GtkAssistant *) { keysweep_quit(state); });
    connect<void(GtkAssistant *, GtkWidget *)>(
        assistant, "prepare", [state](GtkAssistant *, GtkWidget *page) { _keysweep_on_assistant_prepare(state, page); });
    // The window stays until the program ends, so a step still running
    // never touches a destroyed widget.
    connect<gboolean(GtkWidget *, GdkEvent *)>(assistant, "delete-event", [state](GtkWidget *, GdkEvent *) {
        keysweep_quit(state);
        return TRUE;
    });
}

}  // namespace

AssistantState *keysweep_assistant_new(void)
{
    auto *state = new AssistantState();
    state->engine.reset(keysweep_new());
    if (state->engine)
        keysweep_set_walk_hook(state->engine.get(), walk_hook, state);
    state->assistant = gtk_assistant_new();
    gtk_window_set_title(GTK_WINDOW(state->assistant), _("Keysweep"));
    gtk_window_set_default_size(GTK_WINDOW(state->assistant), 640, 480);

    GtkWidget *about = gtk_button_new_from_stock(GTK_STOCK_ABOUT);
    gtk_assistant_add_action_widget(assistant_of(state), about);
    gtk_widget_show(about);
    connect<void(GtkButton *)>(about, "clicked",
                               [state](GtkButton *) { keysweep_show_about(GTK_WINDOW(state->assistant)); });

    append_page(state,
                wrapped_label(_("Keysweep is to clean up the invalid keys or the unnecessary keys anymore in your "
                                "GConf database.\nPlease proceed next step to analyze how much such keys are stored.\n")),
                _("Welcome to Keysweep"), GTK_ASSISTANT_PAGE_INTRO, TRUE, NULL);
    append_page(state, analysis_page(state), _("Analyzing..."), GTK_ASSISTANT_PAGE_PROGRESS, FALSE, analysis_step);
    append_page(state, result_page(state), _("Analyzing Result"), GTK_ASSISTANT_PAGE_CONTENT, TRUE, result_step);
    GtkWidget *cleaning = gtk_vbox_new(FALSE, 5);
    state->cleaning_bar = gtk_progress_bar_new();
    gtk_box_pack_start(GTK_BOX(cleaning), state->cleaning_bar, TRUE, FALSE, 0);
    append_page(state, cleaning, _("Cleaning up..."), GTK_ASSISTANT_PAGE_PROGRESS, FALSE, cleaning_step);
    state->summary_label = wrapped_label("?");
    append_page(state, state->summary_label, _("Congratulation"), GTK_ASSISTANT_PAGE_SUMMARY, FALSE, summary_step);

    connect_assistant(state);
    return state;
}

void keysweep_assistant_free(AssistantState *state)
{
    state->step_timer.reset();
    // GTK 2's assistant destroys its header, side image, button row and page
    // titles without unparenting them, which leaks them: whatever is still
    // its child after the destroy is unparented here.
    GtkWidget *assistant = GTK_WIDGET(g_object_ref(state->assistant));
    std::vector<GtkWidget *> children;
    gtk_container_forall(GTK_CONTAINER(assistant), [](GtkWidget *child, gpointer list) {
        static_cast<std::vector<GtkWidget *> *>(list)->push_back(GTK_WIDGET(g_object_ref(child)));
    }, &children);
    gtk_widget_destroy(assistant);
    for (GtkWidget *child : children) {
        if (gtk_widget_get_parent(child) == assistant)
            gtk_widget_unparent(child);
        g_object_unref(child);
    }
    g_object_unref(assistant);
    delete state;
}
