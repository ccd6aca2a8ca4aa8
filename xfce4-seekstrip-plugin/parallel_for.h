// SPDX-License-Identifier: GPL-2.0-or-later
// Spreads independent pieces of work over a few threads. A search asks the
// file system about every line locate prints, and each question is a
// system call that waits on the kernel; asked side by side, a large result
// is classified in a fraction of the time.
#pragma once

#include <stddef.h>

#include <functional>
#include <memory>

struct ParallelJob;

// Calls `piece(begin, end)` for consecutive ranges that together cover
// [0, count), on helper threads shared by the whole process, while the
// caller goes on; wait(), or the destructor, helps with what is left and
// returns when every range is done. What `piece` refers to must outlive the
// run. Any thread may start runs, several at once. Small counts run at
// once on the caller. A helper is asked for each `per_helper` items beyond
// the first (at least one piece each): waking a thread costs a few
// microseconds, so items that take well under that are left to fewer.
class ParallelRun {
public:
    using Piece = std::function<void(size_t begin, size_t end)>;
    ParallelRun(size_t count, Piece piece, size_t per_helper = 0);
    ~ParallelRun();
    ParallelRun(const ParallelRun &) = delete;
    ParallelRun &operator=(const ParallelRun &) = delete;

    void wait();
    // Waits until the item `from` is done, helping meanwhile, and returns the
    // end of the run of done items that starts there: so a caller can take
    // the results in order while the later ones are still being made.
    size_t done_from(size_t from);
    // Gives up the items no thread has begun: wait() then waits only for
    // those being done. done_from() must not be called after it.
    void abandon();

private:
    size_t count_;
    std::shared_ptr<ParallelJob> job_;
};
