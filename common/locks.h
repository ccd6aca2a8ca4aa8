// SPDX-License-Identifier: GPL-2.0-or-later
// Scope guards for the locks the programs share between threads.
#pragma once

#include <gdk/gdk.h>

#include <cerrno>
#include <semaphore.h>

// Holds the GDK global lock for a scope, for threads other than the one
// running the main loop (which already holds it inside handlers).
class GdkLock {
public:
    GdkLock() { gdk_threads_enter(); }
    ~GdkLock() { gdk_threads_leave(); }
    GdkLock(const GdkLock &) = delete;
    GdkLock &operator=(const GdkLock &) = delete;
};

// Holds a binary semaphore used as a lock for a scope; a wait cut short by
// a signal waits again.
class SemaphoreLock {
public:
    explicit SemaphoreLock(sem_t &semaphore) : semaphore_(semaphore)
    {
        while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
        }
    }
    ~SemaphoreLock() { sem_post(&semaphore_); }
    SemaphoreLock(const SemaphoreLock &) = delete;
    SemaphoreLock &operator=(const SemaphoreLock &) = delete;

private:
    sem_t &semaphore_;
};
