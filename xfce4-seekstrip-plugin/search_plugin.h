// SPDX-License-Identifier: GPL-2.0-or-later
// The plugin's state record, the section numbering and the result list's columns.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

enum Section {
    SECTION_NONE = -1,
    SECTION_MUSIC = 0,
    SECTION_VIDEOS,
    SECTION_PICTURES,
    SECTION_APPLICATIONS,
    SECTION_FILES,
    SECTION_FOLDERS,
};

constexpr int SECTION_COUNT = 6;

// Header row texts, by section.
extern const char *const SECTION_TITLES[SECTION_COUNT];

// The text of the row closing each section, and of the one row below them all.
constexpr char SPACER_TEXT[] = " ";
constexpr char MORE_TEXT[] = "more...";

enum ResultColumn {
    COLUMN_ICON,  // GdkPixbuf, may be empty
    COLUMN_TEXT,  // gchararray
    COLUMN_COUNT,
};

// Per section, lower-case extensions with their dot, or (Files) path
// prefixes: the home folder first, then "/mnt" and "/media".
using SectionPatterns = std::array<std::vector<std::string>, SECTION_COUNT>;
constexpr size_t HOME_PATTERN = 0;  // index of the home folder in the Files prefixes

// One per process. The counters and positions are touched only under the
// GDK lock; the pattern lists never change after creation, so workers may
// read them without it.
struct SearchPlugin {
    // Per section, the row index of its spacer row, where its next hit goes.
    std::array<gint, SECTION_COUNT> insert_pos{};
    SectionPatterns section_patterns;
    std::array<guint, SECTION_COUNT> shown_count{};
    guint max_search_results = 5;  // hit rows per section
    std::array<gint, SECTION_COUNT> hit_count{};  // shown or not
    GtkWidget *search_window = nullptr;
    GtkListStore *result_store = nullptr;
    GtkWidget *query_entry = nullptr;
    std::array<gint, SECTION_COUNT> section_enabled{1, 1, 1, 1, 1, 1};
    gint coord_x = 0;  // the window's fixed corner, in screen pixels
    gint coord_y = 0;
    gint grow_corner = 1;  // 0 top right, 1 top left, 2 bottom right, 3 bottom left
    gint decorated = 1;
    guint min_char_for_search = 2;  // bytes
};

// The record does not own the window or the store; their owners outlive it.
SearchPlugin *search_plugin_new(GtkWidget *window, GtkListStore *store);
void search_plugin_free(SearchPlugin *state);

// A list store with the columns of ResultColumn.
GtkListStore *result_store_new(void);
