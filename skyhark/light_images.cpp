// SPDX-License-Identifier: GPL-2.0-or-later
#include "light_images.h"

#include <algorithm>
#include <array>

#include "common/glib_owners.h"

namespace {

constexpr int LIGHT_HEIGHT = 15;  // pixels, lights and bar alike
constexpr int BAR_HEIGHT = 15;
constexpr int MAX_STRENGTH = 100;  // the widest bar is 2 x 100 pixels

}  // namespace

std::string pixmap_path(const char *file_name)
{
    return std::string(SKYHARK_PIXMAP_DIR) + "/" + file_name;
}

GdkPixbuf *load_light_image(const char *path)
{
    auto loaded = adopt_gobject(gdk_pixbuf_new_from_file(path, nullptr));
    if (!loaded)
        return nullptr;
    int width = gdk_pixbuf_get_width(loaded.get());
    int height = gdk_pixbuf_get_height(loaded.get());
    int scaled_width = int(float(width) * (15.0f / float(height)));
    if (scaled_width < 1)
        scaled_width = 1;
    return gdk_pixbuf_scale_simple(loaded.get(), scaled_width, LIGHT_HEIGHT, GDK_INTERP_BILINEAR);
}

GdkPixbuf *scale_bar(GdkPixbuf *image, int strength)
{
    auto owned = adopt_gobject(image);
    if (!owned)
        return nullptr;
    // Strengths are 1..100; anything else is held there, so no int can
    // overflow the width or ask for a huge image.
    int width = 2 * std::clamp(strength, 1, MAX_STRENGTH);
    return gdk_pixbuf_scale_simple(owned.get(), width, BAR_HEIGHT, GDK_INTERP_BILINEAR);
}

// Loading and scaling a file on every frame costs far more than the row
// update itself; the files do not change while the program runs.
GdkPixbuf *on_light_image()
{
    static GdkPixbuf *image = load_light_image(pixmap_path("onlight.png").c_str());
    return image;
}

GdkPixbuf *off_light_image()
{
    static GdkPixbuf *image = load_light_image(pixmap_path("offlight.png").c_str());
    return image;
}

GdkPixbuf *bar_source_image()
{
    static GdkPixbuf *image = load_light_image(pixmap_path("statusbar.png").c_str());
    return image;
}

GdkPixbuf *bar_image(int strength)
{
    // A bar rescaled from the row's previous, narrower bar would smear the
    // image's gradient and frame a little more at each frame.
    static const std::array<GdkPixbuf *, MAX_STRENGTH + 1> bars = [] {
        std::array<GdkPixbuf *, MAX_STRENGTH + 1> made{};
        if (GdkPixbuf *source = bar_source_image())
            for (int i = 1; i < int(made.size()); ++i)
                made[i] = scale_bar(GDK_PIXBUF(g_object_ref(source)), i);
        return made;
    }();
    GdkPixbuf *bar = bars[std::size_t(std::clamp(strength, 1, MAX_STRENGTH))];
    return bar ? GDK_PIXBUF(g_object_ref(bar)) : nullptr;
}
