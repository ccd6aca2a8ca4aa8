// SPDX-License-Identifier: GPL-2.0-or-later
// Starts GTK the way the plugin does, inside the private test desktop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "search_runner.h"
#include "testing/gdk_pthread_lock.h"
#include "tests/fixture.h"
#include "vfs/thunar-vfs.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    test_desktop_setup();
    search_threads_init();
    gtk_init(&argc, &argv);
    thunar_vfs_init();
    // So that ThreadSanitizer sees the hand-offs made under the GDK lock.
    use_pthread_gdk_lock();
    gdk_threads_init();
    int status = RUN_ALL_TESTS();
    thunar_vfs_shutdown();
    test_desktop_teardown();
    return status;
}
