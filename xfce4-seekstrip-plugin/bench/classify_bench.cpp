// SPDX-License-Identifier: GPL-2.0-or-later
// classify_hit per line of locate's output, over the tree that make_paths.py
// generated (SEEKSTRIP_BENCH_DATA names it; HOME must be its home folder):
// the rules alone, on paths whose files exist (and the bare lstat each of
// them costs), and on paths that are gone.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <string.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "classify.h"
#include "search_runner.h"
#include "vfs/thunar-vfs.h"

namespace {

std::vector<std::string> read_lines(const std::string &file, size_t limit)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; lines.size() < limit && std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}

const std::string &data_dir()
{
    static const std::string dir = g_getenv("SEEKSTRIP_BENCH_DATA") ? g_getenv("SEEKSTRIP_BENCH_DATA") : ".";
    return dir;
}

// The hits of the query, with their newlines, as the worker reads them.
const std::vector<std::string> &existing_lines()
{
    static const std::vector<std::string> lines = read_lines(data_dir() + "/matching", 100000);
    return lines;
}

// Names of the database whose files are not on the disk.
const std::vector<std::string> &gone_lines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all = read_lines(data_dir() + "/paths", 1000000), gone;
        for (const std::string &line : all)
            if (line.find("/library/") != std::string::npos && gone.size() < 100000)
                gone.push_back(line);
        return gone;
    }();
    return lines;
}

SearchPlugin *bench_state()
{
    static SearchPlugin *state = search_plugin_new(nullptr, nullptr);
    return state;
}

// Runs `classify` over the lines, a fresh copy of each (classify_hit cuts
// the newline in place), and counts lines.
template <typename Classify>
void over_lines(benchmark::State &run, const std::vector<std::string> &lines, Classify classify)
{
    if (lines.empty()) {
        run.SkipWithError("no lines: run make_paths.py and set SEEKSTRIP_BENCH_DATA");
        return;
    }
    std::array<char, 1024> buffer;
    size_t next = 0;
    for (auto _ : run) {
        const std::string &line = lines[next];
        next = next + 1 == lines.size() ? 0 : next + 1;
        memcpy(buffer.data(), line.c_str(), line.size() + 1);
        benchmark::DoNotOptimize(classify(buffer.data()));
    }
    run.SetItemsProcessed(run.iterations());
}

// Extension and place rules of a regular file, without looking at the disk.
void BM_ClassifyRules(benchmark::State &run)
{
    over_lines(run, existing_lines(), [](char *line) {
        strip_newline(line);
        return classify_regular_file(bench_state()->section_patterns, line);
    });
}
BENCHMARK(BM_ClassifyRules);

// The same rules made once, as a search uses them.
void BM_ClassifySearchRules(benchmark::State &run)
{
    static const SectionRules rules(bench_state()->section_patterns);
    over_lines(run, existing_lines(), [](char *line) {
        strip_newline(line);
        return rules.regular_file(line);
    });
}
BENCHMARK(BM_ClassifySearchRules);

// The whole classification of a hit whose file exists (hot file-system cache).
void BM_ClassifyExisting(benchmark::State &run)
{
    over_lines(run, existing_lines(), [](char *line) { return classify_hit(bench_state(), line); });
}
BENCHMARK(BM_ClassifyExisting);

// The same as a search does it, with the rules made once.
void BM_ClassifyExistingSearch(benchmark::State &run)
{
    static const SectionRules rules(bench_state()->section_patterns);
    over_lines(run, existing_lines(), [](char *line) { return classify_line(rules, line); });
}
BENCHMARK(BM_ClassifyExistingSearch);

// The one system call in it, alone: the floor for a line whose file exists.
void BM_LstatAlone(benchmark::State &run)
{
    over_lines(run, existing_lines(), [](char *line) {
        strip_newline(line);
        struct stat status;
        return lstat(line, &status);
    });
}
BENCHMARK(BM_LstatAlone);

// A line the database still lists but whose file is gone.
void BM_ClassifyGone(benchmark::State &run)
{
    over_lines(run, gone_lines(), [](char *line) { return classify_hit(bench_state(), line); });
}
BENCHMARK(BM_ClassifyGone);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    search_threads_init();
    gtk_init(&argc, &argv);
    thunar_vfs_init();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    thunar_vfs_shutdown();
    return 0;
}
