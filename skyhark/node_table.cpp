// SPDX-License-Identifier: GPL-2.0-or-later
#include "node_table.h"

#include <gdk/gdk.h>

#include "common/locks.h"
#include "main_window.h"

namespace {

std::uint64_t address_key(const std::uint8_t *mac)
{
    std::uint64_t key = 0;
    for (int i = 0; i < 6; ++i)
        key = key << 8 | mac[i];
    return key;
}

}  // namespace

void add_sample(NodeRecord &node, int strength)
{
    if (node.samples.size() >= SAMPLE_WINDOW)
        node.samples.pop_front();
    node.samples.push_back(strength);
    ++node.packet_count;
}

int average_strength(const NodeRecord &node)
{
    if (node.samples.empty())
        return 0;
    // Ten strengths of 1 to 100 each: no overflow, and 64 bits for any int.
    std::int64_t sum = 0;
    for (std::int32_t sample : node.samples)
        sum += sample;
    return int(sum / std::int64_t(node.samples.size()));
}

NodeTable::NodeTable() : NodeTable(installed_manuf_path()) {}

NodeTable::NodeTable(const char *manuf_path)
{
    vendors.load_vendors(manuf_path);
}

int NodeTable::find_node(const std::uint8_t *mac) const
{
    auto found = index_.find(address_key(mac));
    return found == index_.end() ? -1 : found->second;
}

void NodeTable::observe(const std::uint8_t *mac, const char *ssid, int strength)
{
    int i = find_node(mac);
    if (i < 0) {
        auto record = std::make_unique<NodeRecord>();
        std::copy(mac, mac + 6, record->mac.begin());
        record->vendor = vendors.lookup_vendor(mac);
        record->ssid = ssid;
        add_sample(*record, strength);
        i = int(nodes.size());
        nodes.push_back(std::move(record));
        index_.emplace(address_key(mac), i);
    } else {
        add_sample(*nodes[std::size_t(i)], strength);
    }
    const NodeRecord &node = *nodes[std::size_t(i)];
    if (window_mode) {
        GdkLock lock;
        // The row's drawing goes to the X server now. gdk_flush() would also
        // wait for the server to answer, and each flush reads the server's
        // events: at thousands of frames a second either costs more than the
        // update itself, so a row off screen, which draws nothing, sends nothing.
        if (show_node(node, node.ssid.c_str(), vendors.lookup_vendor(mac), node.packet_count))
            gdk_display_flush(gdk_display_get_default());
    } else {
        print_nodes();
    }
}

bool NodeTable::show_node(const NodeRecord &node, const char *ssid, const char *vendor, int count) const
{
    return update_row(node.mac.data(), ssid, vendor, average_strength(node), count);
}

void NodeTable::print_nodes(std::FILE *out) const
{
    std::fputs("-----------------------------------\n", out);
    for (const auto &node : nodes) {
        const auto &m = node->mac;
        std::fprintf(out, "MAC Address: %x:%x:%x:%x:%x:%x\tSSID: %s\tVendor: %s\n\tStrength: %d%%\n", m[0], m[1],
                     m[2], m[3], m[4], m[5], node->ssid.c_str(), node->vendor, average_strength(*node));
    }
    // Whatever reads a pipe or file gets each listing whole, even when the
    // program is interrupted.
    std::fflush(out);
}
