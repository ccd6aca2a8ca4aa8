// SPDX-License-Identifier: GPL-2.0-or-later
// The whole analysis as the assistant runs it, without a window: one update,
// then one examination per directory. Prints the totals, and with --list each
// directory and its cleanable keys; --timing adds the slowest single call
// (milliseconds) on standard error. Exit status 1 when GConf failed.
#include <gconf/gconf.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine.h"

namespace {

// Drives one engine from start to finish. The options are read first, then a single update fixes
// the number of directories, and the loop makes one examination call for each. A status of 0 keeps
// the loop going; the first GConf error sets it to 1 and ends the loop, yet the totals are still
// printed.
struct Options {
    bool list = false;
    bool timing = false;
};

void print_pairs(GSList *pairs)
{
    // Keys and values alternate in the list, so each round takes two items; a last key without a
    // value would end the loop unprinted.
    for (GSList *item = pairs; item && item->next; item = item->next->next) {
        UniqueGChar text(gconf_value_to_string(static_cast<GConfValue *>(item->next->data)));
        std::printf("  %s = %s\n", static_cast<const char *>(item->data), text.get());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--list") == 0) {
            options.list = true;
        } else if (std::strcmp(argv[i], "--timing") == 0) {
            options.timing = true;
        } else {
            std::fprintf(stderr, "usage: %s [--list] [--timing]\n", argv[0]);
            return 2;
        }
    }

    Owner<Keysweep, keysweep_free> owned_sweeper(keysweep_new());
    Keysweep *sweeper = owned_sweeper.get();
    if (!sweeper)
        return 1;
    GError *error = NULL;
    gint64 start = g_get_monotonic_time();
    gboolean updated = keysweep_update(sweeper, &error);
    gint64 update_time = g_get_monotonic_time() - start;
    gint64 slowest_examination = 0;
    int status = 0;
    if (!updated) {
        std::fprintf(stderr, "%s\n", error->message);
        status = 1;
    }
    guint32 n_dirs = keysweep_n_dirs(sweeper);
    // The index only counts rounds and is not passed to the engine, which keeps its own current
    // directory; the name is therefore read before the examination call.
    for (guint32 i = 0; i < n_dirs && status == 0; i++) {
        if (options.list)
            std::printf("%s\n", keysweep_get_current_dir(sweeper));
        gint64 call_start = g_get_monotonic_time();
        Owner<GSList, keysweep_pairs_free> pairs(keysweep_get_unknown_pairs_at_current_dir(sweeper, &error));
        slowest_examination = std::max(slowest_examination, g_get_monotonic_time() - call_start);
        // The error decides, not the list, since an empty list can also mean that nothing is
        // cleanable.
        if (error) {
            std::fprintf(stderr, "%s\n", error->message);
            status = 1;
        }
        if (options.list)
            print_pairs(pairs.get());
    }
    // With --list this span includes the printing; the slowest examination does not.
    gint64 total_time = g_get_monotonic_time() - start;
    std::printf("%u directories, %u keys, %u cleanable\n", n_dirs, keysweep_n_pairs(sweeper),
                keysweep_n_unknown_pairs(sweeper));
    if (options.timing) {
        // The clock counts microseconds, so 2500 prints as 2.5 ms.
        std::fprintf(stderr, "analysis %.1f ms: update %.1f ms, slowest examination %.2f ms\n",
                     total_time / 1000.0, update_time / 1000.0, slowest_examination / 1000.0);
    }
    // Takes over the error of whichever call failed, so it is freed on return.
    UniqueGError owned_error(error);
    return status;
}
