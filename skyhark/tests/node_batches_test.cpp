// SPDX-License-Identifier: GPL-2.0-or-later
// The node table in window mode: frames change the table, and the main loop
// shows the changed nodes in batches, each node's row set once per batch
// however many frames it had.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/gtk_signals.h"
#include "node_table.h"
#include "testing/temp_folder.h"
#include "window_test_support.h"

namespace {

using Mac = std::array<std::uint8_t, 6>;

const Mac A = {0x00, 0x0a, 0x1b, 0x00, 0x00, 0x01};
const Mac B = {0x00, 0x0a, 0x1b, 0x00, 0x00, 0x02};

// The texts of a row, by address.
std::map<std::string, std::pair<std::string, std::string>> shown_rows()
{
    std::map<std::string, std::pair<std::string, std::string>> shown;
    GtkTreeModel *model = GTK_TREE_MODEL(main_window_store());
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        gchar *address = nullptr, *strength = nullptr, *packets = nullptr;
        gtk_tree_model_get(model, &iter, COLUMN_ADDRESS, &address, COLUMN_STRENGTH, &strength, COLUMN_PACKETS,
                           &packets, -1);
        shown[address] = {strength, packets};
        g_free(address);
        g_free(strength);
        g_free(packets);
    }
    return shown;
}

int changes = 0;

TEST(NodeBatches, EachChangedNodeIsShownOncePerBatch)
{
    test_main_window();
    TempFolder folder("node_batches_test.XXXXXX");
    ASSERT_TRUE(folder.made());
    std::string manuf = folder.path() + "/manuf";
    std::ofstream(manuf) << "00:0a:1b\tAcme Radio\n";
    auto table = std::make_unique<NodeTable>(manuf.c_str());
    ASSERT_TRUE(table->window_mode);
    gulong counting = connect<void(GtkTreeModel *, GtkTreePath *, GtkTreeIter *)>(
        main_window_store(), "row-changed", [](GtkTreeModel *, GtkTreePath *, GtkTreeIter *) { ++changes; });

    table->observe(A.data(), "first", 40);
    EXPECT_TRUE(shown_rows().empty()) << "the sniffer changed the store itself";
    ASSERT_TRUE(run_main_loop_until([] { return shown_rows().size() == 1; }, 10.0)) << "no batch came";
    EXPECT_EQ(shown_rows()["00:0a:1b:00:00:01"], std::make_pair(std::string("40%"), std::string("1")));

    // A hundred frames of one node and three of a new one make one batch:
    // one change of A's row, one new row.
    changes = 0;
    for (int i = 0; i < 100; ++i)
        table->observe(A.data(), "first", 60);
    for (int i = 0; i < 3; ++i)
        table->observe(B.data(), "second", 30);
    ASSERT_TRUE(run_main_loop_until([] { return shown_rows().size() == 2; }, 10.0)) << "no second batch";
    EXPECT_EQ(changes, 1) << "A's row was set once per frame, not once per batch";
    auto rows = shown_rows();
    EXPECT_EQ(rows["00:0a:1b:00:00:01"], std::make_pair(std::string("60%"), std::string("101")));
    EXPECT_EQ(rows["00:0a:1b:00:00:02"], std::make_pair(std::string("30%"), std::string("3")));

    // Nothing more is shown without frames.
    changes = 0;
    run_main_loop_until([] { return false; }, 3 * ROW_BATCH_MS / 1000.0);
    EXPECT_EQ(changes, 0);
    g_signal_handler_disconnect(main_window_store(), counting);
}

}  // namespace
