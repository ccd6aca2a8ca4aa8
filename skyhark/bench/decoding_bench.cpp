// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding one received frame as the receive loop does: the header check,
// then address, SSID and strength. Each iteration first places the frame at
// the start of the receive buffer, as recv does, since decoding converts
// fields in place.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "frame_decoder.h"
#include "signal_strength.h"
#include "tests/frame_builder.h"

namespace {

void decode_one(benchmark::State &state, std::vector<uint8_t> frame)
{
    static uint8_t buffer[FRAME_BUFFER_SIZE];
    char ssid_text[SSID_TEXT_SIZE];
    for (auto _ : state) {
        std::memcpy(buffer, frame.data(), frame.size());
        benchmark::ClobberMemory();
        if (check_capture_header(buffer, ssize_t(frame.size())) != 0)
            state.SkipWithError("frame refused");
        DecodedFrame decoded = decode_frame(buffer, frame.size(), ssid_text);
        benchmark::DoNotOptimize(decoded);
        benchmark::ClobberMemory();
    }
}

void BM_decode_beacon_raw_rssi(benchmark::State &state)
{
    decode_one(state, FrameBuilder{}.type(SIGNAL_TYPE_RAW_RSSI).with_signal(40).with_ssid("HomeNetwork").bytes());
}

void BM_decode_beacon_dbm(benchmark::State &state)
{
    decode_one(state, FrameBuilder{}.type(SIGNAL_TYPE_DBM).with_signal(-63).with_ssid("HomeNetwork").bytes());
}

void BM_decode_beacon_32_byte_ssid(benchmark::State &state)
{
    decode_one(state, FrameBuilder{}.with_ssid(std::string(32, 'n')).bytes());
}

void BM_decode_data_frame(benchmark::State &state)
{
    decode_one(state, FrameBuilder{}.with_flags(0x01).bytes());
}

void BM_check_refuses_ethernet_frame(benchmark::State &state)
{
    std::vector<uint8_t> frame(60, 0xff);
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_capture_header(frame.data(), ssize_t(frame.size())));
        benchmark::ClobberMemory();
    }
}

}  // namespace

// Repetitions give a median, the figure the goal is stated in.
BENCHMARK(BM_decode_beacon_raw_rssi)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_decode_beacon_dbm)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_decode_beacon_32_byte_ssid)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_decode_data_frame)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_check_refuses_ethernet_frame)->Repetitions(10)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
