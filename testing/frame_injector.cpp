// SPDX-License-Identifier: GPL-2.0-or-later
// frame_injector [--rate FRAMES_PER_SECOND] [--repeat N] [--wait-carrier SECONDS]
//                INTERFACE CAPTURE.pcap
// Sends the frames of a pcap capture file (any link type; the monitor's
// tests use 163, the AVS capture header) byte for byte out of INTERFACE
// through a raw packet socket bound to it, so that they arrive as received
// frames at the other end of a veth pair. --rate paces the frames (0, the
// default: as fast as the socket takes them); --repeat sends the file N
// times (0: until stopped); --wait-carrier first waits up to SECONDS for
// the link to come up (the other end brought up by the program under test).
// Prints "sent N frames in S seconds" on standard output at the end; exit
// status 1 on any failure, with the reason on standard error.
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "common/unique_fd.h"

namespace {

constexpr std::uint32_t PCAP_MAGIC = 0xa1b2c3d4;
constexpr std::uint32_t PCAP_MAGIC_SWAPPED = 0xd4c3b2a1;
constexpr std::size_t PCAP_FILE_HEADER = 24;
constexpr std::size_t PCAP_RECORD_HEADER = 16;

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int)
{
    stop_requested = 1;
}

int fail(const std::string &what)
{
    std::fprintf(stderr, "frame_injector: %s\n", what.c_str());
    return 1;
}

std::uint32_t read_u32(const unsigned char *bytes, bool swapped)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return swapped ? __builtin_bswap32(value) : value;
}

bool read_capture(const char *path, std::vector<std::vector<unsigned char>> &frames, std::string &error)
{
    UniqueFile file(std::fopen(path, "rb"));
    if (!file) {
        error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        data.insert(data.end(), chunk, chunk + got);
    if (data.size() < PCAP_FILE_HEADER) {
        error = std::string(path) + ": not a pcap file";
        return false;
    }
    std::uint32_t magic;
    std::memcpy(&magic, data.data(), sizeof magic);
    if (magic != PCAP_MAGIC && magic != PCAP_MAGIC_SWAPPED) {
        error = std::string(path) + ": not a pcap file";
        return false;
    }
    bool swapped = magic == PCAP_MAGIC_SWAPPED;
    std::size_t offset = PCAP_FILE_HEADER;
    while (offset + PCAP_RECORD_HEADER <= data.size()) {
        std::uint32_t captured = read_u32(data.data() + offset + 8, swapped);
        offset += PCAP_RECORD_HEADER;
        if (captured > data.size() - offset) {
            error = std::string(path) + ": cut short";
            return false;
        }
        frames.emplace_back(data.begin() + long(offset), data.begin() + long(offset + captured));
        offset += captured;
    }
    return true;
}

bool carrier_up(int fd, const char *interface)
{
    struct ifreq request;
    std::memset(&request, 0, sizeof request);
    std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
    return ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING);
}

double seconds_since(const struct timespec &start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char **argv)
{
    double rate = 0;
    long repeat = 1;
    double wait_carrier = 0;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        std::string option = argv[i];
        char *end = nullptr;
        double value = std::strtod(argv[i + 1], &end);
        if (*end || value < 0)
            return fail("bad value for " + option + ": " + argv[i + 1]);
        if (option == "--rate")
            rate = value;
        else if (option == "--repeat")
            repeat = long(value);
        else if (option == "--wait-carrier")
            wait_carrier = value;
        else
            return fail("unknown option " + option);
    }
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: frame_injector [--rate FPS] [--repeat N] [--wait-carrier SECONDS] "
                             "INTERFACE CAPTURE.pcap\n");
        return 2;
    }
    const char *interface = argv[i];
    std::vector<std::vector<unsigned char>> frames;
    std::string error;
    if (!read_capture(argv[i + 1], frames, error))
        return fail(error);
    if (frames.empty())
        return fail(std::string(argv[i + 1]) + ": no frames");

    std::signal(SIGTERM, request_stop);
    std::signal(SIGINT, request_stop);
    UniqueFd socket_fd(socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL)));
    int fd = socket_fd.get();
    if (fd < 0)
        return fail(std::string("socket: ") + std::strerror(errno));
    unsigned index = if_nametoindex(interface);
    if (index == 0)
        return fail(std::string(interface) + ": " + std::strerror(errno));
    struct sockaddr_ll address;
    std::memset(&address, 0, sizeof address);
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = int(index);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0)
        return fail(std::string("bind: ") + std::strerror(errno));

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!carrier_up(fd, interface)) {
        if (seconds_since(start) >= wait_carrier)
            return fail(std::string(interface) + ": the link is down");
        usleep(10000);
    }

    clock_gettime(CLOCK_MONOTONIC, &start);
    long sent = 0;
    for (long round = 0; (repeat == 0 || round < repeat) && !stop_requested; ++round) {
        for (const auto &frame : frames) {
            if (stop_requested)
                break;
            if (rate > 0) {
                // Paced against the start, so that a late frame does not
                // slow down the ones after it.
                double due = double(sent) / rate;
                double early = due - seconds_since(start);
                if (early > 0) {
                    struct timespec pause{time_t(early), long((early - double(time_t(early))) * 1e9)};
                    nanosleep(&pause, nullptr);
                }
            }
            // The queue may be full for a moment at high rates: try again.
            while (send(fd, frame.data(), frame.size(), 0) < 0) {
                if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR)
                    return fail(std::string("send: ") + std::strerror(errno));
                if (stop_requested)
                    break;
                usleep(100);
            }
            ++sent;
        }
    }
    double seconds = seconds_since(start);
    std::printf("sent %ld frames in %.3f seconds\n", sent, seconds);
    return 0;
}
