// SPDX-License-Identifier: GPL-2.0-or-later
#include "search_plugin.h"

#include <libxfce4util/libxfce4util.h>

// Creates and frees the plugin's state record and the list store that shows its results. A new
// record gets its classification patterns before it is returned, so searches can build their rules
// from it at once. The titles are indexed by Section and must keep that order.
const char *const SECTION_TITLES[SECTION_COUNT] = {
    "MUSIC", "VIDEOS", "PICTURES", "APPLICATIONS", "FILES", "FOLDERS",
};

namespace {

void fill_section_patterns(SearchPlugin *state)
{
    state->section_patterns[SECTION_MUSIC] = {
        ".wav", ".midi", ".aif", ".aiff", ".aifc", ".ief", ".snd", ".au", ".pcm", ".aud",
        ".voc", ".svx", ".smp", ".flac", ".pac", ".ogg", ".fla", ".ggf", ".ape", ".mac",
        ".ofr", ".ofs", ".osq", ".mka", ".ra", ".shn", ".tta", ".wv", ".wma", ".vox",
        ".dts", ".ac3", ".mp1", ".mp2", ".mp3", ".aac", ".mpc", ".mpp", ".mp+",
    };
    state->section_patterns[SECTION_VIDEOS] = {
        ".mpg", ".wmv", ".mpeg", ".3gp", ".mp4", ".mkv", ".avi", ".divx",
        ".xvid", ".asf", ".flv", ".qt", ".vob", ".mov", ".rm", ".nuv",
    };
    state->section_patterns[SECTION_PICTURES] = {
        ".jpeg", ".jpg", ".tiff", ".tif", ".emf", ".raw", ".png",
        ".gif", ".bmp", ".ppm", ".pgm", ".pbm", ".pnm", ".svg",
    };
    state->section_patterns[SECTION_APPLICATIONS] = {".desktop"};
    // The home folder must stay first, where HOME_PATTERN expects it. Folders gets no patterns and
    // its list stays empty.
    state->section_patterns[SECTION_FILES] = {xfce_get_homedir(), "/mnt", "/media"};
}

}  // namespace

SearchPlugin *search_plugin_new(GtkWidget *window, GtkListStore *store)
{
    auto *state = new SearchPlugin;
    state->search_window = window;
    state->result_store = store;
    GdkScreen *screen = gdk_screen_get_default();
    // Starts at the middle of the screen: 960, 540 on one of 1920 by 1080.
    state->coord_x = gdk_screen_get_width(screen) / 2;
    state->coord_y = gdk_screen_get_height(screen) / 2;
    fill_section_patterns(state);
    return state;
}

// Cancel the search under the GDK lock first: workers hold this pointer, and follow it only while
// they are current.
void search_plugin_free(SearchPlugin *state)
{
    delete state;
}

GtkListStore *result_store_new(void)
{
    // The types must follow the order of ResultColumn. The caller owns the reference returned.
    return gtk_list_store_new(COLUMN_COUNT, GDK_TYPE_PIXBUF, G_TYPE_STRING);
}
