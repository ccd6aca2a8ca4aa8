// SPDX-License-Identifier: GPL-2.0-or-later
#include "icons.h"

#include <array>

#include "common/glib_owners.h"

namespace {

// Indexed by DeskhopAppletIcon, so the order here must follow the enum's values: ICON_VNC = 3 is
// "deskhop-vnc.png".
constexpr std::array<const char *, ICON_COUNT> ICON_FILES = {
    "deskhop.png",     "deskhop-rdp.png",     "deskhop-rdp-ssh.png",
    "deskhop-vnc.png", "deskhop-vnc-ssh.png", "deskhop-ssh.png",
};

std::array<UniqueGObject<GdkPixbuf>, ICON_COUNT> icons;
// Scaled copies for deskhop_applet_icon_shared, all of one size.
std::array<UniqueGObject<GdkPixbuf>, ICON_COUNT> shared;
int shared_size = 0;

}  // namespace

void deskhop_applet_icons_load(void)
{
    deskhop_applet_icons_load_from(DESKHOP_PIXMAP_DIR);
}

void deskhop_applet_icons_load_from(const char *folder)
{
    // No accepted request has size 0, so the next one for a shared picture sets the size anew.
    shared_size = 0;
    for (int i = 0; i < ICON_COUNT; i++) {
        shared[i].reset();
        UniqueGChar path(g_build_filename(folder, ICON_FILES[i], nullptr));
        // A missing or broken file is no fault: its entries show no picture.
        icons[i].reset(gdk_pixbuf_new_from_file(path.get(), nullptr));
    }
}

GdkPixbuf *deskhop_applet_icon(int index, int size)
{
    // An empty entry counts as a bad index, so callers get none for both.
    if (index < 0 || index >= ICON_COUNT || !icons[index])
        return nullptr;
    if (size <= 0)
        return icons[index].get();
    return gdk_pixbuf_scale_simple(icons[index].get(), size, size, GDK_INTERP_HYPER);
}

GdkPixbuf *deskhop_applet_icon_shared(int index, int size)
{
    if (index < 0 || index >= ICON_COUNT || size <= 0)
        return nullptr;
    // A change from 24 to 48 drops every copy made at 24. Pictures already handed out live on
    // through their holders' own references.
    if (size != shared_size) {
        for (auto &copy : shared)
            copy.reset();
        shared_size = size;
    }
    // Scaled on first use only; the table keeps one reference and the caller gets another.
    if (!shared[index])
        shared[index].reset(deskhop_applet_icon(index, size));
    return shared[index] ? GDK_PIXBUF(g_object_ref(shared[index].get())) : nullptr;
}
