// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a notification area (a freedesktop system tray) runs on a screen:
// the tray owns the screen's _NET_SYSTEM_TRAY_S<n> selection while it is up.
#pragma once

#include "glib_owners.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

inline bool system_tray_present(GdkScreen *screen)
{
    GdkDisplay *display = gdk_screen_get_display(screen);
    UniqueGChar name(g_strdup_printf("_NET_SYSTEM_TRAY_S%d", gdk_screen_get_number(screen)));
    Atom selection = gdk_x11_get_xatom_by_name_for_display(display, name.get());
    return XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display), selection) != None;
}
