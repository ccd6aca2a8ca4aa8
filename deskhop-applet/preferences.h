// SPDX-License-Identifier: GPL-2.0-or-later
// The applet's keys in the client's preference file (~/.deskhop/deskhop.pref,
// group "deskhop_pref"). The file belongs to the client: it is read anew at
// every use, never created, and written only to save the discovery toggle.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <string>

// Bytes: the most the applet reads of a profile or the preference file. The
// client writes a few hundred; anything larger is none of its files.
constexpr off_t DESKHOP_APPLET_MOST_FILE_BYTES = 1 << 20;

// Both files are read only if they are regular files (a FIFO or a device
// under their names reads as a missing file).

// The client's folder in the home folder ($HOME, read at each call),
// whatever its length.
std::string deskhop_applet_client_folder(void);
// The preference file in it.
std::string deskhop_applet_pref_path(void);
// The key's value, or FALSE when the file does not load or the key is
// missing or no boolean.
gboolean deskhop_applet_pref_get_boolean(const char *key);
// Sets the key and replaces the file through a temporary one (mode kept,
// a link written through); other groups, keys and comments are kept. Does
// nothing when the file does not load or already holds this value.
void deskhop_applet_pref_set_boolean(const char *key, gboolean value);
// The key's text, or "" when the file does not load or the key is missing.
std::string deskhop_applet_pref_get_string(const char *key);
