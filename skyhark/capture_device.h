// SPDX-License-Identifier: GPL-2.0-or-later
// The capture device and the sniffer thread: the card put into monitor mode
// on channel 6, a raw packet socket that receives every frame of every
// interface, and the endless receive loop that decodes each frame with the
// capture header and hands it to the node table.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "common/unique_fd.h"
#include "frame_decoder.h"

class NodeTable;

// The channel the card listens on.
constexpr int MONITOR_CHANNEL = 6;
// The monitor-mode command line is built in a buffer of this many bytes.
constexpr std::size_t COMMAND_LINE_SIZE = 255;
// Frames taken from the socket with one call, when that many are waiting
// and no receive ring could be set up.
constexpr std::size_t RECEIVE_BATCH = 64;
// The receive ring shared with the kernel: 8 MiB, some 40,000 frames of the
// usual size, a tenth of a second at the fastest rate seen. A block is
// handed over when full or this many milliseconds after its first frame.
constexpr unsigned RING_BLOCK_SIZE = 1 << 20;
constexpr unsigned RING_BLOCKS = 8;
constexpr unsigned RING_FRAME_SIZE = 1 << 11;
constexpr unsigned RING_BLOCK_TIMEOUT_MS = 10;

// Created once at start-up and used by the sniffer thread alone.
class CaptureDevice {
public:
    // SSID of the frame being decoded, at most 255 characters.
    char ssid_text[SSID_TEXT_SIZE] = {};
    UniqueFd socket_fd;
    NodeTable *nodes = nullptr;  // where observations go; set by the start-up
    // The first frame of each batch received is placed at its start, the
    // others in more_frames; a longer frame is cut to the buffer's size.
    std::uint8_t frame_buffer[FRAME_BUFFER_SIZE] = {};
    std::uint8_t more_frames[RECEIVE_BATCH - 1][FRAME_BUFFER_SIZE] = {};

    // Starts the sniffer thread; prints whether it could be created.
    bool launch_sniffer();
    // Text mode: waits for the sniffer thread, which ends only when its
    // set-up fails, and returns false then (or when no thread runs).
    bool join_sniffer();

    // Set-up and the endless receive loop; false when the set-up fails.
    bool sniff_frames();
    // Sets up and maps the receive ring; false, with the socket as it was,
    // when the kernel refuses.
    bool map_receive_ring();
    // The endless receive loops: from the ring, or a batch of reads at a time.
    [[noreturn]] void receive_from_ring();
    [[noreturn]] void receive_in_batches();
    // Runs the fixed monitor-mode command line through the shell; 0 or -1.
    int enable_monitor_mode(int channel);
    int open_capture_socket();
    int bind_capture_socket();
    // One frame of n bytes received into frame_buffer (n may be -1 for a
    // failed read): dropped with a dump, or decoded and observed.
    void handle_frame(long n);
    // The same for a frame received elsewhere.
    void handle_frame(std::uint8_t *frame, long n);

private:
    static void *start_sniffing_thread(void *device);

    std::uint8_t *ring_ = nullptr;  // mapped for good once set up
    pthread_t thread_{};
    bool thread_started_ = false;
    bool sniffing_ok_ = false;  // written by the thread before it ends
};

// The command line enable_monitor_mode() runs for `channel`.
void monitor_mode_command(int channel, char (&command)[COMMAND_LINE_SIZE]);
