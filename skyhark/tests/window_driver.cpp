// SPDX-License-Identifier: GPL-2.0-or-later
// skyhark-window-driver: the main window without a capture device. A worker
// thread stands in for the sniffer: each line read from standard input,
//   MAC<TAB>SSID<TAB>VENDOR<TAB>STRENGTH<TAB>COUNT
// (MAC as aa:bb:cc:dd:ee:ff), becomes one update_row() call made the way the
// node table makes it, under the GDK lock and followed by a flush. Each
// handled line is answered with "ok" or "bad line" on standard output.
#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/locks.h"
#include "common/glib_owners.h"
#include "main_window.h"
#include "window_test_support.h"

namespace {

bool parse_mac(const char *text, std::array<std::uint8_t, 6> &mac)
{
    std::array<unsigned, 6> parts;
    char end = 0;
    if (std::sscanf(text, "%2x:%2x:%2x:%2x:%2x:%2x%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &parts[4], &parts[5], &end) != 6)
        return false;
    for (std::size_t i = 0; i < mac.size(); ++i)
        mac[i] = std::uint8_t(parts[i]);
    return true;
}

bool handle_line(const char *line)
{
    UniqueGStrv fields(g_strsplit(line, "\t", 5));
    if (g_strv_length(fields.get()) != 5)
        return false;
    std::array<std::uint8_t, 6> mac;
    if (!parse_mac(fields.get()[0], mac))
        return false;
    int strength = int(g_ascii_strtoll(fields.get()[3], nullptr, 10));
    int count = int(g_ascii_strtoll(fields.get()[4], nullptr, 10));
    GdkLock lock;
    update_row(mac.data(), fields.get()[1], fields.get()[2], strength, count);
    gdk_flush();
    return true;
}

gpointer feed_rows(gpointer)
{
    std::array<char, 1024> line;
    while (std::fgets(line.data(), int(line.size()), stdin)) {
        line[std::strcspn(line.data(), "\n")] = '\0';
        std::printf("%s\n", handle_line(line.data()) ? "ok" : "bad line");
        std::fflush(stdout);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    init_threads_and_toolkit(&argc, &argv);
    g_timeout_add(500, refresh_lights, nullptr);
    GThread *feeder = g_thread_new("rows", feed_rows, nullptr);
    g_thread_unref(feeder);
    run_main_window();
    return 0;
}
