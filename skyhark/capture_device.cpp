// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture_device.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "node_table.h"

namespace {

// Bytes the kernel may hold for the socket: some 10,000 frames of the
// usual size, a second of heavy traffic.
constexpr int SOCKET_BUFFER_SIZE = 16 * 1024 * 1024;

// Diagnostics are plain lines on standard output; flushed at once, so a
// pipe or file has them even when the program is interrupted.
void say(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Where a frame on a link of the Ethernet kind holds a VLAN tag: its type
// (2 bytes) and its control field (2 bytes), after the two addresses.
constexpr std::size_t VLAN_TAG_AT = 12;
constexpr std::size_t VLAN_TAG_SIZE = 4;

// The kernel takes the tag out of a frame received on such a link whenever
// bytes 12 and 13 read as a tag's type (0x8100, 0x88a8), and hands it over
// beside the frame. In a frame with the capture header those bytes are half
// of its MAC time: the tag is put back where it was, so the header and all
// behind it stand at their offsets again. The frame (n bytes at the start
// of a receive buffer of FRAME_BUFFER_SIZE bytes) is cut to the buffer as a
// read would cut it; returns its new length.
std::size_t restore_vlan_tag(std::uint8_t *frame, std::size_t n, std::uint32_t status, std::uint16_t tci,
                             std::uint16_t tpid)
{
    if ((status & TP_STATUS_VLAN_VALID) == 0 || n < VLAN_TAG_AT)
        return n;
    if ((status & TP_STATUS_VLAN_TPID_VALID) == 0)
        tpid = ETH_P_8021Q;
    std::size_t moved = std::min(n - VLAN_TAG_AT, FRAME_BUFFER_SIZE - VLAN_TAG_AT - VLAN_TAG_SIZE);
    std::memmove(frame + VLAN_TAG_AT + VLAN_TAG_SIZE, frame + VLAN_TAG_AT, moved);
    frame[VLAN_TAG_AT] = std::uint8_t(tpid >> 8);
    frame[VLAN_TAG_AT + 1] = std::uint8_t(tpid);
    frame[VLAN_TAG_AT + 2] = std::uint8_t(tci >> 8);
    frame[VLAN_TAG_AT + 3] = std::uint8_t(tci);
    return VLAN_TAG_AT + VLAN_TAG_SIZE + moved;
}

// The kernel's account of a frame read into `aux`; false when it gave none.
bool frame_auxdata(struct msghdr &message, struct tpacket_auxdata &aux)
{
    for (struct cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_PACKET && c->cmsg_type == PACKET_AUXDATA && c->cmsg_len >= CMSG_LEN(sizeof aux)) {
            std::memcpy(&aux, CMSG_DATA(c), sizeof aux);
            return true;
        }
    }
    return false;
}

}  // namespace

void monitor_mode_command(int channel, char (&command)[COMMAND_LINE_SIZE])
{
    // Each format is applied to the text built so far; 108 characters for
    // channel 6, so nothing is cut.
    char previous[COMMAND_LINE_SIZE];
    g_snprintf(command, sizeof command, "wlanctl-ng wlan0 lnxreq_wlansniff enable=true channel=%d wlanheader=true;",
               channel);
    std::memcpy(previous, command, sizeof previous);
    g_snprintf(command, sizeof command, "%s ifconfig wlan0 up", previous);
    std::memcpy(previous, command, sizeof previous);
    g_snprintf(command, sizeof command, "%s %s", previous, " > /dev/null 2>&1");
}

bool CaptureDevice::launch_sniffer()
{
    int error = pthread_create(&thread_, nullptr, start_sniffing_thread, this);
    if (error != 0) {
        g_message("pthread_create: %s", g_strerror(error));
        say("Error: Could not spawn sniffing thread...\n");
        return false;
    }
    thread_started_ = true;
    say("Sniffing thread spawned successfully!\n");
    return true;
}

bool CaptureDevice::join_sniffer()
{
    if (!thread_started_)
        return false;
    pthread_join(thread_, nullptr);
    thread_started_ = false;
    return sniffing_ok_;
}

void *CaptureDevice::start_sniffing_thread(void *data)
{
    auto *device = static_cast<CaptureDevice *>(data);
    say("start_sniffing_thread() Called!\n");
    sleep(1);
    device->sniffing_ok_ = device->sniff_frames();
    if (!device->sniffing_ok_)
        say("sniffing loop bombed out!\n");
    return nullptr;
}

bool CaptureDevice::sniff_frames()
{
    if (enable_monitor_mode(MONITOR_CHANNEL) == -1)
        return false;
    if (open_capture_socket() == -1)
        return false;
    if (bind_capture_socket() == -1)
        return false;
    if (map_receive_ring())
        receive_from_ring();
    receive_in_batches();
}

bool CaptureDevice::map_receive_ring()
{
    int version = TPACKET_V3;
    if (setsockopt(socket_fd.get(), SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0) {
        g_message("no receive ring (%s): frames are read a batch at a time", g_strerror(errno));
        return false;
    }
    struct tpacket_req3 request;
    std::memset(&request, 0, sizeof request);
    request.tp_block_size = RING_BLOCK_SIZE;
    request.tp_block_nr = RING_BLOCKS;
    // Frames fill the blocks at their own sizes; the frame size only
    // checks the request.
    request.tp_frame_size = RING_FRAME_SIZE;
    request.tp_frame_nr = RING_BLOCK_SIZE / RING_FRAME_SIZE * RING_BLOCKS;
    request.tp_retire_blk_tov = RING_BLOCK_TIMEOUT_MS;
    if (setsockopt(socket_fd.get(), SOL_PACKET, PACKET_RX_RING, &request, sizeof request) != 0) {
        g_message("no receive ring (%s): frames are read a batch at a time", g_strerror(errno));
        version = TPACKET_V1;
        setsockopt(socket_fd.get(), SOL_PACKET, PACKET_VERSION, &version, sizeof version);
        return false;
    }
    void *ring = mmap(nullptr, std::size_t(RING_BLOCK_SIZE) * RING_BLOCKS, PROT_READ | PROT_WRITE, MAP_SHARED,
                      socket_fd.get(), 0);
    if (ring == MAP_FAILED) {
        g_message("no receive ring (%s): frames are read a batch at a time", g_strerror(errno));
        // A socket with a ring set up but not mapped receives nothing else.
        std::memset(&request, 0, sizeof request);
        setsockopt(socket_fd.get(), SOL_PACKET, PACKET_RX_RING, &request, sizeof request);
        version = TPACKET_V1;
        setsockopt(socket_fd.get(), SOL_PACKET, PACKET_VERSION, &version, sizeof version);
        return false;
    }
    ring_ = static_cast<std::uint8_t *>(ring);
    return true;
}

void CaptureDevice::receive_from_ring()
{
    // The kernel fills the blocks in turn and hands each over when it is
    // full or RING_BLOCK_TIMEOUT_MS old: one wake-up takes every frame of a
    // block, where a read per frame would wake the thread for each.
    for (unsigned block = 0;;) {
        auto *header = reinterpret_cast<struct tpacket_block_desc *>(ring_ + std::size_t(block) * RING_BLOCK_SIZE);
        if ((__atomic_load_n(&header->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER) == 0) {
            struct pollfd wait = {socket_fd.get(), POLLIN | POLLERR, 0};
            int ready = poll(&wait, 1, -1);
            if (ready == -1 || (wait.revents & POLLERR) != 0) {
                if (ready != -1) {
                    // The socket's pending error, which reading it clears.
                    int error = 0;
                    socklen_t length = sizeof error;
                    getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
                    errno = error;
                }
                handle_frame(-1);
                sleep(1);
            }
            continue;
        }
        std::uint32_t frames = header->hdr.bh1.num_pkts;
        const std::uint8_t *at = reinterpret_cast<const std::uint8_t *>(header) + header->hdr.bh1.offset_to_first_pkt;
        for (std::uint32_t i = 0; i < frames; ++i) {
            auto *frame = reinterpret_cast<const struct tpacket3_hdr *>(at);
            // Into the receive buffer as a read would place it: cut to its
            // size, and decoded there, not in the kernel's block.
            std::size_t n = std::min<std::size_t>(frame->tp_snaplen, FRAME_BUFFER_SIZE);
            std::memcpy(frame_buffer, at + frame->tp_mac, n);
            n = restore_vlan_tag(frame_buffer, n, frame->tp_status, std::uint16_t(frame->hv1.tp_vlan_tci),
                                 std::uint16_t(frame->hv1.tp_vlan_tpid));
            handle_frame(long(n));
            at += frame->tp_next_offset;
        }
        __atomic_store_n(&header->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
        block = (block + 1) % RING_BLOCKS;
    }
}

void CaptureDevice::receive_in_batches()
{
    // One call takes every frame waiting, up to a batch: at full rate the
    // system call per frame would cost more than decoding it.
    struct mmsghdr messages[RECEIVE_BATCH];
    struct iovec slots[RECEIVE_BATCH];
    std::uint8_t *buffers[RECEIVE_BATCH];
    // Each frame's VLAN tag, if the kernel took one out (restore_vlan_tag).
    union {
        struct cmsghdr align;
        char bytes[CMSG_SPACE(sizeof(struct tpacket_auxdata))];
    } controls[RECEIVE_BATCH];
    int on = 1;
    if (setsockopt(socket_fd.get(), SOL_PACKET, PACKET_AUXDATA, &on, sizeof on) != 0)
        g_message("no VLAN tags beside the frames read (%s)", g_strerror(errno));
    buffers[0] = frame_buffer;
    for (std::size_t i = 1; i < RECEIVE_BATCH; ++i)
        buffers[i] = more_frames[i - 1];
    for (;;) {
        std::memset(messages, 0, sizeof messages);
        for (std::size_t i = 0; i < RECEIVE_BATCH; ++i) {
            slots[i] = {buffers[i], FRAME_BUFFER_SIZE};
            messages[i].msg_hdr.msg_iov = &slots[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = controls[i].bytes;
            messages[i].msg_hdr.msg_controllen = sizeof controls[i].bytes;
        }
        // Waits for the first frame only, then takes what is already there.
        int received = recvmmsg(socket_fd.get(), messages, RECEIVE_BATCH, MSG_WAITFORONE, nullptr);
        if (received == -1) {
            handle_frame(-1);
            sleep(1);
            continue;
        }
        for (int i = 0; i < received; ++i) {
            std::size_t n = messages[i].msg_len;
            struct tpacket_auxdata aux;
            if (frame_auxdata(messages[i].msg_hdr, aux))
                n = restore_vlan_tag(buffers[i], n, aux.tp_status, aux.tp_vlan_tci, aux.tp_vlan_tpid);
            handle_frame(buffers[i], long(n));
        }
    }
}

void CaptureDevice::handle_frame(long n)
{
    handle_frame(frame_buffer, n);
}

void CaptureDevice::handle_frame(std::uint8_t *frame, long n)
{
    if (n == -1) {
        g_message("receiving frames: %s", g_strerror(errno));
        say("Warning: Could not read from device.");
        say("Sleeping for retry!\n");
        return;
    }
    if (check_capture_header(frame, n) != 0) {
        std::fputs("Warning: Dropped a frame.\n", stdout);
        dump_frame("  Frame Contents:", frame, n);
        say("\n");
        return;
    }
    DecodedFrame decoded = decode_frame(frame, std::size_t(n), ssid_text);
    // A warning of the signal's type may still sit in the buffer.
    std::fflush(stdout);
    nodes->observe(decoded.address, decoded.ssid, decoded.strength);
}

int CaptureDevice::enable_monitor_mode(int channel)
{
    char command[COMMAND_LINE_SIZE];
    monitor_mode_command(channel, command);
    std::fflush(stdout);
    int status = std::system(command);
    if (status != 0) {
        if (status == -1)
            g_message("the shell for the monitor-mode command line: %s", g_strerror(errno));
        else if (WIFEXITED(status))
            g_message("the monitor-mode command line ended with status %d", WEXITSTATUS(status));
        else
            g_message("the monitor-mode command line was stopped (wait status %d)", status);
        say("Could not put the card in monitor mode!\n");
        say("  The device is not present or 'wlanctl-ng' is not in your path or the device refused.\n");
        return -1;
    }
    return 0;
}

int CaptureDevice::open_capture_socket()
{
    socket_fd = UniqueFd(socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL)));
    if (!socket_fd) {
        g_message("socket(AF_PACKET, SOCK_RAW, ETH_P_ALL): %s", g_strerror(errno));
        say("ERROR: Could not open connection to the network card!\n");
        return -1;
    }
    // Room for a burst of frames while the window draws a row: the
    // system's default holds a few hundred. Raising it past the system's
    // limit needs root, which the program has; failing that, the default
    // stays and capture goes on.
    int size = SOCKET_BUFFER_SIZE;
    if (setsockopt(socket_fd.get(), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0 &&
        setsockopt(socket_fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        g_message("the capture socket keeps its receive buffer: %s", g_strerror(errno));
    return 0;
}

int CaptureDevice::bind_capture_socket()
{
    // Interface index 0: the frames of every interface, not only wlan0's.
    struct sockaddr_ll address;
    std::memset(&address, 0, sizeof address);
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    if (bind(socket_fd.get(), reinterpret_cast<struct sockaddr *>(&address), sizeof address) == -1) {
        g_message("bind: %s", g_strerror(errno));
        say("ERROR: Could not bind the socket!\n");
        return -1;
    }
    return 0;
}
