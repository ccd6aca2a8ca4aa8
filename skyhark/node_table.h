// SPDX-License-Identifier: GPL-2.0-or-later
// Every wireless node heard since start-up, keyed by its transmitter
// address: manufacturer, the SSID of its first frame, its last ten
// strengths and its packet count. Each decoded frame is one observation; in
// window mode it updates the node's row, in text mode the whole table is
// printed to standard output.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vendor_database.h"

// The strengths a node's mean is taken over.
constexpr std::size_t SAMPLE_WINDOW = 10;

struct NodeRecord {
    std::array<std::uint8_t, 6> mac{};  // 802.11 address 2 of the node's frames
    const char *vendor = nullptr;       // owned by the VendorDatabase, or "unknown"
    std::string ssid;                   // of the first frame; never changed
    std::deque<std::int32_t> samples;   // oldest first, at most SAMPLE_WINDOW
    std::int32_t packet_count = 0;
};

// Drops the oldest strength when the window is full, appends `strength` and
// counts the frame.
void add_sample(NodeRecord &node, int strength);
// The mean of the samples, truncated; 0 when there are none yet.
int average_strength(const NodeRecord &node);

// One per process, used by the sniffer thread alone once it runs; no lock.
class NodeTable {
public:
    // Loads the installed manufacturer file into `vendors`.
    NodeTable();
    // The same with another manufacturer file, for tests.
    explicit NodeTable(const char *manuf_path);

    // One decoded frame (mac: 6 bytes). Window mode: the node's row is
    // updated under the GDK lock (taken here) and the display flushed.
    // Text mode: the whole table is printed and standard output flushed.
    void observe(const std::uint8_t *mac, const char *ssid, int strength);
    // Index in `nodes` of the record for mac, or -1.
    int find_node(const std::uint8_t *mac) const;
    // The listing of text mode, written to `out` and flushed.
    void print_nodes(std::FILE *out = stdout) const;
    // Hands one node to the main window (update_row); GDK lock held. True
    // when the row was drawn.
    bool show_node(const NodeRecord &node, const char *ssid, const char *vendor, int count) const;

    // In order of first appearance; records never move or go away.
    std::vector<std::unique_ptr<NodeRecord>> nodes;
    VendorDatabase vendors;
    bool window_mode = true;

private:
    // The six address bytes read as one number, to the record's index: a
    // frame finds its node without a scan however many nodes there are.
    std::unordered_map<std::uint64_t, int> index_;
};
