// SPDX-License-Identifier: GPL-2.0-or-later
// Profile files and the "groups" order, from outside: the input is an order
// text, a blank line, then a key file whose groups "deskhop" and "deskhop2"
// are two profiles. Their keys are read as the menu reads them, then they
// are ordered both ways: the order must be antisymmetric and the picture one
// of the table's.
#include <glib.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/glib_owners.h"
#include "icons.h"
#include "menu.h"
#include "menu_item.h"

namespace {

// The texts an entry holds, read as deskhop_applet_menu_item_new reads them.
struct Profile {
    UniqueGChar name, group, protocol;
    gboolean ssh_enabled = FALSE;
};

Profile read(GKeyFile *file, const char *group)
{
    Profile profile;
    profile.name.reset(g_key_file_get_string(file, group, "name", nullptr));
    profile.group.reset(g_key_file_get_string(file, group, "group", nullptr));
    profile.protocol.reset(g_key_file_get_string(file, group, "protocol", nullptr));
    profile.ssh_enabled = g_key_file_get_boolean(file, group, "ssh_enabled", nullptr);
    return profile;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t blank = input.find("\n\n");
    std::string order = blank == std::string::npos ? "" : input.substr(0, blank);
    std::string keys = blank == std::string::npos ? input : input.substr(blank + 2);
    if (order.find('\0') != std::string::npos)
        return 0;  // an order text from a key file holds no NUL
    UniqueGKeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), keys.data(), keys.size(), G_KEY_FILE_NONE, nullptr))
        return 0;
    Profile a = read(file.get(), "deskhop"), b = read(file.get(), "deskhop2");

    // Only the fields the order reads: the widget part stays unused.
    static DeskhopAppletMenuItem item_a, item_b;
    item_a.name = a.name.get();
    item_a.group = a.group.get();
    item_b.name = b.name.get();
    item_b.group = b.group.get();
    int ab = deskhop_applet_menu_compare(&item_a, &item_b, order.c_str());
    int ba = deskhop_applet_menu_compare(&item_b, &item_a, order.c_str());
    if (sign(ab) != -sign(ba))
        abort();
    int icon = deskhop_applet_menu_item_icon(a.protocol.get(), a.ssh_enabled);
    if (icon <= ICON_APPLET || icon >= ICON_COUNT)
        abort();
    return 0;
}
