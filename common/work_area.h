// SPDX-License-Identifier: GPL-2.0-or-later
// The part of a monitor that windows may use: the monitor less what panels
// reserve, as the desktop's _NET_WORKAREA says (the whole monitor where it
// says nothing).
#pragma once

#include <gdk/gdk.h>

#include <cstddef>

inline GdkRectangle monitor_work_area(GdkScreen *screen, gint monitor)
{
    GdkRectangle area;
    gdk_screen_get_monitor_geometry(screen, monitor, &area);
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar *data = nullptr;
    if (gdk_property_get(gdk_screen_get_root_window(screen), gdk_atom_intern_static_string("_NET_WORKAREA"),
                         gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type, &format, &length, &data)) {
        // 32-bit items arrive as longs; the first desktop's rectangle.
        if (format == 32 && std::size_t(length) >= 4 * sizeof(long)) {
            const auto *value = reinterpret_cast<const long *>(data);
            GdkRectangle reserved = {gint(value[0]), gint(value[1]), gint(value[2]), gint(value[3])};
            GdkRectangle both;
            if (gdk_rectangle_intersect(&area, &reserved, &both))
                area = both;
        }
        g_free(data);
    }
    return area;
}
