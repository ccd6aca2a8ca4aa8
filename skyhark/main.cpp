// SPDX-License-Identifier: GPL-2.0-or-later
// skyhark [OPTION]...: start-up, the command line and the two modes. Window
// mode shows the main window while the sniffer thread captures; text mode
// (--nogui) prints the whole node table after every frame.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture_device.h"
#include "common/standard_descriptors.h"
#include "main_window.h"
#include "node_table.h"

namespace {

// Cleared by --nogui; read once, after the privilege check.
bool gui_enabled = true;

// Created once and never freed: the sniffer thread uses them until the
// process ends.
NodeTable *node_table = nullptr;
CaptureDevice *capture_device = nullptr;

void print_usage()
{
    std::printf("Usage: skyhark [OPTION]\n");
    std::printf("Monitor signal strengths of nearby wireless nodes.\n\n");
    std::printf("\t%-15s%s\n", "-h, --help", "Display this message");
    std::printf("\t%-15s%s\n", "-d, --debug", "Display debug information");
    std::printf("\t%-15s%s\n", "--nogui", "Turn off GTK+ GUI. (It is on by default)");
}

// Each argument is compared whole; the toolkit has taken out its own options.
void parse_options(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            print_usage();
            std::exit(0);
        } else if (std::strcmp(argument, "-d") == 0 || std::strcmp(argument, "--debug") == 0) {
            std::printf("Debug ON!\n");
        } else if (std::strcmp(argument, "--nogui") == 0) {
            gui_enabled = false;
        } else {
            std::printf("%s is an invalid option!\n", argument);
        }
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    keep_standard_descriptors_open();
    // The manufacturer file is read first, so a missing one is reported
    // before anything else, --help included.
    node_table = new NodeTable();
    std::fflush(stdout);

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_thread_init(nullptr);
    gdk_threads_init();
    G_GNUC_END_IGNORE_DEPRECATIONS
    // Text mode and --help need no display; only the window does.
    bool have_display = gtk_init_check(&argc, &argv);

    parse_options(argc, argv);
    if (getuid() != 0) {
        std::printf("You aren't root. You must be root to run Skyhark!\n");
        return -1;
    }
    if (gui_enabled && !have_display) {
        std::printf("Cannot open the display: the window needs an X display (DISPLAY). "
                    "Run skyhark --nogui to monitor in text mode.\n");
        return 1;
    }
    std::printf("Starting Skyhark...\n");
    std::fflush(stdout);

    if (!gui_enabled) {
        node_table->window_mode = false;
    } else {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_threads_enter();
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_timeout_add(500, refresh_lights, nullptr);
        init_row_lock();
    }

    capture_device = new CaptureDevice();
    capture_device->nodes = node_table;
    std::printf("Launching sniffer thread...\n");
    std::fflush(stdout);
    bool launched = capture_device->launch_sniffer();

    if (gui_enabled) {
        // Even without a sniffer thread the window shows, empty.
        run_main_window();
        return 0;
    }
    // The thread ends only when its set-up fails.
    if (!launched || !capture_device->join_sniffer())
        return 1;
    return 0;
}
