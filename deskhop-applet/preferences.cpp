// SPDX-License-Identifier: GPL-2.0-or-later
#include "preferences.h"

#include "common/glib_owners.h"

namespace {

constexpr const char *PREF_GROUP = "deskhop_pref";

// The file as a key file, or none when it does not load.
UniqueGKeyFile load_preferences()
{
    UniqueGKeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), deskhop_applet_pref_path().c_str(), G_KEY_FILE_NONE,
                                   nullptr))
        return nullptr;
    return file;
}

}  // namespace

std::string deskhop_applet_client_folder(void)
{
    // GLib keeps the first home folder it saw; the environment's is the one now.
    const char *home = g_getenv("HOME");
    UniqueGChar path(g_build_filename(home && *home ? home : g_get_home_dir(), ".deskhop", nullptr));
    return path.get();
}

std::string deskhop_applet_pref_path(void)
{
    UniqueGChar path(g_build_filename(deskhop_applet_client_folder().c_str(), "deskhop.pref", nullptr));
    return path.get();
}

gboolean deskhop_applet_pref_get_boolean(const char *key)
{
    UniqueGKeyFile file = load_preferences();
    if (!file)
        return FALSE;
    return g_key_file_get_boolean(file.get(), PREF_GROUP, key, nullptr);
}

void deskhop_applet_pref_set_boolean(const char *key, gboolean value)
{
    UniqueGKeyFile file = load_preferences();
    if (!file)
        return;
    g_key_file_set_boolean(file.get(), PREF_GROUP, key, value);
    gsize length = 0;
    UniqueGChar data(g_key_file_to_data(file.get(), &length, nullptr));
    GError *error = nullptr;
    if (!g_file_set_contents(deskhop_applet_pref_path().c_str(), data.get(), gssize(length), &error)) {
        UniqueGError owned(error);
        g_warning("cannot save %s: %s", key, owned->message);
    }
}

std::string deskhop_applet_pref_get_string(const char *key)
{
    UniqueGKeyFile file = load_preferences();
    if (!file)
        return {};
    UniqueGChar value(g_key_file_get_string(file.get(), PREF_GROUP, key, nullptr));
    return value ? value.get() : "";
}
