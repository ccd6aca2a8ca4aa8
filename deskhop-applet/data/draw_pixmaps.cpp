// SPDX-License-Identifier: GPL-2.0-or-later
// draw_pixmaps FOLDER: draws the applet's six 48 x 48 pictures into FOLDER:
// a screen for the panel icon, and a screen in the protocol's colour for
// each kind of entry, with a key for the SSH variants.
#include <cairo.h>
#include <math.h>
#include <stdio.h>

#include <string>

namespace {

// The drawing functions use fixed coordinates laid out for this size, so changing it alone would
// crop or pad the pictures, not scale them.
constexpr int SIZE = 48;

struct Colour {
    double r, g, b;
};
constexpr Colour RDP_FRAME{0.1, 0.25, 0.5}, RDP_GLASS{0.35, 0.55, 0.95};
constexpr Colour VNC_FRAME{0.1, 0.4, 0.15}, VNC_GLASS{0.4, 0.8, 0.4};

// Paints back to front: a 40 x 30 frame, then a glass inset by 3 on each side (40 - 2 * 3 = 34, 30
// - 2 * 3 = 24), then the neck and foot, both centred on x = 24.
void screen(cairo_t *cr, Colour frame, Colour glass)
{
    cairo_set_source_rgb(cr, frame.r, frame.g, frame.b);
    cairo_rectangle(cr, 4, 6, 40, 30);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, glass.r, glass.g, glass.b);
    cairo_rectangle(cr, 7, 9, 34, 24);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, frame.r, frame.g, frame.b);
    cairo_rectangle(cr, 20, 36, 8, 4);
    cairo_rectangle(cr, 14, 40, 20, 3);
    cairo_fill(cr);
}

// Two screens and an arrow hopping from one to the other.
void applet_icon(cairo_t *cr)
{
    screen(cr, {0.2, 0.22, 0.25}, {0.45, 0.65, 0.9});
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 12, 28);
    cairo_curve_to(cr, 16, 12, 30, 12, 34, 22);
    cairo_stroke(cr);
    // The stroke above cleared the path, so the arrow's head starts as a shape of its own, filled
    // in the same white.
    cairo_move_to(cr, 36, 28);
    cairo_line_to(cr, 29, 22);
    cairo_line_to(cr, 38, 19);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Goes on after the screen, whose lower edge it covers. The dark hole comes last, or the yellow
// would hide it.
void key(cairo_t *cr)
{
    cairo_set_source_rgb(cr, 0.95, 0.75, 0.1);
    cairo_arc(cr, 34, 36, 6, 0, 2 * M_PI);
    cairo_fill(cr);
    // The shaft ends at x = 32, inside the round head that begins at 34 - 6 = 28, so no gap shows
    // between them.
    cairo_rectangle(cr, 22, 34, 10, 4);
    cairo_rectangle(cr, 22, 38, 3, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.3, 0.2, 0);
    cairo_arc(cr, 35, 36, 2, 0, 2 * M_PI);
    cairo_fill(cr);
}

// A folder over a screen: files over SSH.
void sftp(cairo_t *cr)
{
    screen(cr, {0.3, 0.3, 0.3}, {0.15, 0.15, 0.15});
    cairo_set_source_rgb(cr, 0.95, 0.6, 0.15);
    // The tab ends at y = 18 and the body begins at 17. Both rectangles run the same way round, so
    // under cairo's default winding rule the shared row is filled too.
    cairo_rectangle(cr, 12, 14, 10, 4);
    cairo_rectangle(cr, 12, 17, 24, 13);
    cairo_fill(cr);
}

// Draws one picture on a fresh surface, transparent wherever draw paints nothing. Cairo keeps a
// failed surface or context as an object in an error state, so the status of the final write also
// tells of earlier surface failures.
bool write(const std::string &folder, const char *name, void (*draw)(cairo_t *))
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SIZE, SIZE);
    cairo_t *cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    std::string path = folder + "/" + name;
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        fprintf(stderr, "draw_pixmaps: %s: %s\n", path.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: draw_pixmaps FOLDER\n");
        return 2;
    }
    struct Picture {
        const char *name;
        void (*draw)(cairo_t *);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer that
    // write takes.
    const Picture pictures[] = {
        {"deskhop.png", applet_icon},
        {"deskhop-rdp.png", [](cairo_t *cr) { screen(cr, RDP_FRAME, RDP_GLASS); }},
        {"deskhop-rdp-ssh.png",
         [](cairo_t *cr) {
             screen(cr, RDP_FRAME, RDP_GLASS);
             key(cr);
         }},
        {"deskhop-vnc.png", [](cairo_t *cr) { screen(cr, VNC_FRAME, VNC_GLASS); }},
        {"deskhop-vnc-ssh.png",
         [](cairo_t *cr) {
             screen(cr, VNC_FRAME, VNC_GLASS);
             key(cr);
         }},
        {"deskhop-ssh.png", sftp},
    };
    // Stops at the first picture that fails; those already written stay in the folder.
    for (const Picture &picture : pictures)
        if (!write(argv[1], picture.name, picture.draw))
            return 1;
    return 0;
}
