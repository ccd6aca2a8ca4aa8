// SPDX-License-Identifier: GPL-2.0-or-later
// Runs discovery in a main loop and takes commands, one a line, on standard
// input: start, stop, tick (runs the poll step now), table (prints the
// table), descriptors (prints how many file descriptors the process holds
// open), free (frees the object and exits). The end of input frees and exits
// too. Discovery prints its own lines as it goes.
//
// Options, to see each way discovery takes in the daemon's events alone:
// --no-timer removes each start's 5-second timer; --no-follow leaves the
// daemon's connection unwatched; --ticks-only is both, so that the poll step
// runs only on "tick" (and at each start) and a test steps discovery at its
// own pace.
#include <dirent.h>
#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avahi.h"

namespace {

using UniqueGMainLoop = Owner<GMainLoop, g_main_loop_unref>;
using UniqueGIOChannel = Owner<GIOChannel, g_io_channel_unref>;
using UniqueDir = Owner<DIR, closedir>;

struct Watch {
    DeskhopAvahi *avahi;
    GMainLoop *loop;
    bool no_timer;
};

void print_table(DeskhopAvahi *avahi)
{
    std::vector<std::string> lines;
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, avahi->table.get());
    while (g_hash_table_iter_next(&iter, &key, &value))
        lines.push_back(std::string(static_cast<char *>(key)) + "\t" + static_cast<char *>(value));
    std::sort(lines.begin(), lines.end());
    g_print("table %zu\n", lines.size());
    for (const std::string &line : lines)
        g_print("entry %s\n", line.c_str());
    g_print("end\n");
}

// Sockets and pipes of the daemon connection and the poll show up here.
int count_descriptors()
{
    int count = 0;
    UniqueDir fds(opendir("/proc/self/fd"));
    if (!fds)
        return -1;
    while (dirent *entry = readdir(fds.get()))
        if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(fds.get()))
            count++;
    return count;
}

gboolean on_command(GIOChannel *channel, GIOCondition, gpointer user_data)
{
    auto *watch = static_cast<Watch *>(user_data);
    gchar *text = nullptr;
    gsize terminator = 0;
    GIOStatus status = g_io_channel_read_line(channel, &text, nullptr, &terminator, nullptr);
    UniqueGChar line(text);
    if (status != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(watch->loop);
        return TRUE;  // removed after the loop
    }
    line.get()[terminator] = '\0';
    std::string command = line.get();
    if (command == "start") {
        deskhop_avahi_start(watch->avahi);
        if (watch->no_timer)
            watch->avahi->avahi->timer.reset();
    } else if (command == "tick")
        deskhop_avahi_poll(watch->avahi);
    else if (command == "stop")
        deskhop_avahi_stop(watch->avahi);
    else if (command == "table")
        print_table(watch->avahi);
    else if (command == "descriptors")
        g_print("descriptors %d\n", count_descriptors());
    else if (command == "free")
        g_main_loop_quit(watch->loop);
    else
        g_printerr("unknown command: %s\n", command.c_str());
    g_print("ok %s\n", command.c_str());
    return TRUE;
}

}  // namespace

int main(int argc, char **argv)
{
    // Lines must reach a reading test at once, not when a buffer fills.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // g_print writes in the locale's character set, as the applet does.
    setlocale(LC_ALL, "");
    bool no_timer = false, no_follow = false;
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        no_timer = no_timer || option == "--no-timer" || option == "--ticks-only";
        no_follow = no_follow || option == "--no-follow" || option == "--ticks-only";
    }
    UniqueGMainLoop loop(g_main_loop_new(nullptr, FALSE));
    Watch watch{deskhop_avahi_new(), loop.get(), no_timer};
    watch.avahi->follow_daemon = !no_follow;
    {
        UniqueGIOChannel input(g_io_channel_unix_new(0));
        UniqueSourceId source(g_io_add_watch(
            input.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_command, &watch));
        g_main_loop_run(loop.get());
    }
    deskhop_avahi_free(watch.avahi);
    g_print("freed\n");
    return 0;
}
