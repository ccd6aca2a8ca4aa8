// SPDX-License-Identifier: GPL-2.0-or-later
// The sniffer thread on a real packet socket feeding the window through the
// node table while the main loop runs its timer, then the window destroyed
// while frames still arrive. Run in the capture test network under Xvfb;
// under ThreadSanitizer any race between the two threads is a finding.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "capture_device.h"
#include "common/glib_owners.h"
#include "node_table.h"
#include "window_test_support.h"

namespace {

constexpr int TRANSMITTERS = 20;
constexpr int FRAMES = 400;

bool packet_socket_open()
{
    std::ifstream sockets("/proc/net/packet");
    std::string line;
    int lines = 0;
    while (std::getline(sockets, line))
        ++lines;
    return lines > 1;
}

// The sum of the rows' packet counts and the number of rows; GDK lock held.
std::pair<long, int> counted()
{
    GtkListStore *store = main_window_store();
    if (!store)
        return {0, 0};
    GtkTreeModel *model = GTK_TREE_MODEL(store);
    long sum = 0;
    int rows = 0;
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        gchar *count = nullptr;
        gtk_tree_model_get(model, &iter, COLUMN_PACKETS, &count, -1);
        sum += g_ascii_strtoll(count, nullptr, 10);
        g_free(count);
        ++rows;
    }
    return {sum, rows};
}

// Starts the injector on the peer's end; returns its process id.
GPid inject(const std::string &capture, const char *repeat)
{
    const char *peer = g_getenv("CAPTURE_TESTNET_PEER");
    const char *peer_if = g_getenv("CAPTURE_TESTNET_PEER_IF");
    if (!peer || !peer_if)
        return 0;
    const char *argv[] = {peer,       FRAME_INJECTOR, "--wait-carrier", "20", "--rate", "2000", "--repeat",
                          repeat,     peer_if,        capture.c_str(),  nullptr};
    GPid pid = 0;
    if (!g_spawn_async(nullptr, const_cast<char **>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                       &pid, nullptr))
        return 0;
    return pid;
}

bool make_capture(const std::string &path, const char *scenario)
{
    std::string command = std::string(MAKE_CAPTURE) + " " + path;
    FILE *maker = popen(command.c_str(), "w");
    if (!maker)
        return false;
    std::fputs(scenario, maker);
    return pclose(maker) == 0;
}

TEST(CaptureThreads, TheSnifferFillsTheWindowAndLetsItGo)
{
    Watchdog watchdog("the capture threads test", 120);
    ASSERT_TRUE(g_getenv("CAPTURE_TESTNET_PEER")) << "run under testing/with-capture-testnet";
    GtkWidget *window = test_main_window();
    guint timer = g_timeout_add(500, refresh_lights, nullptr);

    std::string folder = g_get_tmp_dir();
    UniqueGChar work(g_dir_make_tmp("capture_threads.XXXXXX", nullptr));
    ASSERT_TRUE(work);
    std::string burst = std::string(work.get()) + "/burst.pcap";
    std::string stream = std::string(work.get()) + "/stream.pcap";
    std::string load = "load\t" + std::to_string(TRANSMITTERS) + "\t" + std::to_string(FRAMES) + "\n";
    ASSERT_TRUE(make_capture(burst, load.c_str()));
    ASSERT_TRUE(make_capture(stream, "load\t50\t500\n"));

    // Lives on after the test's scope, as the program's does: the sniffer
    // thread is never stopped.
    static NodeTable *table = new NodeTable(SKYHARK_TEST_MANUF);
    static CaptureDevice *device = new CaptureDevice();
    device->nodes = table;
    ASSERT_TRUE(device->launch_sniffer());
    ASSERT_TRUE(run_main_loop_until(packet_socket_open, 30.0)) << "no packet socket";

    GPid injector = inject(burst, "1");
    ASSERT_NE(injector, 0);
    bool all = run_main_loop_until([] { return counted() == std::make_pair(long(FRAMES), TRANSMITTERS); }, 60.0);
    int status = 0;
    waitpid(injector, &status, 0);
    g_spawn_close_pid(injector);
    EXPECT_TRUE(all) << "counted " << counted().first << " frames in " << counted().second << " rows";

    // The window goes while frames keep coming; the sniffer must leave it be.
    injector = inject(stream, "0");
    ASSERT_NE(injector, 0);
    run_main_loop_until([] { return counted().second > TRANSMITTERS; }, 20.0);
    g_source_remove(timer);
    gtk_widget_destroy(window);
    EXPECT_EQ(main_window_store(), nullptr);
    run_main_loop_until([] { return false; }, 1.0);
    kill(injector, SIGTERM);
    waitpid(injector, &status, 0);
    g_spawn_close_pid(injector);
    EXPECT_EQ(main_window_store(), nullptr);
    std::string rm = std::string("rm -rf ") + work.get();
    EXPECT_EQ(std::system(rm.c_str()), 0);
}

}  // namespace
