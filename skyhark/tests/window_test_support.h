// SPDX-License-Identifier: GPL-2.0-or-later
// The main window as the start-up builds it, for the window tests, the row
// driver and the benchmarks.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main_window.h"
#include "testing/gdk_pthread_lock.h"

// Ends the process with a message when a threaded test has not finished
// within `seconds`: a lock-order deadlock then fails at once and says what
// it is, instead of hanging until the test runner's timeout.
class Watchdog {
public:
    Watchdog(const char *what, int seconds)
        : thread_([this, what, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fprintf(stderr, "watchdog: %s did not finish in %d seconds: deadlock between the "
                                       "GDK lock and row_lock?\n", what, seconds);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// As the start-up does it: threads and the toolkit initialised, the GDK
// lock taken by the calling (main) thread, row_lock made. The GDK lock is
// a pthread mutex here, so that ThreadSanitizer sees what it guards.
inline void init_threads_and_toolkit(int *argc, char ***argv)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_thread_init(nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    use_pthread_gdk_lock();
    gdk_threads_init();
    gtk_init(argc, argv);
    gdk_threads_enter();
    init_row_lock();
}

inline GtkWidget *test_main_window()
{
    static GtkWidget *window = [] {
        init_threads_and_toolkit(nullptr, nullptr);
        return build_main_window();
    }();
    return window;
}

// Runs the main loop as gtk_main() does (GDK lock given up, taken again
// after) until `done` holds or `seconds` pass; returns whether it held.
inline bool run_main_loop_until(const std::function<bool()> &done, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        gdk_threads_leave();
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
        gdk_threads_enter();
    }
    return true;
}

inline std::vector<GtkWidget *> children_of(GtkWidget *container)
{
    GList *list = gtk_container_get_children(GTK_CONTAINER(container));
    std::vector<GtkWidget *> children;
    for (GList *l = list; l; l = l->next)
        children.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return children;
}

// The window's box: menu bar, scrolled window, status bar.
inline std::vector<GtkWidget *> window_box_children()
{
    GtkWidget *viewport = gtk_bin_get_child(GTK_BIN(test_main_window()));
    return children_of(gtk_bin_get_child(GTK_BIN(viewport)));
}

// The items of the menu bar's menu whose label is `title` ("_File", ...).
inline std::vector<GtkWidget *> menu_of(const char *title)
{
    for (GtkWidget *top : children_of(window_box_children().at(0)))
        if (std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(top))) == title)
            return children_of(gtk_menu_item_get_submenu(GTK_MENU_ITEM(top)));
    return {};
}

inline std::string item_label(GtkWidget *item)
{
    const char *label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    return label ? label : "";
}
