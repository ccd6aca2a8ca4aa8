// SPDX-License-Identifier: GPL-2.0-or-later
#include "parallel_for.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t kPiece = 16;         // items a thread takes at a time
constexpr unsigned kMostHelpers = 8;  // beside the caller

}  // namespace

struct ParallelJob {
    ParallelRun::Piece piece;
    size_t count = 0;
    std::atomic<size_t> next{0};  // first item no thread has taken
    std::atomic<size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;

    // Takes pieces until none is left.
    void work()
    {
        for (size_t begin; (begin = next.fetch_add(kPiece)) < count;) {
            size_t end = std::min(begin + kPiece, count);
            piece(begin, end);
            if (done.fetch_add(end - begin) + (end - begin) == count) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    }
};

namespace {

// The helpers live as long as the process: made on first use, never ended,
// so no search worker ever waits for one to start or stop.
class Helpers {
public:
    static Helpers &get()
    {
        static Helpers *helpers = new Helpers;
        return *helpers;
    }

    unsigned size() const { return size_; }

    void offer(const std::shared_ptr<ParallelJob> &job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(job);
        wake_.notify_all();
    }

    void withdraw(const std::shared_ptr<ParallelJob> &job)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    }

private:
    Helpers() : size_(std::min(kMostHelpers, std::max(1u, std::thread::hardware_concurrency()) - 1))
    {
        for (unsigned i = 0; i < size_; ++i)
            std::thread([this] { serve(); }).detach();
    }

    void serve()
    {
        for (;;) {
            std::shared_ptr<ParallelJob> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                job = jobs_.front();
                if (job->next.load() >= job->count) {
                    jobs_.pop_front();  // every piece taken; its caller waits for the last
                    continue;
                }
            }
            job->work();
        }
    }

    const unsigned size_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<ParallelJob>> jobs_;
};

}  // namespace

ParallelRun::ParallelRun(size_t count, Piece piece)
{
    if (count <= kPiece || Helpers::get().size() == 0) {
        if (count > 0)
            piece(0, count);
        return;
    }
    job_ = std::make_shared<ParallelJob>();
    job_->piece = std::move(piece);
    job_->count = count;
    Helpers::get().offer(job_);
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
    Helpers::get().withdraw(job_);
    job_.reset();
}
