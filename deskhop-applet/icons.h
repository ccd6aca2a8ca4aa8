// SPDX-License-Identifier: GPL-2.0-or-later
// The six pictures of the panel icon and the menu entries, loaded from
// the pixmaps folder at each applet construction.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

enum DeskhopAppletIcon {
    ICON_APPLET = 0,   // the panel icon and the about box's logo
    ICON_RDP = 1,      // any protocol not named below
    ICON_RDP_SSH = 2,  // the same with SSH
    ICON_VNC = 3,      // a VNC profile or a discovered server
    ICON_VNC_SSH = 4,  // a VNC profile with SSH
    ICON_SFTP = 5,
    ICON_COUNT = 6,
};

// Loads the table again from the installed pixmaps, replacing every entry;
// a file that does not load leaves its entry empty.
void deskhop_applet_icons_load(void);
// The same from another folder holding the six files.
void deskhop_applet_icons_load_from(const char *folder);
// size <= 0: the table's own picture (borrowed, or none when empty);
// otherwise a new picture of size x size pixels that the caller releases,
// or none when the entry is empty.
GdkPixbuf *deskhop_applet_icon(int index, int size);
// The same picture at size x size (> 0) as a new reference to one copy kept
// until the table is loaded again: the menu shows hundreds of the same few.
GdkPixbuf *deskhop_applet_icon_shared(int index, int size);
