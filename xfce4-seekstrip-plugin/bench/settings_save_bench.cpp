// SPDX-License-Identifier: GPL-2.0-or-later
// settings_save_bench safe|plain FOLDER COUNT: writes the twelve settings
// COUNT times over one file in FOLDER, either as the plugin saves them (a
// temporary file beside, flushed and renamed over the old one) or
// straight through the resource-config writer, for the cost of the safe form.
#include <libxfce4util/libxfce4util.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/glib_owners.h"
#include "plugin.h"
#include "search_plugin.h"

int main(int argc, char **argv)
{
    if (argc != 4 || (strcmp(argv[1], "safe") != 0 && strcmp(argv[1], "plain") != 0)) {
        fprintf(stderr, "usage: settings_save_bench safe|plain FOLDER COUNT\n");
        return 2;
    }
    const bool safe = strcmp(argv[1], "safe") == 0;
    const std::string path = std::string(argv[2]) + "/seekstrip-0.rc";
    const long count = strtol(argv[3], nullptr, 10);
    SearchPlugin state;
    for (long i = 0; i < count; ++i) {
        state.coord_x = static_cast<gint>(i);
        if (safe) {
            if (!settings_write_file(path.c_str(), &state))
                return 1;
            continue;
        }
        Owner<XfceRc, xfce_rc_close> rc(xfce_rc_simple_open(path.c_str(), FALSE));
        if (!rc)
            return 1;
        xfce_rc_write_int_entry(rc.get(), "max_search_results", static_cast<gint>(state.max_search_results));
        xfce_rc_write_int_entry(rc.get(), "grow_corner", state.grow_corner);
        xfce_rc_write_int_entry(rc.get(), "decorated", state.decorated);
        xfce_rc_write_int_entry(rc.get(), "coord_x", state.coord_x);
        xfce_rc_write_int_entry(rc.get(), "coord_y", state.coord_y);
        xfce_rc_write_int_entry(rc.get(), "min_char_for_search", static_cast<gint>(state.min_char_for_search));
        for (int section = 0; section < SECTION_COUNT; ++section) {
            UniqueGChar key(g_strdup_printf("section_enabled_%i", section));
            xfce_rc_write_int_entry(rc.get(), key.get(), state.section_enabled[section]);
        }
    }
    return 0;
}
