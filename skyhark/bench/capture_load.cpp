// SPDX-License-Identifier: GPL-2.0-or-later
// skyhark_capture_load window|text CAPTURE.pcap RATE
// The monitor under load, for bench/capture_bench.sh: the start-up of the
// program (node table with the installed manufacturer file, the window and
// its 500 ms timer or text mode, the capture device and its sniffer thread)
// without the command line, fed by the injector from the capture test
// network's other end at RATE frames a second (0: as fast as it can). Once
// the injector is done and the counts have stood still for a second it
// prints, on standard error, one line:
//   counted N sent M cpu SECONDS peak_kib KIB
// N is the sum of the nodes' packet counts (what the window shows), M what
// the injector says it sent. Text mode prints its listings on standard
// output as the program does (send them to /dev/null).
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "capture_device.h"
#include "main_window.h"
#include "node_table.h"

namespace {

NodeTable *table = nullptr;
CaptureDevice *device = nullptr;

long counted()
{
    long sum = 0;
    for (const auto &node : table->nodes)
        sum += node->packet_count;
    return sum;
}

// Packet sockets in this network namespace (a reference capture may run beside).
int packet_sockets()
{
    std::ifstream sockets("/proc/net/packet");
    std::string line;
    int lines = 0;
    while (std::getline(sockets, line))
        ++lines;
    return lines - 1;
}

void iterate(bool window, double seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (window) {
            gdk_threads_leave();
            g_main_context_iteration(nullptr, FALSE);
            gdk_threads_enter();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "text") != 0)) {
        std::fprintf(stderr, "usage: skyhark_capture_load window|text CAPTURE.pcap RATE\n");
        return 2;
    }
    bool window = std::strcmp(argv[1], "window") == 0;
    table = new NodeTable();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_thread_init(nullptr);
    gdk_threads_init();
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (window) {
        gtk_init(&argc, &argv);
        gdk_threads_enter();
        g_timeout_add(500, refresh_lights, nullptr);
        init_row_lock();
        build_main_window();
    } else {
        table->window_mode = false;
    }
    device = new CaptureDevice();
    device->nodes = table;
    int others = packet_sockets();
    if (!device->launch_sniffer())
        return 1;
    for (int i = 0; i < 300 && packet_sockets() <= others; ++i)
        iterate(window, 0.1);

    std::string command = std::string(std::getenv("CAPTURE_TESTNET_PEER")) + " " + FRAME_INJECTOR +
                          " --wait-carrier 20 --rate " + argv[3] + " " +
                          std::getenv("CAPTURE_TESTNET_PEER_IF") + " " + argv[2];
    FILE *injector = popen(command.c_str(), "r");
    if (!injector)
        return 1;
    // The injector runs on its own; the main loop goes on meanwhile.
    long sent = -1;
    std::thread reader([&] {
        char line[256];
        if (std::fgets(line, sizeof line, injector))
            std::sscanf(line, "sent %ld", &sent);
        pclose(injector);
    });
    while (sent < 0)
        iterate(window, 0.05);
    reader.join();
    long previous = -1;
    while (counted() != previous) {
        previous = counted();
        iterate(window, 1.0);
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(stderr, "counted %ld sent %ld cpu %.2f peak_kib %ld\n", counted(), sent, cpu, usage.ru_maxrss);
    std::fflush(nullptr);
    std::_Exit(0);
}
