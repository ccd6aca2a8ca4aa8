// SPDX-License-Identifier: GPL-2.0-or-later
// search_bench QUERY PAIRS OUT.md: the search window itself, shown on the X
// server, against plain locate.
// - the whole search for QUERY with its rows shown in the window, from the
//   entry's "changed" until the worker has ended and the window has drawn
//   what it added, against `locate -b QUERY` with its output thrown away, in
//   interleaved pairs (the order swapped every other pair);
// - from a real key press (XTEST) that completes the query in the entry to
//   the first hit row drawn by the window;
// - one redraw of the window's list with every section full.
// `locate` is the one on PATH.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/gtk_signals.h"
#include "common/locks.h"
#include "result_list.h"
#include "search_runner.h"
#include "search_window.h"
#include "vfs/thunar-vfs.h"

extern char **environ;

namespace {

double now_ms()
{
    return g_get_monotonic_time() / 1000.0;
}

double locate_ms(const std::string &query)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {"locate", "-b", query.c_str(), nullptr};
    double start = now_ms();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "locate", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
        g_error("locate cannot be started");
    int status = 0;
    waitpid(pid, &status, 0);
    double took = now_ms() - start;
    posix_spawn_file_actions_destroy(&actions);
    return took;
}

// Runs the main loop (which takes the GDK lock for its handlers) until `done`.
template <class Done>
void run_until(Done done)
{
    while (!done()) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(50);
    }
}

// Draws what is pending, and waits until the X server has done it too.
void draw_now(GtkWidget *window)
{
    GdkLock lock;
    gdk_window_process_all_updates();
    gdk_display_sync(gtk_widget_get_display(window));
}

struct Drawing {
    SearchPlugin *state;
    double first_hit_drawn = -1;  // monotonic milliseconds
};

bool shows_a_hit(const SearchPlugin *state)
{
    for (guint shown : state->shown_count)
        if (shown > 0)
            return true;
    return false;
}

double search_ms(SearchPlugin *state, const std::string &query)
{
    GtkEntry *entry = GTK_ENTRY(state->query_entry);
    {
        GdkLock lock;
        gtk_entry_set_text(entry, "");
    }
    draw_now(state->search_window);
    double start = now_ms();
    {
        GdkLock lock;
        gtk_entry_set_text(entry, query.c_str());
    }
    run_until([] { return search_workers_running() == 0; });
    draw_now(state->search_window);
    return now_ms() - start;
}

double key_to_first_row_ms(SearchPlugin *state, Drawing *drawing, const std::string &query)
{
    GtkEntry *entry = GTK_ENTRY(state->query_entry);
    {
        GdkLock lock;
        // Every letter but the last, too short to search.
        state->min_char_for_search = query.size();
        // Focus selects the text, which the key would replace.
        gtk_widget_grab_focus(state->query_entry);
        gtk_entry_set_text(entry, query.substr(0, query.size() - 1).c_str());
        gtk_editable_set_position(GTK_EDITABLE(entry), -1);
    }
    draw_now(state->search_window);
    guint key = gdk_unicode_to_keyval(query.back());
    drawing->first_hit_drawn = -1;
    double start = now_ms();
    {
        GdkLock lock;
        gdk_test_simulate_key(gtk_widget_get_window(state->search_window), 5, 5, key, GdkModifierType(0),
                              GDK_KEY_PRESS);
    }
    run_until([drawing] { return drawing->first_hit_drawn >= 0; });
    double took = drawing->first_hit_drawn - start;
    {
        GdkLock lock;
        gdk_test_simulate_key(gtk_widget_get_window(state->search_window), 5, 5, key, GdkModifierType(0),
                              GDK_KEY_RELEASE);
    }
    run_until([] { return search_workers_running() == 0; });
    GdkLock lock;
    state->min_char_for_search = 2;
    return took;
}

double redraw_ms(SearchPlugin *state, GtkWidget *view)
{
    GdkWindow *rows = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view));
    double start = now_ms();
    {
        GdkLock lock;
        gdk_window_invalidate_rect(rows, nullptr, TRUE);
        gdk_window_process_updates(rows, TRUE);
        gdk_display_sync(gtk_widget_get_display(state->search_window));
    }
    return now_ms() - start;
}

struct Summary {
    double median, min, max;
};

Summary summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// A hit of every section, as many as the list shows, for the redraw.
void fill_every_section(SearchPlugin *state, const char *home)
{
    static const char *const samples[SECTION_COUNT] = {"/Music/a.mp3", "/Videos/a.mkv", "/Pictures/a.jpg",
                                                       "/Apps/a.desktop", "/Docs/a.txt", "/Folders"};
    GdkLock lock;
    reset_results(state);
    for (int section = 0; section < SECTION_COUNT; ++section)
        for (guint i = 0; i < state->max_search_results; ++i)
            insert_row(state, section, (std::string(home) + samples[section]).c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    search_threads_init();
    gtk_init(&argc, &argv);
    if (argc != 4) {
        fprintf(stderr, "usage: search_bench QUERY PAIRS OUT.md\n");
        return 2;
    }
    const std::string query = argv[1];
    const int pairs = std::max(2, atoi(argv[2]));
    thunar_vfs_init();
    gdk_threads_init();

    SearchPlugin *state = nullptr;
    GtkWidget *view = nullptr;
    Drawing drawing;
    {
        GdkLock lock;
        state = search_window_new();
        reset_results(state);
        state->coord_x = state->coord_y = 0;
    }
    // First with the window hidden: the search core alone, as measured
    // before the window came.
    fprintf(stderr, "search_bench: %d pairs of searches, the window hidden\n", pairs);
    locate_ms(query);
    search_ms(state, query);
    std::vector<double> hidden_ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        bool search_first = pair % 2;
        double s = search_first ? search_ms(state, query) : 0;
        double l = locate_ms(query);
        if (!search_first)
            s = search_ms(state, query);
        hidden_ratios.push_back(s / l);
    }
    {
        GdkLock lock;
        toggle_window(state);
        view = GTK_WIDGET(search_window_list(state));
        drawing.state = state;
        // Drawn: the list's expose has run with a hit row in the list.
        connect<gboolean(GtkWidget *, GdkEventExpose *)>(
            view, "expose-event",
            [&drawing](GtkWidget *, GdkEventExpose *) {
                if (drawing.first_hit_drawn < 0 && shows_a_hit(drawing.state))
                    drawing.first_hit_drawn = now_ms();
                return gboolean(FALSE);
            },
            G_CONNECT_AFTER);
    }
    run_until([state] {
        GdkWindow *window = gtk_widget_get_window(state->search_window);
        return window && gdk_window_is_viewable(window);
    });

    fprintf(stderr, "search_bench: warming up\n");
    // Warm-up: the icon theme, the MIME database and the file-system cache.
    locate_ms(query);
    search_ms(state, query);

    fprintf(stderr, "search_bench: %d pairs of searches\n", pairs);
    std::vector<double> locate, search, ratios, first;
    for (int pair = 0; pair < pairs; ++pair) {
        double l, s;
        if (pair % 2) {
            s = search_ms(state, query);
            l = locate_ms(query);
        } else {
            l = locate_ms(query);
            s = search_ms(state, query);
        }
        locate.push_back(l);
        search.push_back(s);
        ratios.push_back(s / l);
    }
    fprintf(stderr, "search_bench: key presses\n");
    for (int run = 0; run < pairs; ++run)
        first.push_back(key_to_first_row_ms(state, &drawing, query));
    fprintf(stderr, "search_bench: redraws\n");
    int hits = 0;
    {
        GdkLock lock;
        for (gint count : state->hit_count)
            hits += count;
    }

    std::vector<double> redraw5, redraw20;
    const char *home = g_get_home_dir();
    for (guint limit : {5u, 20u}) {
        {
            GdkLock lock;
            state->max_search_results = limit;
        }
        fill_every_section(state, home);
        // Whatever the new rows made the window do (grow, move) first.
        double settled = now_ms() + 500;
        run_until([settled] { return now_ms() > settled; });
        draw_now(state->search_window);
        for (int run = 0; run < pairs; ++run)
            (limit == 5 ? redraw5 : redraw20).push_back(redraw_ms(state, view));
    }

    FILE *out = fopen(argv[3], "w");
    if (!out)
        return 1;
    Summary l = summarise(locate), s = summarise(search), r = summarise(ratios), f = summarise(first);
    Summary d5 = summarise(redraw5), d20 = summarise(redraw20);
    fprintf(out, "%d interleaved pairs; %d lines classified into sections.\n\n", pairs, hits);
    fprintf(out, "| Measure | Median | Min | Max |\n|:---|---:|---:|---:|\n");
    fprintf(out, "| `locate -b %s > /dev/null` | %.1f ms | %.1f ms | %.1f ms |\n", query.c_str(), l.median, l.min,
            l.max);
    fprintf(out, "| search for `%s` shown in the window, \"changed\" to the last row drawn | %.1f ms | %.1f ms | %.1f ms |\n",
            query.c_str(), s.median, s.min, s.max);
    fprintf(out, "| ratio search / locate, per pair | %.2fx | %.2fx | %.2fx |\n", r.median, r.min, r.max);
    Summary h = summarise(hidden_ratios);
    fprintf(out, "| ratio search / locate, per pair, the window hidden | %.2fx | %.2fx | %.2fx |\n", h.median, h.min,
            h.max);
    fprintf(out, "| key press to the first hit row drawn | %.1f ms | %.1f ms | %.1f ms |\n", f.median, f.min, f.max);
    fprintf(out, "| redraw of the list, every section full (5 rows each, 43 rows) | %.2f ms | %.2f ms | %.2f ms |\n",
            d5.median, d5.min, d5.max);
    fprintf(out, "| redraw of the list, every section full (20 rows each, 133 rows) | %.2f ms | %.2f ms | %.2f ms |\n",
            d20.median, d20.min, d20.max);
    fclose(out);

    {
        GdkLock lock;
        search_window_destroy(state);
    }
    thunar_vfs_shutdown();
    return 0;
}
