// SPDX-License-Identifier: GPL-2.0-or-later
// Whole searches: the entry's "changed" starts workers that run the real
// plocate over a database of the test tree, found as `locate` on PATH.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/gtk_signals.h"
#include "common/locks.h"
#include "common/glib_owners.h"
#include "result_list.h"
#include "search_runner.h"
#include "tests/fixture.h"

namespace {

constexpr int MANY_FILES = 5000;  // enough that a run is still streaming when a test acts
constexpr int SPREAD_FILES = 600;  // more lines than one hold of the lock counts

// The Spread folder, in locate's order: four songs, many plain files, one
// more song far behind the others.
std::string spread_file(const char *kind, int number, const char *extension)
{
    char name[64];
    g_snprintf(name, sizeof name, "/Spread/spread-%s%03d%s", kind, number, extension);
    return test_desktop().home + name;
}

std::string &long_track()
{
    static std::string path;
    return path;
}

std::string locate_bin()
{
    return test_desktop().root + "/locate-bin";
}

class SearchRunnerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string home = test_desktop().home;
        const std::string out = test_desktop().outside;
        for (const char *file : {"/Music/alpha.mp3", "/Videos/alpha.avi", "/Pictures/alpha.png", "/Docs/alpha notes",
                                 "/Music/.alpha.ogg", "/it's a $HOME; \"test\".mp3", "/Docs/--help me.txt"})
            write_file(home + file);
        write_file(home + "/Apps/alpha.desktop", "[Desktop Entry]\nType=Application\nName=Alpha\nExec=true\n");
        make_dir(home + "/alpha");
        write_file(out + "/alpha.txt");  // outside every place: dropped
        for (int i = 1; i <= 12; ++i)
            write_file(home + "/Limit/limit" + std::to_string(i) + ".flac");
        // Longer than locate's lines were once read in: five 200-byte folders deep.
        long_track() = home + "/Long";
        for (char name = 'a'; name < 'f'; ++name)
            long_track() += "/" + std::string(200, name);
        long_track() += "/longtrack.mp3";
        write_file(long_track());
        for (int i = 1; i <= 4; ++i)
            write_file(spread_file("a", i, ".wav"));
        for (int i = 0; i < SPREAD_FILES; ++i)
            write_file(spread_file("b", i, ".txt"));
        write_file(spread_file("c", 5, ".wav"));
        make_dir(home + "/Many");
        for (int i = 0; i < MANY_FILES; ++i) {
            // Music and Videos in turn, so that a line given another's section shows.
            const char *extension = i % 2 ? ".avi" : ".ogg";
            FILE *file = fopen((home + "/Many/many" + std::to_string(i) + extension).c_str(), "w");
            if (file)
                fclose(file);
        }
        ASSERT_TRUE(build_locate_db(test_desktop().root, test_desktop().root + "/locate.db", locate_bin()));
        saved_path = g_getenv("PATH");
        g_setenv("PATH", locate_bin().c_str(), TRUE);
    }
    static void TearDownTestSuite() { g_setenv("PATH", saved_path.c_str(), TRUE); }

    void SetUp() override
    {
        GdkLock lock;
        store = result_store_new();
        state = search_plugin_new(nullptr, store);
        entry = gtk_entry_new();
        g_object_ref_sink(entry);
        state->query_entry = entry;
        g_signal_connect(entry, "changed", G_CALLBACK(search_changed), state);
        reset_results(state);
    }

    void TearDown() override
    {
        {
            GdkLock lock;
            search_cancel();
            search_plugin_free(state);
            g_object_unref(entry);
            g_object_unref(store);
        }
        // Workers still streaming must leave the released record alone.
        EXPECT_TRUE(wait_until([] { return search_workers_running() == 0; }));
    }

    void type(const char *text)
    {
        GdkLock lock;
        gtk_entry_set_text(GTK_ENTRY(entry), text);
    }

    // Types the query and waits for every worker to end.
    std::vector<std::string> search(const char *text)
    {
        type(text);
        EXPECT_TRUE(wait_until([] { return search_workers_running() == 0; }));
        GdkLock lock;
        return store_texts(store);
    }

    // Lines classified into a section so far. Under the GDK lock.
    int hits() const
    {
        int total = 0;
        for (gint count : state->hit_count)
            total += count;
        return total;
    }

    std::vector<std::string> layout_with(const std::vector<std::vector<std::string>> &hits)
    {
        std::vector<std::string> rows;
        for (int section = 0; section < SECTION_COUNT; ++section) {
            rows.push_back(SECTION_TITLES[section]);
            rows.insert(rows.end(), hits[section].begin(), hits[section].end());
            rows.push_back(SPACER_TEXT);
        }
        rows.push_back(MORE_TEXT);
        return rows;
    }

    static std::string saved_path;
    GtkListStore *store = nullptr;
    SearchPlugin *state = nullptr;
    GtkWidget *entry = nullptr;
};

std::string SearchRunnerTest::saved_path;

TEST_F(SearchRunnerTest, AQueryFillsEverySection)
{
    const std::string home = test_desktop().home;
    EXPECT_EQ(search("alpha"), layout_with({{home + "/Music/alpha.mp3"},
                                            {home + "/Videos/alpha.avi"},
                                            {home + "/Pictures/alpha.png"},
                                            {home + "/Apps/alpha.desktop"},
                                            {home + "/Docs/alpha notes"},
                                            {home + "/alpha"}}));
    for (int section = 0; section < SECTION_COUNT; ++section)
        EXPECT_EQ(state->hit_count[section], 1) << section;
}

TEST_F(SearchRunnerTest, SectionsShowTheFirstHitsInLocatesOrder)
{
    std::vector<std::string> printed = locate_lines(locate_bin(), "limit");
    ASSERT_EQ(printed.size(), 12u);
    printed.resize(5);
    // Base names only: the folder "Limit" does not match.
    EXPECT_EQ(search("limit"), layout_with({printed, {}, {}, {}, {}, {}}));
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 12);
}

TEST_F(SearchRunnerTest, ALargeResultKeepsLocatesOrder)
{
    // Enough lines that they come in several reads and are classified side
    // by side; shown rows are few, since each costs an icon.
    state->max_search_results = 300;
    std::vector<std::string> music, videos;
    for (const std::string &line : locate_lines(locate_bin(), "many")) {
        auto &section = g_str_has_suffix(line.c_str(), ".ogg") ? music : videos;
        if (section.size() < state->max_search_results)
            section.push_back(line);
    }
    EXPECT_EQ(search("many"), layout_with({music, videos, {}, {}, {}, {}}));
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], MANY_FILES / 2);
    EXPECT_EQ(state->hit_count[SECTION_VIDEOS], MANY_FILES / 2);
}

TEST_F(SearchRunnerTest, AHitFarBehindTheOthersOfItsSectionStillTakesItsRow)
{
    // The fifth song comes hundreds of lines after the fourth, which are
    // only counted: its section still has room for it.
    std::vector<std::string> music, files;
    for (int i = 1; i <= 4; ++i)
        music.push_back(spread_file("a", i, ".wav"));
    music.push_back(spread_file("c", 5, ".wav"));
    for (int i = 0; i < 5; ++i)
        files.push_back(spread_file("b", i, ".txt"));
    EXPECT_EQ(search("spread-"), layout_with({music, {}, {}, {}, files, {}}));
    GdkLock lock;
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 5);
    EXPECT_EQ(state->hit_count[SECTION_FILES], SPREAD_FILES);
}

TEST_F(SearchRunnerTest, ALongPathIsOneHit)
{
    ASSERT_GT(long_track().size(), 1023u);
    EXPECT_EQ(search("longtrack"), layout_with({{long_track()}, {}, {}, {}, {}, {}}));
}

TEST_F(SearchRunnerTest, QueriesReachLocateUnchanged)
{
    const std::string home = test_desktop().home;
    struct Case {
        const char *query;
        std::string hit;
        int section;
    } cases[] = {
        {"it's a $HOME; \"test\"", home + "/it's a $HOME; \"test\".mp3", SECTION_MUSIC},
        {"--help", home + "/Docs/--help me.txt", SECTION_FILES},  // a pattern, not an option
        {"-h", home + "/Docs/--help me.txt", SECTION_FILES},
    };
    for (const Case &c : cases) {
        std::vector<std::string> rows = search(c.query);
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.hit), rows.end()) << c.query;
        EXPECT_EQ(state->hit_count[c.section], 1) << c.query;
    }
}

TEST_F(SearchRunnerTest, AShortQueryClearsTheList)
{
    search("alpha");
    EXPECT_EQ(search("a"), layout_with({{}, {}, {}, {}, {}, {}}));
    EXPECT_EQ(current_search_get(), nullptr);
    state->section_enabled.fill(0);
    EXPECT_TRUE(search("alpha").empty());
}

TEST_F(SearchRunnerTest, AnEmptyQueryWithNoMinimumRunsLocateWithoutPattern)
{
    state->min_char_for_search = 0;
    search("alpha");
    // locate starts and the list is laid out afresh; locate wants a pattern
    // and prints no lines.
    EXPECT_EQ(search(""), layout_with({{}, {}, {}, {}, {}, {}}));
}

TEST_F(SearchRunnerTest, ANewerQuerySupersedesTheRunning)
{
    const std::vector<std::string> alpha = search("alpha");
    // Even rounds start both runs at once, so that whichever worker gets
    // the lock first the older must not lay out the list again; odd rounds
    // start the second while the first streams its hits.
    int superseded_while_streaming = 0;
    for (int round = 0; round < 10; ++round) {
        if (round % 2 == 0) {
            GdkLock lock;
            gtk_entry_set_text(GTK_ENTRY(entry), "many");
            gtk_entry_set_text(GTK_ENTRY(entry), "alpha");
        } else {
            type("many");
            ASSERT_TRUE(wait_until([this] {
                GdkLock lock;
                return hits() > 0;
            }));
            GdkLock lock;
            superseded_while_streaming += hits() < MANY_FILES;
            gtk_entry_set_text(GTK_ENTRY(entry), "alpha");
        }
        ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
        GdkLock lock;
        ASSERT_EQ(store_texts(store), alpha) << "round " << round;
        ASSERT_EQ(state->hit_count[SECTION_MUSIC], 1) << "round " << round;
    }
    EXPECT_GT(superseded_while_streaming, 0);
}

TEST_F(SearchRunnerTest, ASupersededWorkerLeavesTheListAlone)
{
    // Counts the layouts made: each reset ends with the "more..." row.
    int resets = 0;
    connect<void(GtkTreeModel *, GtkTreePath *, GtkTreeIter *)>(
        store, "row-inserted", [&resets](GtkTreeModel *model, GtkTreePath *, GtkTreeIter *row) {
            gchar *text = nullptr;
            gtk_tree_model_get(model, row, COLUMN_TEXT, &text, -1);
            resets += g_strcmp0(text, MORE_TEXT) == 0;
            g_free(text);
        });
    {
        // The first worker is superseded before it can take the lock, so
        // whenever it gets it, it must not lay the list out again.
        GdkLock lock;
        gtk_entry_set_text(GTK_ENTRY(entry), "many");
        gtk_entry_set_text(GTK_ENTRY(entry), "alpha");
    }
    ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
    GdkLock lock;
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(hits(), SECTION_COUNT);
}

TEST_F(SearchRunnerTest, HitsShowWhileLocateStillRuns)
{
    // A locate that prints one hit, then waits for the test before the next;
    // it has no -0, so its lines end with newlines.
    const std::string home = test_desktop().home;
    const std::string slow_bin = test_desktop().root + "/slow-bin";
    const std::string go = test_desktop().root + "/slow-go";
    g_remove(go.c_str());
    write_file(slow_bin + "/locate", "#!/bin/sh\nPATH=/usr/bin:/bin\n[ \"$1\" = --help ] && exit 0\n"
                                     "printf '%s\\n' '" + home + "/Music/alpha.mp3'\n"
                                     "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                     "printf '%s\\n' '" + home + "/Videos/alpha.avi'\n");
    g_chmod((slow_bin + "/locate").c_str(), 0755);
    g_setenv("PATH", slow_bin.c_str(), TRUE);
    type("alpha");
    bool first_shown = wait_until([this, &home] {
        GdkLock lock;
        std::vector<std::string> rows = store_texts(store);
        return std::find(rows.begin(), rows.end(), home + "/Music/alpha.mp3") != rows.end();
    }, 10);
    write_file(go);
    g_setenv("PATH", locate_bin().c_str(), TRUE);
    EXPECT_TRUE(first_shown) << "the first hit waited for locate's next output";
    EXPECT_TRUE(wait_until([] { return search_workers_running() == 0; }));
    GdkLock lock;
    EXPECT_EQ(store_texts(store), layout_with({{home + "/Music/alpha.mp3"}, {home + "/Videos/alpha.avi"}, {}, {}, {}, {}}));
}

// A locate whose help never ends (it waits for input, or hangs) still
// searches: the question whether it has -0 is given up after a while.
TEST_F(SearchRunnerTest, ALocateWhoseHelpNeverEndsStillSearches)
{
    const std::string home = test_desktop().home;
    const std::string bin = test_desktop().root + "/hung-help-bin";
    write_file(bin + "/locate", "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                                "[ \"$1\" = --help ] && { read line; exec sleep 600; }\n"
                                "printf '%s\\n' '" + home + "/Music/alpha.mp3'\n");
    g_chmod((bin + "/locate").c_str(), 0755);
    g_setenv("PATH", bin.c_str(), TRUE);
    type("alpha");
    bool shown = wait_until([this, &home] {
        GdkLock lock;
        std::vector<std::string> rows = store_texts(store);
        return std::find(rows.begin(), rows.end(), home + "/Music/alpha.mp3") != rows.end();
    }, 10);
    g_setenv("PATH", locate_bin().c_str(), TRUE);
    EXPECT_TRUE(shown) << "the search waited for locate's help";
    EXPECT_TRUE(wait_until([] { return search_workers_running() == 0; }));
}

TEST_F(SearchRunnerTest, CuttingTheQueryStopsTheRunAtOnce)
{
    // Locate's whole run, and then one that prints the same lines over a
    // second or two, twenty every few milliseconds, so that it surely still
    // streams when the query is cut, and the worker, never long without
    // lines, goes on counting them.
    const std::string trickle_bin = test_desktop().root + "/trickle-bin";
    write_file(trickle_bin + "/locate", "#!/bin/sh\nPATH=/usr/bin:/bin\n[ \"$1\" = --help ] && exit 0\nn=0\n"
                                        "for f in '" + test_desktop().home + "'/Many/many*; do printf '%s\\n' \"$f\";"
                                        " n=$((n+1)); [ $((n % 20)) -eq 0 ] && sleep 0.004; done\n");
    g_chmod((trickle_bin + "/locate").c_str(), 0755);
    for (const std::string &bin : {locate_bin(), trickle_bin}) {
        SCOPED_TRACE(bin);
        g_setenv("PATH", bin.c_str(), TRUE);
        bool cut_while_streaming = false;
        for (int attempt = 0; attempt < 5 && !cut_while_streaming; ++attempt) {
            type("many");
            ASSERT_TRUE(wait_until([this] {
                GdkLock lock;
                return hits() > 0;
            }));
            {
                GdkLock lock;
                // Longer than the worker counts before it hands its counts
                // over: it waits for the lock with them meanwhile.
                g_usleep(60000);
                cut_while_streaming = hits() < MANY_FILES;
                gtk_entry_set_text(GTK_ENTRY(entry), "m");
            }
            ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
            GdkLock lock;
            ASSERT_EQ(store_texts(store), layout_with({{}, {}, {}, {}, {}, {}}));
            ASSERT_EQ(hits(), 0);
        }
        EXPECT_TRUE(cut_while_streaming);
    }
    g_setenv("PATH", locate_bin().c_str(), TRUE);
}

TEST_F(SearchRunnerTest, ASupersededLocateThatPrintsNothingYetEnds)
{
    // A locate that finds nothing for a long while, as one scanning a large
    // database for a query it does not match: each run notes its process id,
    // then prints nothing until the test lets it go.
    const std::string silent_bin = test_desktop().root + "/silent-bin";
    const std::string pids = test_desktop().root + "/silent-pids";
    const std::string go = test_desktop().root + "/silent-go";
    g_remove(pids.c_str());
    g_remove(go.c_str());
    write_file(silent_bin + "/locate", "#!/bin/sh\nPATH=/usr/bin:/bin\n[ \"$1\" = --help ] && exit 0\n"
                                       "echo $$ >> '" + pids + "'\n"
                                       "i=0; while [ ! -e '" + go + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n");
    g_chmod((silent_bin + "/locate").c_str(), 0755);
    g_setenv("PATH", silent_bin.c_str(), TRUE);
    struct Case {
        const char *what;
        std::vector<const char *> typed;
    } cases[] = {
        {"typed on", {"qx", "qxz", "qxzy"}},
        {"cut below the minimum", {"qx", "q"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_remove(pids.c_str());
        // Each run is under way before the next edit.
        size_t started = 0;
        for (const char *text : c.typed) {
            type(text);
            if (strlen(text) >= 2) {
                ASSERT_TRUE(wait_until([&] { return read_lines(pids).size() == started + 1; }));
            }
            started = read_lines(pids).size();
        }
        const std::vector<std::string> started_pids = read_lines(pids);
        // Only the newest run, if any, may still wait for its lines.
        const int still_wanted = strlen(c.typed.back()) < 2 ? 0 : 1;
        bool superseded_ended = wait_until([&] { return search_workers_running() == still_wanted; }, 10);
        // Their locate processes are ended too, not left scanning.
        int left_running = 0;
        for (size_t i = 0; i + still_wanted < started_pids.size(); ++i)
            left_running += kill(atoi(started_pids[i].c_str()), 0) == 0;
        write_file(go);
        EXPECT_TRUE(superseded_ended) << search_workers_running() << " workers still wait for a superseded locate";
        EXPECT_EQ(left_running, 0);
        ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
        g_remove(go.c_str());
    }
    g_setenv("PATH", locate_bin().c_str(), TRUE);
}

TEST_F(SearchRunnerTest, TeardownWhileStreamingLeavesTheRecordAlone)
{
    // A locate that prints a hit and then holds on, so that the run surely
    // still goes when the test ends, however loaded the machine.
    const std::string held_bin = test_desktop().root + "/held-bin";
    write_file(held_bin + "/locate", "#!/bin/sh\nPATH=/usr/bin:/bin\n[ \"$1\" = --help ] && exit 0\n"
                                     "printf '%s\\n' '" + test_desktop().home + "/Many/many0.ogg'\n"
                                     "i=0; while [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n");
    g_chmod((held_bin + "/locate").c_str(), 0755);
    g_setenv("PATH", held_bin.c_str(), TRUE);
    type("many");
    bool shown = wait_until([this] {
        GdkLock lock;
        return hits() > 0;
    });
    g_setenv("PATH", locate_bin().c_str(), TRUE);
    ASSERT_TRUE(shown);
    EXPECT_GT(search_workers_running(), 0);
    // TearDown cancels and releases the record with the run still going.
}

TEST_F(SearchRunnerTest, AMissingLocateIsReportedAndTheListKept)
{
    const std::vector<std::string> alpha = search("alpha");
    const std::string empty_bin = test_desktop().root + "/empty-bin";
    make_dir(empty_bin);
    g_setenv("PATH", empty_bin.c_str(), TRUE);
    std::string message;
    guint answer = gdk_threads_add_timeout(10, answer_error_dialog, &message);
    type("beta");
    bool answered = wait_until([&message] { return !message.empty(); });
    g_setenv("PATH", locate_bin().c_str(), TRUE);
    if (!answered)
        g_source_remove(answer);
    ASSERT_TRUE(answered);
    EXPECT_EQ(message, "locate clould not be executed!");
    EXPECT_TRUE(wait_until([] { return search_workers_running() == 0; }));
    GdkLock lock;
    EXPECT_EQ(store_texts(store), alpha);
}

}  // namespace
