// SPDX-License-Identifier: GPL-2.0-or-later
// Holds the GDK global lock for a scope, for threads other than the one
// running the main loop (which already holds it inside handlers).
#pragma once

#include <gdk/gdk.h>

class GdkLock {
public:
    GdkLock() { gdk_threads_enter(); }
    ~GdkLock() { gdk_threads_leave(); }
    GdkLock(const GdkLock &) = delete;
    GdkLock &operator=(const GdkLock &) = delete;
};
