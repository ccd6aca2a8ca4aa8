// SPDX-License-Identifier: GPL-2.0-or-later
#include "search_runner.h"

#include <string.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classify.h"
#include "common/glib_owners.h"
#include "common/locks.h"
#include "locate_process.h"
#include "parallel_for.h"
#include "panel/xfce_ui.h"
#include "result_list.h"

namespace {

// How long a worker waits for locate's next lines before it shows the ones
// it has (milliseconds): long enough that a fast locate keeps the reading
// and the classifying side by side, too short to be seen.
constexpr int NEXT_LINES_WAIT_MS = 10;

// How often a worker waiting for locate's lines looks whether it is still
// the current search (milliseconds).
constexpr int SUPERSEDED_CHECK_MS = 100;

// Lines of a batch for each classification helper asked beyond this
// thread: a line whose folder was read costs well under a microsecond, so
// a batch that came while this thread kept up with locate is classified
// here alone, and helpers join as batches grow, when lines wait on the
// file system or this thread falls behind.
constexpr size_t LINES_PER_HELPER = 256;

// How often, at most, the rows and counts found are handed to the window
// while lines stream (microseconds), after the search's first row, which
// goes at once: each hand-off takes the GDK lock, which the main loop holds
// while it draws, and has the window laid out and drawn anew, a millisecond
// or more for it and the X server, on cores that locate wants too. The end
// of the run and a wait for locate hand them over at once.
constexpr gint64 HEADER_REFRESH_US = 40000;
// New rows go sooner: drawn while locate still runs, they leave less to
// draw once it has ended (a section's rows come together, so a search hands
// over a few such runs, not a row at a time).
constexpr gint64 ROWS_REFRESH_US = 8000;

// Holds a reference, so that no later thread can reuse the address while it is stored.
GThread *current_search_thread = nullptr;
gint workers_running = 0;

struct SearchJob {
    SearchPlugin *state;
    std::string query;
    // Made from the record's patterns, so that lines can be classified away
    // from the GDK lock even while a teardown releases the record.
    SectionRules rules;
};

// What a worker has found and not yet handed to the record. Counting and
// choosing the rows need no lock, so lines are taken here, and the rows
// and counts go to the record, their headers marked changed, whenever the
// lock is taken: so what the window draws is always what the record holds.
struct Tally {
    std::array<gint, SECTION_COUNT> counted{};
    // Lines that take a row, in locate's order.
    std::vector<std::pair<Section, std::string>> rows;
    // Rows of each section, added or waiting, and the limit, as last seen
    // under the lock.
    std::array<guint, SECTION_COUNT> shown{};
    guint limit = 0;
    gint64 handed_at = 0;  // monotonic microseconds
};

// Counts a classified line and keeps it for a row when its section has room.
void take_line(Tally *tally, Section section, const char *line)
{
    if (section == SECTION_NONE)
        return;
    ++tally->counted[section];
    if (tally->shown[section] < tally->limit) {
        ++tally->shown[section];
        tally->rows.emplace_back(section, line);
    }
}

// Under the GDK lock. The record's own room decides: its limit may have
// changed meanwhile.
void hand_over(SearchPlugin *state, Tally *tally)
{
    for (const auto &[section, line] : tally->rows) {
        if (state->shown_count[section] < state->max_search_results) {
            ++state->shown_count[section];
            insert_row(state, section, line.c_str());
        }
    }
    tally->rows.clear();
    for (int section = 0; section < SECTION_COUNT; ++section) {
        if (tally->counted[section] != 0) {
            state->hit_count[section] += tally->counted[section];
            tally->counted[section] = 0;
            header_changed(state, section);
        }
    }
    tally->shown = state->shown_count;
    tally->limit = state->max_search_results;
    tally->handed_at = g_get_monotonic_time();
}

void current_search_set(GThread *thread)
{
    auto *previous = static_cast<GThread *>(g_atomic_pointer_exchange(&current_search_thread, thread));
    if (previous)
        g_thread_unref(previous);
}

bool is_current_search()
{
    return current_search_get() == g_thread_self();
}

gpointer search_worker(gpointer data)
{
    std::unique_ptr<SearchJob> job(static_cast<SearchJob *>(data));
    LocateProcess locate;
    GError *start_error = nullptr;
    if (!locate.start(job->query, &start_error)) {
        UniqueGError error(start_error);
        g_warning("search: starting locate: %s", error->message);
        show_locate_error_later();
    } else {
        bool current;
        Tally tally;
        bool shown_a_row = false;
        {
            // A newer query or a teardown may have come while locate started.
            GdkLock lock;
            current = is_current_search();
            if (current) {
                reset_results(job->state);
                hand_over(job->state, &tally);  // which sections have room
            }
        }
        // Each line waits on the file system, so the lines that have come
        // are classified side by side on helper threads, while this thread
        // reads the next ones and adds the ones before, in locate's order.
        struct Batch {
            OutputLines lines;
            std::vector<Section> sections;
        };
        Batch batches[2];
        auto classify_batch = [&job](Batch *batch) {
            batch->sections.resize(batch->lines.size());
            return std::make_unique<ParallelRun>(batch->lines.size(), [batch, &job](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i)
                    batch->sections[i] = classify_line(job->rules, batch->lines[i]);
            }, LINES_PER_HELPER);
        };
        Batch *ready = &batches[0], *next = &batches[1];
        // Declared after the batches: a run still going when the loop is
        // left is waited for before its batch goes.
        std::unique_ptr<ParallelRun> ready_run, next_run;
        auto show_counts = [&job, &tally, &current] {
            GdkLock lock;
            current = is_current_search();
            if (current)
                hand_over(job->state, &tally);
        };
        // Waits for locate's next lines while this run is wanted: a locate
        // may print nothing for long, and a superseded run ends at once.
        auto wait_for_lines = [&locate, &current](OutputLines *lines) {
            while (current && !locate.read_lines(lines, SUPERSEDED_CHECK_MS)) {
                if (locate.at_end())
                    return false;
                current = is_current_search();
            }
            return current;
        };
        if (current && wait_for_lines(&ready->lines))
            ready_run = classify_batch(ready);
        while (current && ready_run) {
            // A fast locate has more ready within moments; a slow one's
            // lines are shown before waiting for more.
            if (locate.read_lines(&next->lines, NEXT_LINES_WAIT_MS))
                next_run = classify_batch(next);
            // Lines are taken as soon as they and all before them are
            // classified, while the helpers go on with the later ones.
            for (size_t i = 0; current && i < ready->lines.size();) {
                if (!is_current_search()) {
                    current = false;
                    break;
                }
                size_t classified = ready_run->done_from(i);
                for (; i < classified; ++i)
                    take_line(&tally, ready->sections[i], ready->lines[i]);
                bool first_row = !shown_a_row && !tally.rows.empty();
                const gint64 since = g_get_monotonic_time() - tally.handed_at;
                if (!first_row && since < (tally.rows.empty() ? HEADER_REFRESH_US : ROWS_REFRESH_US))
                    continue;
                GdkLock lock;
                current = is_current_search();  // superseded while waiting for the lock
                if (!current)
                    break;
                hand_over(job->state, &tally);
                shown_a_row = shown_a_row || first_row;
            }
            if (!current) {
                // Nobody wants the rest of a superseded run's lines.
                ready_run->abandon();
                if (next_run)
                    next_run->abandon();
            }
            std::swap(ready, next);
            ready_run = std::move(next_run);
            if (current && !ready_run) {
                // Nothing more has come: what was found shows while locate is waited for.
                show_counts();
                if (current && wait_for_lines(&ready->lines))
                    ready_run = classify_batch(ready);
            }
        }
        if (current)
            show_counts();
        // Nobody wants what a superseded locate would still find.
        if (current)
            locate.finish();
        else
            locate.stop();
    }
    g_atomic_int_dec_and_test(&workers_running);
    return nullptr;
}

}  // namespace

// A modal dialog runs its own main loop, which only the main thread can run;
// so a worker hands the message to it. It does so under the GDK lock, which
// the main thread takes to show it: that orders the hand-off for
// ThreadSanitizer too, which cannot see the main loop's own locking.
void show_locate_error_later(void)
{
    GdkLock lock;
    gdk_threads_add_idle(
        [](gpointer) {
            xfce_err("locate clould not be executed!");
            return gboolean(G_SOURCE_REMOVE);
        },
        nullptr);
}

void search_threads_init(void)
{
    // A no-op on current GLib, whose thread system is always ready; made so
    // that nothing depends on which GLib the plugin runs on.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_thread_init(nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

GThread *current_search_get(void)
{
    return static_cast<GThread *>(g_atomic_pointer_get(&current_search_thread));
}

void add_hit(SearchPlugin *state, char *line)
{
    Section section = classify_hit(state, line);
    Tally tally;
    tally.shown = state->shown_count;
    tally.limit = state->max_search_results;
    take_line(&tally, section, line);
    hand_over(state, &tally);
}

void search_changed(GtkEditable *entry, gpointer data)
{
    auto *state = static_cast<SearchPlugin *>(data);
    const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (strlen(text) < state->min_char_for_search) {
        current_search_set(nullptr);
        reset_results(state);
        return;
    }
    auto job = std::make_unique<SearchJob>(SearchJob{state, text, SectionRules(state->section_patterns)});
    g_atomic_int_inc(&workers_running);
    // The worker's own reference keeps it alive to its end; ours is `current_search`'s.
    GThread *worker = g_thread_try_new("search", search_worker, job.get(), nullptr);
    if (!worker) {
        g_atomic_int_dec_and_test(&workers_running);
        current_search_set(nullptr);
        return;
    }
    job.release();
    current_search_set(worker);
}

void search_cancel(void)
{
    current_search_set(nullptr);
}

gint search_workers_running(void)
{
    return g_atomic_int_get(&workers_running);
}
