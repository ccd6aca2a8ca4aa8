// SPDX-License-Identifier: GPL-2.0-or-later
// The images of the node table: the two lights and the strength bar, each
// 15 pixels high.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

// Installed under <prefix>/share/pixmaps/skyhark.
std::string pixmap_path(const char *file_name);

// The file scaled to height 15, its width in proportion; null when it
// cannot be loaded. A new reference.
GdkPixbuf *load_light_image(const char *path);
// image scaled to 2 x strength by 15 pixels, the strength first held to
// 1..100; takes over the caller's reference to image. Null in gives null out.
GdkPixbuf *scale_bar(GdkPixbuf *image, int strength);

// The on-light, off-light and bar-source images, each loaded once for the
// process and shared (borrowed references; null when a file is missing).
GdkPixbuf *on_light_image();
GdkPixbuf *off_light_image();
GdkPixbuf *bar_source_image();
// The bar for a strength, 2 x strength by 15 pixels, always scaled from the
// bar-source image; a new reference, null when that image is missing. The
// bars of strengths 1 to 100 are made once and shared; other strengths are
// held to 1..100.
GdkPixbuf *bar_image(int strength);
