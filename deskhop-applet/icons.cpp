// SPDX-License-Identifier: GPL-2.0-or-later
#include "icons.h"

#include <array>

#include "common/glib_owners.h"

namespace {

constexpr std::array<const char *, ICON_COUNT> ICON_FILES = {
    "deskhop.png",     "deskhop-rdp.png",     "deskhop-rdp-ssh.png",
    "deskhop-vnc.png", "deskhop-vnc-ssh.png", "deskhop-ssh.png",
};

std::array<UniqueGObject<GdkPixbuf>, ICON_COUNT> icons;

}  // namespace

void deskhop_applet_icons_load(void)
{
    deskhop_applet_icons_load_from(DESKHOP_PIXMAP_DIR);
}

void deskhop_applet_icons_load_from(const char *folder)
{
    for (int i = 0; i < ICON_COUNT; i++) {
        UniqueGChar path(g_build_filename(folder, ICON_FILES[i], nullptr));
        // A missing or broken file is no fault: its entries show no picture.
        icons[i].reset(gdk_pixbuf_new_from_file(path.get(), nullptr));
    }
}

GdkPixbuf *deskhop_applet_icon(int index, int size)
{
    if (index < 0 || index >= ICON_COUNT || !icons[index])
        return nullptr;
    if (size <= 0)
        return icons[index].get();
    return gdk_pixbuf_scale_simple(icons[index].get(), size, size, GDK_INTERP_HYPER);
}
