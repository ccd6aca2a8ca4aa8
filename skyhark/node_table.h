// SPDX-License-Identifier: GPL-2.0-or-later
// Every wireless node heard since start-up, keyed by its transmitter
// address: manufacturer, the SSID of its first frame, its last ten
// strengths and its packet count. Each decoded frame is one observation; in
// window mode it updates the node's row, in text mode the whole table is
// printed to standard output.
#pragma once

#include <glib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// A six-byte address as one number, for the tables that find a node by it.
inline std::uint64_t address_key(const std::uint8_t *mac)
{
    std::uint64_t key = 0;
    for (int i = 0; i < 6; ++i)
        key = key << 8 | mac[i];
    return key;
}

#include "vendor_database.h"

// The strengths a node's mean is taken over.
constexpr std::size_t SAMPLE_WINDOW = 10;

// The latest SAMPLE_WINDOW strengths in a fixed ring: a node's memory is
// its record alone, with no block allocated for a queue.
class SampleRing {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The oldest strength kept; only when not empty.
    std::int32_t front() const { return values_[oldest_]; }
    // Appends, dropping the oldest when the ring is full.
    void push(std::int32_t strength);
    std::int64_t sum() const;

private:
    std::array<std::int32_t, SAMPLE_WINDOW> values_{};
    std::uint8_t oldest_ = 0;
    std::uint8_t size_ = 0;
};

struct NodeRecord {
    std::array<std::uint8_t, 6> mac{};  // 802.11 address 2 of the node's frames
    bool pending = false;               // window mode: its row awaits the next batch
    const char *vendor = nullptr;       // owned by the VendorDatabase, or "unknown"
    std::string ssid;                   // of the first frame; never changed
    SampleRing samples;                 // oldest first, at most SAMPLE_WINDOW
    std::int32_t packet_count = 0;
    long last_seen = 0;                 // window mode: seconds since the epoch of the latest frame
};

// Drops the oldest strength when the window is full, appends `strength` and
// counts the frame; the count stops at INT32_MAX.
void add_sample(NodeRecord &node, int strength);
// The mean of the samples, truncated; 0 when there are none yet.
int average_strength(const NodeRecord &node);

// One per process. The sniffer thread changes it; in window mode the main
// loop reads the changed records in batches, both under the table's lock.
class NodeTable {
public:
    // Loads the installed manufacturer file into `vendors`.
    NodeTable();
    // The same with another manufacturer file, for tests.
    explicit NodeTable(const char *manuf_path);
    ~NodeTable();
    NodeTable(const NodeTable &) = delete;
    NodeTable &operator=(const NodeTable &) = delete;

    // One decoded frame (mac: 6 bytes). Window mode: the node's row is
    // updated by the main loop within ROW_BATCH_MS, together with every
    // other node changed meanwhile, each once; the sniffer never waits for
    // the window. Text mode: the whole table is printed and standard output
    // flushed.
    void observe(const std::uint8_t *mac, const char *ssid, int strength);
    // Window mode, main thread, GDK lock held: the rows of the nodes
    // changed since the last batch. Called by the batch timer; for tests.
    void show_pending();
    // Index in `nodes` of the record for mac, or -1.
    int find_node(const std::uint8_t *mac) const;
    // The listing of text mode, written to `out` and flushed.
    void print_nodes(std::FILE *out = stdout);
    // Hands one node to the main window (update_row); GDK lock held. True
    // when the row was drawn.
    bool show_node(const NodeRecord &node, const char *ssid, const char *vendor, int count) const;

    // In order of first appearance; records never move or go away.
    std::vector<std::unique_ptr<NodeRecord>> nodes;
    VendorDatabase vendors;
    bool window_mode = true;

private:
    static gboolean show_batch(gpointer table);

    // The six address bytes read as one number, to the record's index: a
    // frame finds its node without a scan however many nodes there are.
    std::unordered_map<std::uint64_t, int> index_;
    // Guards the records, `nodes`, pending_ and batch_source_ between the
    // sniffer and the main loop. The sniffer takes no other lock with it,
    // so the main loop may take it inside the GDK lock.
    std::mutex lock_;
    std::vector<int> pending_;  // indexes of the records whose rows await a batch
    guint batch_source_ = 0;    // the batch timer, while one is due
    // Text mode: each record's listing lines up to its strength, made once.
    std::vector<std::string> listing_heads_;
    std::string listing_;
};

// Milliseconds a changed row waits before the window shows it: well within
// a tenth of a second, yet few enough batches that a sorted view keeps up.
constexpr unsigned ROW_BATCH_MS = 80;
