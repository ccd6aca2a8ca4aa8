// SPDX-License-Identifier: GPL-2.0-or-later
// ThreadSanitizer sees pthread mutexes but not GLib's own futex-based
// GMutex, so a test of threaded code gives GDK's global lock to a pthread
// mutex: then every hand-off made under the GDK lock is visible to it.
// Call before gdk_threads_init(); a no-op cost in the other builds.
#pragma once

#include <gdk/gdk.h>
#include <pthread.h>

namespace gdk_pthread_lock_detail {
// Not recursive, like GDK's own lock.
inline pthread_mutex_t &mutex()
{
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    return lock;
}
inline void enter() { pthread_mutex_lock(&mutex()); }
inline void leave() { pthread_mutex_unlock(&mutex()); }
}  // namespace gdk_pthread_lock_detail

inline void use_pthread_gdk_lock()
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_threads_set_lock_functions(gdk_pthread_lock_detail::enter, gdk_pthread_lock_detail::leave);
    G_GNUC_END_IGNORE_DEPRECATIONS
}
