// SPDX-License-Identifier: GPL-2.0-or-later
#include "parallel_for.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// The pool hands a job to a helper through GLib's own queue, whose locking
// ThreadSanitizer cannot see; these tell it of the hand-off.
void handing_over(void *job)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(job);
#else
    (void)job;
#endif
}

void taking_over(void *job)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(job);
#else
    (void)job;
#endif
}

constexpr size_t PIECE = 16;         // items a thread takes at a time
constexpr unsigned MOST_HELPERS = 15;  // beside the caller

}  // namespace

struct ParallelJob {
    ParallelRun::Piece piece;
    size_t count = 0;
    std::atomic<size_t> next{0};  // first item no thread has taken
    std::atomic<size_t> done{0};
    std::unique_ptr<std::atomic<bool>[]> piece_done;  // by piece, in item order
    std::mutex mutex;
    std::condition_variable finished;  // a piece is done

    // Takes one piece and does it; FALSE when none was left.
    bool work_one()
    {
        size_t begin = next.fetch_add(PIECE);
        if (begin >= count)
            return false;
        size_t end = std::min(begin + PIECE, count);
        piece(begin, end);
        piece_done[begin / PIECE].store(true, std::memory_order_release);
        done.fetch_add(end - begin);
        {
            // Taken so that a waiter between its check and its sleep cannot miss this.
            std::lock_guard<std::mutex> lock(mutex);
        }
        finished.notify_all();
        return true;
    }

    // Takes pieces until none is left; a helper that comes after the last
    // piece was taken returns at once and never calls `piece`.
    void work()
    {
        while (work_one()) {
        }
    }
};

namespace {

using SharedJob = std::shared_ptr<ParallelJob>;

void help(gpointer data, gpointer)
{
    taking_over(data);
    std::unique_ptr<SharedJob> job(static_cast<SharedJob *>(data));
    (*job)->work();
}

// The helper threads live as long as the process: made on first use, never
// ended, so no search worker ever waits for one to start or stop.
GThreadPool *helpers()
{
    static GThreadPool *pool = [] {
        unsigned size = std::min(MOST_HELPERS, std::max(1u, g_get_num_processors()) - 1);
        return size ? g_thread_pool_new(help, nullptr, gint(size), TRUE, nullptr) : nullptr;
    }();
    return pool;
}

}  // namespace

ParallelRun::ParallelRun(size_t count, Piece piece, size_t per_helper) : count_(count)
{
    GThreadPool *pool = helpers();
    if (count <= PIECE || !pool) {
        if (count > 0)
            piece(0, count);
        return;
    }
    job_ = std::make_shared<ParallelJob>();
    job_->piece = std::move(piece);
    job_->count = count;
    job_->piece_done = std::make_unique<std::atomic<bool>[]>((count + PIECE - 1) / PIECE);
    // One call per helper that can have a share of its own; each holds the
    // job until it has returned from it.
    size_t callers = std::min<size_t>(g_thread_pool_get_max_threads(pool), (count - 1) / std::max(per_helper, PIECE));
    for (size_t i = 0; i < callers; ++i) {
        auto *handed = new SharedJob(job_);
        handing_over(handed);
        g_thread_pool_push(pool, handed, nullptr);
    }
}

ParallelRun::~ParallelRun()
{
    wait();
}

void ParallelRun::wait()
{
    if (!job_)
        return;
    job_->work();
    {
        std::unique_lock<std::mutex> lock(job_->mutex);
        job_->finished.wait(lock, [this] { return job_->done.load() == job_->count; });
    }
    job_.reset();
}

size_t ParallelRun::done_from(size_t from)
{
    if (!job_ || from >= count_)
        return count_;
    ParallelJob &job = *job_;
    const size_t piece = from / PIECE, pieces = (count_ + PIECE - 1) / PIECE;
    while (!job.piece_done[piece].load(std::memory_order_acquire)) {
        if (job.work_one())
            continue;
        // Every piece is taken: the one wanted is being done elsewhere.
        std::unique_lock<std::mutex> lock(job.mutex);
        job.finished.wait(lock, [&job, piece] { return job.piece_done[piece].load(std::memory_order_acquire); });
    }
    size_t end = piece + 1;
    while (end < pieces && job.piece_done[end].load(std::memory_order_acquire))
        ++end;
    return std::min(end * PIECE, count_);
}

void ParallelRun::abandon()
{
    if (!job_)
        return;
    ParallelJob &job = *job_;
    size_t first_untaken = job.next.exchange(job.count);
    if (first_untaken < job.count) {
        // Counted as done, so that wait() ends with the last piece begun.
        job.done.fetch_add(job.count - first_untaken);
        {
            std::lock_guard<std::mutex> lock(job.mutex);
        }
        job.finished.notify_all();
    }
}
