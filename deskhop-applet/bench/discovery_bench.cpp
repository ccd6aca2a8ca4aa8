// SPDX-License-Identifier: GPL-2.0-or-later
// discovery_bench COUNT: starts discovery and runs the main loop until the
// table holds COUNT servers (or two minutes pass). Prints, on the
// CLOCK_MONOTONIC time line in seconds:
//   start T                  when discovery was started
//   burst T MS SIZE          each main-loop dispatch that took over 0.05 ms:
//                            its start, its length in milliseconds and the
//                            table size after it; discovery's own lines
//                            printed during it come just before
//   full T                   when the table first held COUNT servers
//   memory BYTES             heap held by a table of the same entries
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "avahi.h"

namespace {

struct Bench {
    DeskhopAvahi *avahi;
    GMainLoop *loop;
    guint count;
    double dispatch_start = 0;  // seconds; 0 while inside poll
};

Bench *bench;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Everything between two polls is one dispatch: a tick's burst is one.
gint timed_poll(GPollFD *fds, guint count, gint timeout)
{
    if (bench->dispatch_start > 0) {
        double length = now() - bench->dispatch_start;
        if (length > 0.00005)
            g_print("burst %.6f %.3f %u\n", bench->dispatch_start, length * 1000,
                    g_hash_table_size(bench->avahi->table.get()));
        if (g_hash_table_size(bench->avahi->table.get()) >= bench->count) {
            g_print("full %.6f\n", now());
            g_main_loop_quit(bench->loop);
        }
    }
    gint ready = g_poll(fds, count, timeout);
    bench->dispatch_start = now();
    return ready;
}

// Heap bytes of a copy of the table: its strings and its hash arrays.
size_t table_memory(GHashTable *table)
{
    size_t before = mallinfo2().uordblks;
    GHashTable *copy = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, table);
    while (g_hash_table_iter_next(&iter, &key, &value))
        g_hash_table_insert(copy, g_strdup(static_cast<char *>(key)),
                            g_strdup(static_cast<char *>(value)));
    size_t bytes = mallinfo2().uordblks - before;
    g_hash_table_unref(copy);
    return bytes;
}

gboolean give_up(gpointer)
{
    g_printerr("discovery_bench: the table did not fill in time\n");
    g_main_loop_quit(bench->loop);
    return FALSE;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        g_printerr("usage: discovery_bench COUNT\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Bench state{deskhop_avahi_new(), g_main_loop_new(nullptr, FALSE), guint(atoi(argv[1]))};
    bench = &state;
    g_main_context_set_poll_func(nullptr, timed_poll);
    g_timeout_add_seconds(120, give_up, nullptr);
    g_print("start %.6f\n", now());
    deskhop_avahi_start(state.avahi);
    g_main_loop_run(state.loop);
    bool complete = g_hash_table_size(state.avahi->table.get()) >= state.count;
    g_print("memory %zu\n", table_memory(state.avahi->table.get()));
    deskhop_avahi_free(state.avahi);
    g_main_loop_unref(state.loop);
    return complete ? 0 : 1;
}
