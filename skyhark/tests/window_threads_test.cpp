// SPDX-License-Identifier: GPL-2.0-or-later
// A worker thread updates rows the way the sniffer does while the main loop
// runs the light timer and draws; run under the sanitizers, any race or
// misuse of the rows' model shows up as a finding.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "common/locks.h"
#include "window_test_support.h"

namespace {

constexpr int NODES = 40;  // per group

struct Worker {
    std::atomic<bool> done{false};
    int updates = 0;
};

void update_group(Worker *worker, int group, int round)
{
    for (int node = 0; node < NODES; ++node) {
        std::uint8_t mac[6] = {0xee, 0, 0, 0, std::uint8_t(group), std::uint8_t(node)};
        GdkLock lock;
        update_row(mac, "threads", "Acme", 1 + (round + node) % 100, round + 1);
        gdk_flush();
        ++worker->updates;
    }
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both groups are updated for 1.2 s, then only the second for 1.6 s (and
// at least a few rounds each, however slow the machine), so the first
// group's lights go out while updates keep coming.
gpointer sniff(gpointer data)
{
    auto *worker = static_cast<Worker *>(data);
    auto start = std::chrono::steady_clock::now();
    int round = 0;
    for (; round < 3 || seconds_since(start) < 1.2; ++round) {
        update_group(worker, 0, round);
        update_group(worker, 1, round);
        g_usleep(2000);
    }
    start = std::chrono::steady_clock::now();
    for (int quiet = 0; quiet < 3 || seconds_since(start) < 1.6; ++quiet, ++round) {
        update_group(worker, 1, round);
        g_usleep(2000);
    }
    worker->done = true;
    return nullptr;
}

bool active(int group, int node)
{
    GtkTreeModel *model = GTK_TREE_MODEL(main_window_store());
    std::string address = "ee:00:00:00:0" + std::to_string(group) + ":" + (node < 16 ? "0" : "");
    gchar *hex = g_strdup_printf("%x", node);
    address += hex;
    g_free(hex);
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        gchar *text = nullptr;
        gboolean on = FALSE;
        gtk_tree_model_get(model, &iter, COLUMN_ADDRESS, &text, COLUMN_ACTIVE, &on, -1);
        bool match = address == text;
        g_free(text);
        if (match)
            return on;
    }
    ADD_FAILURE() << "no row " << address;
    return false;
}

TEST(WindowThreads, UpdatesRaceTheTimerCleanly)
{
    Watchdog watchdog("the window threads test", 60);
    test_main_window();
    std::vector<GtkWidget *> times = menu_of("_Activation Time");
    ASSERT_EQ(times.size(), 5u);
    gtk_menu_item_activate(GTK_MENU_ITEM(times[0]));
    ASSERT_EQ(activation_time, 1);
    // The program's 500 ms timer, and a fast one that contends on every update.
    guint timer = g_timeout_add(500, refresh_lights, nullptr);
    guint fast = g_timeout_add(1, refresh_lights, nullptr);

    Worker worker;
    GThread *thread = g_thread_new("sniffer", sniff, &worker);
    bool finished = run_main_loop_until([&] { return worker.done.load(); }, 120.0);
    gdk_threads_leave();
    g_thread_join(thread);
    gdk_threads_enter();
    ASSERT_TRUE(finished);
    // Let the first group's silence reach a full second by the seconds counter.
    run_main_loop_until([] { return !active(0, NODES - 1); }, 3.0);
    g_source_remove(timer);
    g_source_remove(fast);

    EXPECT_GE(worker.updates, 9 * NODES);
    EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(main_window_store()), nullptr), 2 * NODES);
    for (int node = 0; node < NODES; ++node)
        EXPECT_FALSE(active(0, node)) << "node " << node << " of the silent group is still lit";
}

}  // namespace
