// SPDX-License-Identifier: GPL-2.0-or-later
// The assistant run through by itself on the user's database, timed: the
// analysis, the result page (from the end of the analysis until its list is
// filled), building and writing the backup, the cleaning, and the longest
// time the main loop went without running (the longest gap between
// repaints) on the analysis and the cleaning page. Milliseconds on standard
// output. Unsets every cleanable key: run it on a database made for it.
// With --analysis it ends as soon as the result page is shown, having
// changed nothing, and prints only how long the analysis page was shown.
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include <dlfcn.h>

#include "assistant.h"
#include "backup.h"

namespace {

// The longest single unset and the final sync, and the time the cleaning's
// GConf calls took since the main loop last ran, microseconds: a gap between
// repaints while cleaning is either in them or in the drawing itself.
gint64 longest_unset = 0;
gint64 sync_time = 0;
gint64 gconf_since_tick = 0;

template <class F>
F next_definition(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" gboolean gconf_engine_unset(GConfEngine *conf, const gchar *key, GError **err)
{
    static auto next = next_definition<gboolean (*)(GConfEngine *, const gchar *, GError **)>("gconf_engine_unset");
    gint64 start = g_get_monotonic_time();
    gboolean done = next(conf, key, err);
    longest_unset = std::max(longest_unset, g_get_monotonic_time() - start);
    gconf_since_tick += g_get_monotonic_time() - start;
    return done;
}

extern "C" gboolean gconf_engine_associate_schema(GConfEngine *conf, const gchar *key, const gchar *schema_key,
                                                  GError **err)
{
    static auto next = next_definition<gboolean (*)(GConfEngine *, const gchar *, const gchar *, GError **)>(
        "gconf_engine_associate_schema");
    gint64 start = g_get_monotonic_time();
    gboolean done = next(conf, key, schema_key, err);
    gconf_since_tick += g_get_monotonic_time() - start;
    return done;
}

extern "C" void gconf_engine_suggest_sync(GConfEngine *conf, GError **err)
{
    static auto next = next_definition<void (*)(GConfEngine *, GError **)>("gconf_engine_suggest_sync");
    gint64 start = g_get_monotonic_time();
    next(conf, err);
    sync_time += g_get_monotonic_time() - start;
    gconf_since_tick += g_get_monotonic_time() - start;
}

namespace {

enum { ANALYSIS = 1, RESULT = 2, CLEANING = 3, SUMMARY = 4 };

struct Timing {
    AssistantState *state;
    std::string backup;
    gint64 last_tick = 0;
    std::array<gint64, 5> longest_gap{};  // per page, microseconds
    std::array<gint64, 5> gap_in_gconf{};  // of the longest gap, in GConf's calls
    std::array<gint64, 5> shown{};        // when each page was shown
    gint64 result_ready = 0;
    gint64 backup_time = 0;
    gint64 cleaned = 0;
};

gint current_page(Timing *timing) { return gtk_assistant_get_current_page(GTK_ASSISTANT(timing->state->assistant)); }

// A 1 ms tick: how long the loop went without dispatching shows how long
// it could not repaint.
gboolean tick(gpointer data)
{
    auto *timing = static_cast<Timing *>(data);
    gint64 now = g_get_monotonic_time();
    gint page = current_page(timing);
    if (timing->last_tick && page >= 0 && page < 5 && now - timing->last_tick > timing->longest_gap[page]) {
        timing->longest_gap[page] = now - timing->last_tick;
        timing->gap_in_gconf[page] = gconf_since_tick;
    }
    timing->last_tick = now;
    gconf_since_tick = 0;
    return TRUE;
}

void press_forward(Timing *timing)
{
    gtk_button_clicked(GTK_BUTTON(GTK_ASSISTANT(timing->state->assistant)->forward));
}

gboolean save_and_clean(gpointer data)
{
    auto *timing = static_cast<Timing *>(data);
    gint64 start = g_get_monotonic_time();
    BackupDocument document = keysweep_backup_document(timing->state->pairs.get(), &timing->state->engine->schema_names);
    UserFileWrite written = keysweep_backup_parses(document.text, nullptr)
                                ? keysweep_backup_write(timing->backup.c_str(), document.text)
                                : UserFileWrite{UserFileWrite::CHECK, EINVAL};
    timing->backup_time = g_get_monotonic_time() - start;
    if (!written)
        std::fprintf(stderr, "the backup failed: %s\n", g_strerror(written.error));
    timing->last_tick = 0;
    press_forward(timing);
    return FALSE;
}

double ms(gint64 microseconds) { return microseconds / 1000.0; }

}  // namespace

int main(int argc, char **argv)
{
    gtk_init(&argc, &argv);
    bool analysis_only = argc == 2 && std::string(argv[1]) == "--analysis";
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BACKUP-FILE | --analysis\n", argv[0]);
        return 2;
    }
    Timing timing;
    timing.state = keysweep_assistant_new();
    timing.backup = argv[1];
    GtkWidget *assistant = timing.state->assistant;
    connect<void(GtkAssistant *, GtkWidget *)>(assistant, "prepare", [&timing, analysis_only](GtkAssistant *, GtkWidget *) {
        gint page = current_page(&timing);
        timing.shown[page] = g_get_monotonic_time();
        timing.last_tick = 0;
        if (page == RESULT && analysis_only)
            gtk_main_quit();
        if (page == SUMMARY) {
            timing.cleaned = g_get_monotonic_time();
            gtk_main_quit();
        }
    });
    connect<void(GObject *, GParamSpec *)>(timing.state->details_list, "notify::model", [&timing](GObject *list, GParamSpec *) {
        if (!gtk_tree_view_get_model(GTK_TREE_VIEW(list)))
            return;  // let go of by the cleaning
        timing.result_ready = g_get_monotonic_time();
        g_idle_add(save_and_clean, &timing);
    });
    gtk_widget_show_all(assistant);
    g_timeout_add(1, tick, &timing);
    g_idle_add([](gpointer data) {
        press_forward(static_cast<Timing *>(data));
        return gboolean(FALSE);
    }, &timing);
    gtk_main();

    if (analysis_only) {
        std::printf("analysis %.0f ms (longest gap %.1f ms)\n", ms(timing.shown[RESULT] - timing.shown[ANALYSIS]),
                    ms(timing.longest_gap[ANALYSIS]));
        keysweep_assistant_free(timing.state);
        return 0;
    }
    std::printf("analysis %.0f ms (longest gap %.1f ms); result page ready %.0f ms after the analysis "
                "(of which the 100 ms step delay); backup %.0f ms; cleaning %.0f ms (longest gap %.1f ms); "
                "%u cleanable keys; longest unset %.1f ms, sync %.1f ms, GConf's calls in the longest cleaning gap %.1f ms\n",
                ms(timing.shown[RESULT] - timing.shown[ANALYSIS]), ms(timing.longest_gap[ANALYSIS]),
                ms(timing.result_ready - timing.shown[RESULT]), ms(timing.backup_time),
                ms(timing.cleaned - timing.shown[CLEANING]), ms(timing.longest_gap[CLEANING]),
                keysweep_n_unknown_pairs(timing.state->engine.get()), ms(longest_unset), ms(sync_time),
                ms(timing.gap_in_gconf[CLEANING]));
    keysweep_assistant_free(timing.state);
    return 0;
}
