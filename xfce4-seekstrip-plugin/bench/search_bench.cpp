// SPDX-License-Identifier: GPL-2.0-or-later
// search_bench QUERY RUNS OUT.md: the whole search for QUERY, from the
// entry's "changed" until the worker has ended, against `locate -b QUERY`
// with its output thrown away, alternating in one run. `locate` is the one
// on PATH; the first hit row is timed from "changed" to its insertion.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "common/locks.h"
#include "result_list.h"
#include "search_runner.h"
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

struct Timing {
    SearchPlugin *state;
    double started = 0;
    double first_hit = -1;  // milliseconds after "changed"
};

void row_inserted(GtkTreeModel *, GtkTreePath *, GtkTreeIter *, gpointer data)
{
    auto *timing = static_cast<Timing *>(data);
    if (timing->first_hit >= 0)
        return;
    for (guint shown : timing->state->shown_count)
        if (shown > 0)
            timing->first_hit = now_ms() - timing->started;
}

double search_ms(GtkWidget *entry, Timing *timing, const std::string &query)
{
    {
        GdkLock lock;
        gtk_entry_set_text(GTK_ENTRY(entry), "");
        timing->first_hit = -1;
        timing->started = now_ms();
        gtk_entry_set_text(GTK_ENTRY(entry), query.c_str());
    }
    while (search_workers_running() > 0)
        g_usleep(50);
    return now_ms() - timing->started;
}

struct Summary {
    double median, mean, min, max;
};

Summary summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, std::accumulate(values.begin(), values.end(), 0.0) / n, values.front(), values.back()};
}

}  // namespace

int main(int argc, char **argv)
{
    search_threads_init();
    gtk_init(&argc, &argv);
    if (argc != 4) {
        fprintf(stderr, "usage: search_bench QUERY RUNS OUT.md\n");
        return 2;
    }
    const std::string query = argv[1];
    const int runs = std::max(1, atoi(argv[2]));
    thunar_vfs_init();
    gdk_threads_init();

    GtkListStore *store = result_store_new();
    SearchPlugin *state = search_plugin_new(nullptr, store);
    GtkWidget *entry = gtk_entry_new();
    g_object_ref_sink(entry);
    state->query_entry = entry;
    g_signal_connect(entry, "changed", G_CALLBACK(search_changed), state);
    Timing timing{state};
    g_signal_connect(store, "row-inserted", G_CALLBACK(row_inserted), &timing);

    // Warm-up: the icon theme, the MIME database and the file-system cache.
    locate_ms(query);
    search_ms(entry, &timing, query);

    std::vector<double> locate, search, first;
    for (int run = 0; run < runs; ++run) {
        locate.push_back(locate_ms(query));
        search.push_back(search_ms(entry, &timing, query));
        first.push_back(timing.first_hit);
    }
    int hits = 0;
    {
        GdkLock lock;
        for (gint count : state->hit_count)
            hits += count;
    }

    FILE *out = fopen(argv[3], "w");
    if (!out)
        return 1;
    Summary l = summarise(locate), s = summarise(search), f = summarise(first);
    fprintf(out, "%d runs each, alternating; %d lines classified into sections.\n\n", runs, hits);
    fprintf(out, "| Command | Median [ms] | Mean [ms] | Min [ms] | Max [ms] | Relative (median) |\n");
    fprintf(out, "|:---|---:|---:|---:|---:|---:|\n");
    fprintf(out, "| `locate -b %s > /dev/null` | %.1f | %.1f | %.1f | %.1f | 1.00 |\n", query.c_str(), l.median,
            l.mean, l.min, l.max);
    fprintf(out, "| search for `%s`, \"changed\" to the worker's end | %.1f | %.1f | %.1f | %.1f | %.2f |\n",
            query.c_str(), s.median, s.mean, s.min, s.max, s.median / l.median);
    fprintf(out, "| first hit row in the list | %.1f | %.1f | %.1f | %.1f | |\n", f.median, f.mean, f.min, f.max);
    fclose(out);

    {
        GdkLock lock;
        search_cancel();
        search_plugin_free(state);
        g_object_unref(entry);
        g_object_unref(store);
    }
    thunar_vfs_shutdown();
    return 0;
}
