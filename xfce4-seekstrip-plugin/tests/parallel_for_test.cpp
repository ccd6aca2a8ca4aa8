// SPDX-License-Identifier: GPL-2.0-or-later
// The classification helpers: results taken in order while later ones are
// still being made, and a run given up ending with the pieces begun.
#include "parallel_for.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(ParallelRunTest, DoneFromHandsOutEveryItemInOrderOnlyOnceDone)
{
    constexpr size_t COUNT = 20000;
    // Helpers for every piece, for some, and none beside the caller.
    for (size_t per_helper : {size_t(0), size_t(2000), COUNT}) {
        SCOPED_TRACE(per_helper);
        std::vector<std::atomic<int>> calls(COUNT);
        std::vector<size_t> results(COUNT, 0);
        ParallelRun run(
            COUNT,
            [&calls, &results](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                    ++calls[i];
                    results[i] = i + 1;
                }
            },
            per_helper);
        for (size_t i = 0; i < COUNT;) {
            size_t end = run.done_from(i);
            ASSERT_GT(end, i);
            ASSERT_LE(end, COUNT);
            for (; i < end; ++i)
                ASSERT_EQ(results[i], i + 1) << "item " << i << " handed out before it was done";
        }
        EXPECT_EQ(run.done_from(COUNT), COUNT);
        run.wait();
        for (size_t i = 0; i < COUNT; ++i)
            ASSERT_EQ(calls[i].load(), 1) << "item " << i;
    }
}

TEST(ParallelRunTest, AnAbandonedRunEndsWithThePiecesBegun)
{
    constexpr size_t COUNT = 100000;  // a few seconds of pieces, 100 µs each
    std::atomic<size_t> done{0};
    ParallelRun run(COUNT, [&done](size_t begin, size_t end) {
        g_usleep(100);
        done += end - begin;
    });
    EXPECT_GT(run.done_from(0), 0u);
    run.abandon();
    run.wait();
    size_t when_ended = done.load();
    EXPECT_LT(when_ended, COUNT);
    g_usleep(20000);
    EXPECT_EQ(done.load(), when_ended) << "a piece began after wait() returned";
}

}  // namespace
