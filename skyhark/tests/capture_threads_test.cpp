// SPDX-License-Identifier: GPL-2.0-or-later
// The sniffer thread on a real packet socket feeding the window through the
// node table while the main loop runs its timer, then the window destroyed
// while frames still arrive. Run in the capture test network under Xvfb;
// under ThreadSanitizer any race between the two threads is a finding.
#include <gtest/gtest.h>

#include <string>

#include "capture_device.h"
#include "capture_test_support.h"
#include "common/glib_owners.h"
#include "testing/temp_folder.h"
#include "node_table.h"
#include "window_test_support.h"

namespace {

constexpr int TRANSMITTERS = 20;
constexpr int FRAMES = 400;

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

    TempFolder work("capture_threads.XXXXXX");
    ASSERT_TRUE(work.made());
    std::string burst = work.path() + "/burst.pcap";
    std::string stream = work.path() + "/stream.pcap";
    std::string load = "load\t" + std::to_string(TRANSMITTERS) + "\t" + std::to_string(FRAMES) + "\n";
    ASSERT_TRUE(make_capture(burst, load.c_str()));
    ASSERT_TRUE(make_capture(stream, "load\t50\t500\n"));

    // Lives on after the test's scope, as the program's does: the sniffer
    // thread is never stopped.
    static NodeTable *table = new NodeTable(SKYHARK_TEST_MANUF);
    static CaptureDevice *device = new CaptureDevice();
    device->nodes = table;
    int others = packet_sockets();
    ASSERT_TRUE(device->launch_sniffer());
    ASSERT_TRUE(run_main_loop_until([others] { return packet_sockets() > others; }, 30.0)) << "no packet socket";

    GPid injector = inject(burst, "1");
    ASSERT_NE(injector, 0);
    auto all_counted = [] { return window_packet_counts() == std::make_pair(long(FRAMES), TRANSMITTERS); };
    bool all = run_main_loop_until(all_counted, 60.0);
    int status = 0;
    waitpid(injector, &status, 0);
    g_spawn_close_pid(injector);
    EXPECT_TRUE(all) << "counted " << window_packet_counts().first << " frames in "
                     << window_packet_counts().second << " rows";

    // The window goes while frames keep coming; the sniffer must leave it be.
    injector = inject(stream, "0");
    ASSERT_NE(injector, 0);
    run_main_loop_until([] { return window_packet_counts().second > TRANSMITTERS; }, 20.0);
    g_source_remove(timer);
    gtk_widget_destroy(window);
    EXPECT_EQ(main_window_store(), nullptr);
    run_main_loop_until([] { return false; }, 1.0);
    kill(injector, SIGTERM);
    waitpid(injector, &status, 0);
    g_spawn_close_pid(injector);
    EXPECT_EQ(main_window_store(), nullptr);
}

}  // namespace
