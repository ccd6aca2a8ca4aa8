// SPDX-License-Identifier: GPL-2.0-or-later
#include "node_table.h"

#include <gdk/gdk.h>
#include <sys/time.h>

#include <cstdint>

#include "main_window.h"

void SampleRing::push(std::int32_t strength)
{
    if (size_ < SAMPLE_WINDOW) {
        values_[(oldest_ + size_) % SAMPLE_WINDOW] = strength;
        ++size_;
        return;
    }
    values_[oldest_] = strength;
    oldest_ = std::uint8_t((oldest_ + 1) % SAMPLE_WINDOW);
}

std::int64_t SampleRing::sum() const
{
    // Ten strengths of 1 to 100 each: no overflow, and 64 bits for any int.
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < size_; ++i)
        sum += values_[(oldest_ + i) % SAMPLE_WINDOW];
    return sum;
}

void add_sample(NodeRecord &node, int strength)
{
    node.samples.push(strength);
    // A count that wrapped would read negative and sort first; at the
    // largest value it stays, some 2 billion frames from one node.
    if (node.packet_count < INT32_MAX)
        ++node.packet_count;
}

int average_strength(const NodeRecord &node)
{
    if (node.samples.empty())
        return 0;
    return int(node.samples.sum() / std::int64_t(node.samples.size()));
}

NodeTable::NodeTable() : NodeTable(installed_manuf_path()) {}

NodeTable::NodeTable(const char *manuf_path)
{
    vendors.load_vendors(manuf_path);
}

NodeTable::~NodeTable()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (batch_source_)
        g_source_remove(batch_source_);
}

int NodeTable::find_node(const std::uint8_t *mac) const
{
    auto found = index_.find(address_key(mac));
    return found == index_.end() ? -1 : found->second;
}

void NodeTable::observe(const std::uint8_t *mac, const char *ssid, int strength)
{
    std::unique_lock<std::mutex> guard(lock_);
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
    NodeRecord &node = *nodes[std::size_t(i)];
    if (!window_mode) {
        guard.unlock();
        print_nodes();
        return;
    }
    // The window is changed by the main loop alone, in batches: a frame
    // costs the sniffer a few table operations, never a redraw, a resort
    // of the view or a wait for the GDK lock.
    struct timeval now;
    gettimeofday(&now, nullptr);
    node.last_seen = long(now.tv_sec);
    if (!node.pending) {
        node.pending = true;
        pending_.push_back(i);
    }
    if (!batch_source_)
        batch_source_ = gdk_threads_add_timeout(ROW_BATCH_MS, show_batch, this);
}

gboolean NodeTable::show_batch(gpointer data)
{
    static_cast<NodeTable *>(data)->show_pending();
    return FALSE;
}

void NodeTable::show_pending()
{
    std::vector<RowUpdate> batch;
    {
        std::lock_guard<std::mutex> guard(lock_);
        batch_source_ = 0;
        batch.reserve(pending_.size());
        for (int i : pending_) {
            NodeRecord &node = *nodes[std::size_t(i)];
            node.pending = false;
            // The address, SSID and vendor texts never change or move: the
            // rows may borrow them outside the lock.
            batch.push_back({node.mac.data(), node.ssid.c_str(), vendors.lookup_vendor(node.mac.data()),
                             average_strength(node), node.packet_count, node.last_seen});
        }
        pending_.clear();
    }
    update_rows(batch.data(), batch.size());
}

bool NodeTable::show_node(const NodeRecord &node, const char *ssid, const char *vendor, int count) const
{
    return update_row(node.mac.data(), ssid, vendor, average_strength(node), count);
}

void NodeTable::print_nodes(std::FILE *out)
{
    // What a node's listing says before its strength never changes: made
    // once, so a listing of many nodes costs copies, not formatting.
    while (listing_heads_.size() < nodes.size()) {
        const NodeRecord &node = *nodes[listing_heads_.size()];
        const auto &m = node.mac;
        char *head = g_strdup_printf("MAC Address: %x:%x:%x:%x:%x:%x\tSSID: %s\tVendor: %s\n\tStrength: ", m[0],
                                     m[1], m[2], m[3], m[4], m[5], node.ssid.c_str(), node.vendor);
        listing_heads_.emplace_back(head);
        g_free(head);
    }
    listing_.assign("-----------------------------------\n");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        listing_ += listing_heads_[i];
        char strength[16];
        int length = std::snprintf(strength, sizeof strength, "%d%%\n", average_strength(*nodes[i]));
        listing_.append(strength, std::size_t(length));
    }
    std::fwrite(listing_.data(), 1, listing_.size(), out);
    // Whatever reads a pipe or file gets each listing whole, even when the
    // program is interrupted.
    std::fflush(out);
}
