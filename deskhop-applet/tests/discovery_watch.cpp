// SPDX-License-Identifier: GPL-2.0-or-later
// Runs discovery in a main loop and takes commands, one a line, on standard
// input: start, stop, table (prints the table), descriptors (prints how many
// file descriptors the process holds open), free (frees the object and exits). The end of
// input frees and exits too. Discovery prints its own lines as it goes.
#include <dirent.h>
#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avahi.h"

namespace {

struct Watch {
    DeskhopAvahi *avahi;
    GMainLoop *loop;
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
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (dirent *entry = readdir(fds))
        if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(fds))
            count++;
    closedir(fds);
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
    if (command == "start")
        deskhop_avahi_start(watch->avahi);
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

int main()
{
    // Lines must reach a reading test at once, not when a buffer fills.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // g_print writes in the locale's character set, as the applet does.
    setlocale(LC_ALL, "");
    Watch watch{deskhop_avahi_new(), g_main_loop_new(nullptr, FALSE)};
    GIOChannel *input = g_io_channel_unix_new(0);
    guint source = g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_command,
                                  &watch);
    g_main_loop_run(watch.loop);
    g_source_remove(source);
    g_io_channel_unref(input);
    deskhop_avahi_free(watch.avahi);
    g_main_loop_unref(watch.loop);
    g_print("freed\n");
    return 0;
}
