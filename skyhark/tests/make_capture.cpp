// SPDX-License-Identifier: GPL-2.0-or-later
// skyhark-make-capture OUT.pcap < SCENARIO
// Writes a pcap capture file (link type 163: each frame starts with the AVS
// capture header) for the capture tests, the benchmarks and the demo, made
// with the tests' frame builder. SCENARIO has one frame, or one batch, a
// line, fields separated by tabs:
//   beacon MAC TYPE SIGNAL SSID_HEX   a beacon (flags 0) with that SSID
//   data MAC TYPE SIGNAL              a data frame to the distribution system
//   raw HEX                           the bytes as given (frames to drop)
//   fill LENGTH BYTE_HEX              LENGTH bytes of one value
//   load TRANSMITTERS FRAMES          FRAMES beacons, TRANSMITTERS addresses
//                                     in turn (02:5b:00:xx:hi:lo), raw RSSI
// MAC is aa:bb:cc:dd:ee:ff; TYPE and SIGNAL are the header's signal type and
// signal as decimal numbers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "frame_builder.h"

namespace {

constexpr std::uint32_t LINKTYPE_IEEE802_11_AVS = 163;

bool parse_mac(const std::string &text, uint8_t (&mac)[6])
{
    unsigned parts[6];
    char end = 0;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &parts[4], &parts[5], &end) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = uint8_t(parts[i]);
    return true;
}

bool parse_hex(const std::string &text, std::string &bytes)
{
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char *end = nullptr;
        std::string pair = text.substr(i, 2);
        long value = std::strtol(pair.c_str(), &end, 16);
        if (*end)
            return false;
        bytes += char(value);
    }
    return true;
}

void put_u32(std::FILE *out, std::uint32_t value)
{
    std::fwrite(&value, sizeof value, 1, out);  // little-endian host: the file says so by its magic
}

void write_record(std::FILE *out, const std::vector<uint8_t> &frame, std::uint32_t number)
{
    put_u32(out, number / 1000);           // seconds
    put_u32(out, (number % 1000) * 1000);  // microseconds
    put_u32(out, std::uint32_t(frame.size()));
    put_u32(out, std::uint32_t(frame.size()));
    std::fwrite(frame.data(), 1, frame.size(), out);
}

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        fields.push_back(field);
    // getline gives no field after a final tab: an empty SSID.
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skyhark-make-capture OUT.pcap < SCENARIO\n");
        return 2;
    }
    UniqueFile file(std::fopen(argv[1], "wb"));
    std::FILE *out = file.get();
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    put_u32(out, 0xa1b2c3d4);
    put_u32(out, 2 | 4u << 16);  // version 2.4
    put_u32(out, 0);             // time zone
    put_u32(out, 0);             // accuracy
    put_u32(out, 65535);         // longest frame
    put_u32(out, LINKTYPE_IEEE802_11_AVS);

    std::uint32_t number = 0;
    std::string line;
    int line_number = 0;
    while (std::getline(std::cin, line)) {
        ++line_number;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = split(line);
        FrameBuilder frame;
        bool ok = !f.empty();
        if (ok && (f[0] == "beacon" || f[0] == "data") && f.size() >= 4) {
            ok = parse_mac(f[1], frame.address_2);
            frame.type(int32_t(std::strtol(f[2].c_str(), nullptr, 10)));
            frame.with_signal(int32_t(std::strtol(f[3].c_str(), nullptr, 10)));
            if (f[0] == "beacon") {
                std::string ssid;
                ok = ok && f.size() == 5 && parse_hex(f[4], ssid);
                frame.with_ssid(ssid);
            } else {
                frame.frame_control = 0x08;
                frame.with_flags(0x01).with_ssid("");
            }
            if (ok)
                write_record(out, frame.bytes(), number++);
        } else if (ok && f[0] == "raw" && f.size() == 2) {
            std::string bytes;
            ok = parse_hex(f[1], bytes);
            if (ok)
                write_record(out, std::vector<uint8_t>(bytes.begin(), bytes.end()), number++);
        } else if (ok && f[0] == "fill" && f.size() == 3) {
            std::size_t length = std::size_t(std::strtoul(f[1].c_str(), nullptr, 10));
            write_record(out, std::vector<uint8_t>(length, uint8_t(std::strtoul(f[2].c_str(), nullptr, 16))),
                         number++);
        } else if (ok && f[0] == "load" && f.size() == 3) {
            long transmitters = std::strtol(f[1].c_str(), nullptr, 10);
            long frames = std::strtol(f[2].c_str(), nullptr, 10);
            ok = transmitters > 0 && transmitters <= 1 << 24 && frames >= 0;
            for (long i = 0; ok && i < frames; ++i) {
                long t = i % transmitters;
                FrameBuilder load;
                const uint8_t mac[6] = {0x02, 0x5b, 0, uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t)};
                std::memcpy(load.address_2, mac, sizeof mac);
                load.with_signal(int32_t(20 + (i / transmitters + t) % 200));
                load.with_ssid("load-" + std::to_string(t));
                write_record(out, load.bytes(), number++);
            }
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "skyhark-make-capture: line %d: cannot read: %s\n", line_number, line.c_str());
            return 1;
        }
    }
    // Data the file system takes only at close must be reported.
    if (std::fclose(file.release()) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
