// SPDX-License-Identifier: GPL-2.0-or-later
// The vendor database over the full manufacturer file made from the IEEE
// registry: loading it, lookups of every prefix in random order, of
// prefixes at its start, at its end and of addresses it does not know,
// through the index and through the plain linear scan from the first entry;
// and the peak memory of loading a file of millions of lines that repeat
// its prefixes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_folder.h"
#include "vendor_database.h"

namespace {

const char *manuf_path()
{
    const char *path = std::getenv("SKYHARK_BENCH_MANUF");
    return path && *path ? path : SKYHARK_GENERATED_MANUF;
}

const VendorDatabase &full_database()
{
    static const VendorDatabase database = [] {
        VendorDatabase loaded;
        if (!loaded.load_vendors(manuf_path()) || loaded.entries().size() < 1000) {
            std::fprintf(stderr, "vendor bench: cannot load %s\n", manuf_path());
            std::exit(1);
        }
        return loaded;
    }();
    return database;
}

struct Mac {
    uint8_t bytes[6];
};

Mac entry_mac(const VendorEntry &entry)
{
    Mac mac{};
    for (int i = 0; i < 3; ++i)
        mac.bytes[i] = uint8_t(std::strtoul(std::string(entry.prefix + i * 3, 2).c_str(), nullptr, 16));
    mac.bytes[5] = 0x42;
    return mac;
}

// Eight addresses of the given kind, taken in turn.
std::vector<Mac> addresses(const char *where)
{
    const auto &entries = full_database().entries();
    std::vector<Mac> macs;
    std::string kind = where;
    for (std::size_t i = 0; i < 8; ++i) {
        if (kind == "start")
            macs.push_back(entry_mac(entries[i]));
        else if (kind == "end")
            macs.push_back(entry_mac(entries[entries.size() - 1 - i]));
        else  // locally administered addresses, which no OUI names
            macs.push_back(Mac{{uint8_t(0x02 + 4 * i), 0x00, uint8_t(i), 0x11, 0x22, 0x33}});
        if ((kind == "miss") != (std::string(full_database().lookup_vendor(macs.back().bytes)) == "unknown")) {
            std::fprintf(stderr, "vendor bench: address %zu of kind %s is not what it should be\n", i, where);
            std::exit(1);
        }
    }
    return macs;
}

void lookup(benchmark::State &state, const char *where, bool linear)
{
    const VendorDatabase &database = full_database();
    std::vector<Mac> macs = addresses(where);
    std::size_t i = 0;
    for (auto _ : state) {
        const uint8_t *mac = macs[i++ & 7].bytes;
        const char *vendor = linear ? database.lookup_vendor_linear(mac) : database.lookup_vendor(mac);
        benchmark::DoNotOptimize(vendor);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel(std::to_string(database.entries().size()) + " entries");
}

// Every prefix of the file once per round, in a random order fixed by the
// seed: the index is read all over, not from the few cache lines that
// eight addresses touch.
void lookup_every_prefix(benchmark::State &state, bool linear)
{
    const VendorDatabase &database = full_database();
    std::vector<Mac> macs;
    for (const VendorEntry &entry : database.entries())
        macs.push_back(entry_mac(entry));
    std::mt19937 random(20261231);
    std::shuffle(macs.begin(), macs.end(), random);
    std::size_t i = 0;
    for (auto _ : state) {
        const uint8_t *mac = macs[i].bytes;
        if (++i == macs.size())
            i = 0;
        const char *vendor = linear ? database.lookup_vendor_linear(mac) : database.lookup_vendor(mac);
        benchmark::DoNotOptimize(vendor);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel(std::to_string(macs.size()) + " prefixes, random order");
}

void BM_index_every_prefix(benchmark::State &state) { lookup_every_prefix(state, false); }
void BM_linear_every_prefix(benchmark::State &state) { lookup_every_prefix(state, true); }

void BM_load_full_manuf(benchmark::State &state)
{
    std::size_t entries = 0;
    for (auto _ : state) {
        VendorDatabase database;
        database.load_vendors(manuf_path());
        entries = database.entries().size();
        benchmark::DoNotOptimize(database);
    }
    state.SetLabel(std::to_string(entries) + " entries");
}

// The largest resident size of the process so far, in KiB ("VmHWM").
long peak_resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The generated file's lines again and again, 16.7 million lines in all
// (SKYHARK_BENCH_MANUF_LINES), each padded with a third field to about 50
// bytes: some 845 MB that name the same 32,000 prefixes over and over.
struct RepeatedManuf {
    TempFolder folder{"skyhark-vendor-bench.XXXXXX"};
    std::string path;
    long long lines = 0;
    long long bytes = 0;
};

const RepeatedManuf &repeated_manuf()
{
    static const std::unique_ptr<RepeatedManuf> made = [] {
        auto file = std::make_unique<RepeatedManuf>();
        const char *wanted_text = std::getenv("SKYHARK_BENCH_MANUF_LINES");
        long long wanted = wanted_text && *wanted_text ? std::atoll(wanted_text) : 16700000;
        std::ifstream source(manuf_path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(source, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            if (line.size() < 49)
                line += '\t' + std::string(48 - line.size(), '.');
            lines.push_back(line + '\n');
        }
        if (!file->folder.made() || lines.empty()) {
            std::fprintf(stderr, "vendor bench: cannot make the repeated manufacturer file\n");
            std::exit(1);
        }
        file->path = file->folder.path() + "/manuf";
        std::ofstream out(file->path, std::ios::binary);
        while (file->lines < wanted) {
            for (const std::string &line : lines) {
                out << line;
                file->bytes += (long long)line.size();
                if (++file->lines == wanted)
                    break;
            }
        }
        out.close();
        if (!out) {
            std::fprintf(stderr, "vendor bench: cannot write %s\n", file->path.c_str());
            std::exit(1);
        }
        return file;
    }();
    return *made;
}

// Loading the repeated file; "peak_MiB" is the process's peak resident size
// from just before the load to its end (memory freed by an earlier run stays
// resident, so the peak, not its rise, is the figure). The file is read,
// never mapped, so its pages are not the process's.
void BM_load_repeated_manuf(benchmark::State &state)
{
    const RepeatedManuf &file = repeated_manuf();
    std::size_t entries = 0;
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Resets the peak to the present size ("5": the VmHWM counter).
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        {
            VendorDatabase database;
            database.load_vendors(file.path.c_str());
            entries = database.entries().size();
            benchmark::DoNotOptimize(database);
        }
        state.PauseTiming();
        peak = peak_resident_kib();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = double(peak) / 1024;
    state.SetBytesProcessed(int64_t(state.iterations()) * file.bytes);
    std::ostringstream label;
    label << file.lines << " lines, " << file.bytes / 1000000 << " MB, " << entries << " entries";
    state.SetLabel(label.str());
}

void index_lookup(benchmark::State &state, const char *where) { lookup(state, where, false); }
void linear_lookup(benchmark::State &state, const char *where) { lookup(state, where, true); }

}  // namespace

// Repetitions give a median, the figure the goals are stated in.
#define LOOKUP(kind, where) BENCHMARK_CAPTURE(kind, where, #where)->Repetitions(5)->ReportAggregatesOnly(true)
LOOKUP(index_lookup, start);
LOOKUP(index_lookup, end);
LOOKUP(index_lookup, miss);
LOOKUP(linear_lookup, start);
LOOKUP(linear_lookup, end);
LOOKUP(linear_lookup, miss);
BENCHMARK(BM_index_every_prefix)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_linear_every_prefix)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_load_full_manuf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Seconds a load: a few runs, each measured alone.
BENCHMARK(BM_load_repeated_manuf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

BENCHMARK_MAIN();
