// SPDX-License-Identifier: GPL-2.0-or-later
// skyhark_capture_load window|sorted|text CAPTURE.pcap RATE
// The monitor under load, for bench/capture_bench.sh: the start-up of the
// program (node table with the installed manufacturer file, the window and
// its 500 ms timer or text mode, the capture device and its sniffer thread;
// "sorted" is the window with the Strength header clicked, as a user sorts it)
// without the command line, fed by the injector from the capture test
// network's other end at RATE frames a second (0: as fast as it can). Once
// the injector is done and the counts have stood still for a second it
// prints, on standard error, one line:
//   counted N sent M cpu SECONDS peak_kib KIB rate FRAMES_PER_SECOND
// (the rate the injector reached).
// N is the sum of the nodes' packet counts (what the window shows), M what
// the injector says it sent. Text mode prints its listings on standard
// output as the program does (send them to /dev/null).
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "capture_device.h"
#include "common/locks.h"
#include "main_window.h"
#include "node_table.h"
#include "tests/capture_test_support.h"

namespace {

NodeTable *table = nullptr;
CaptureDevice *device = nullptr;

// Window mode: the sum of the Packet Count column, read as the main loop
// would draw it (GDK lock taken; the sniffer changes the store under it).
// Text mode: the node table's counts, read once the sniffer is idle.
long counted(bool window)
{
    long sum = 0;
    if (!window) {
        for (const auto &node : table->nodes)
            sum += node->packet_count;
        return sum;
    }
    GdkLock lock;
    return window_packet_counts().first;
}

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Sends the capture and waits until the counts stand still; prints the
// result line.
void measure(bool window, const char *capture, const char *rate)
{
    std::string command = std::string(std::getenv("CAPTURE_TESTNET_PEER")) + " " + FRAME_INJECTOR +
                          " --wait-carrier 20 --rate " + rate + " " + std::getenv("CAPTURE_TESTNET_PEER_IF") +
                          " " + capture;
    long sent = -1;
    double seconds = 0;
    if (FILE *injector = popen(command.c_str(), "r")) {
        char line[256];
        if (std::fgets(line, sizeof line, injector))
            std::sscanf(line, "sent %ld frames in %lf", &sent, &seconds);
        pclose(injector);
    }
    long previous = -1;
    while (counted(window) != previous) {
        previous = counted(window);
        pause(1.0);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(stderr, "counted %ld sent %ld cpu %.2f peak_kib %ld rate %.0f\n", previous, sent, cpu,
                 usage.ru_maxrss, seconds > 0 ? double(sent) / seconds : 0.0);
    std::fflush(nullptr);
}

}  // namespace

int main(int argc, char **argv)
{
    bool sorted = argc == 4 && std::strcmp(argv[1], "sorted") == 0;
    if (argc != 4 || (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "text") != 0 && !sorted)) {
        std::fprintf(stderr, "usage: skyhark_capture_load window|sorted|text CAPTURE.pcap RATE\n");
        return 2;
    }
    bool window = sorted || std::strcmp(argv[1], "window") == 0;
    table = new NodeTable();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_thread_init(nullptr);
    gdk_threads_init();
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (window) {
        gtk_init(&argc, &argv);
        gdk_threads_enter();  // given up by gtk_main() below
        g_timeout_add(500, refresh_lights, nullptr);
        init_row_lock();
        build_main_window();
        if (sorted)
            gtk_tree_view_column_clicked(main_window_column(4));
    } else {
        table->window_mode = false;
    }
    device = new CaptureDevice();
    device->nodes = table;
    int others = packet_sockets();
    if (!device->launch_sniffer())
        return 1;
    for (int i = 0; i < 300 && packet_sockets() <= others; ++i)
        pause(0.1);
    if (!window) {
        measure(false, argv[2], argv[3]);
        std::_Exit(0);
    }
    // The main loop runs as the program runs it, while another thread
    // feeds the frames and waits for the counts.
    std::thread controller([&] {
        measure(true, argv[2], argv[3]);
        std::_Exit(0);
    });
    gtk_main();
    std::_Exit(0);
}
