// SPDX-License-Identifier: GPL-2.0-or-later
#include "preferences.h"

#include "common/glib_owners.h"
#include "common/user_file_reader.h"
#include "common/user_file_writer.h"

namespace {

constexpr const char *PREF_GROUP = "deskhop_pref";
// A file the applet makes only if the client's vanished between the load and
// the save: the client's settings are private.
constexpr mode_t NEW_PREF_MODE = 0600;

// The file as a key file, or none when it does not load. Comments and
// translations are kept, so that a save gives them back as the client wrote them.
UniqueGKeyFile load_preferences()
{
    std::optional<std::string> text = user_file_read(deskhop_applet_pref_path(), DESKHOP_APPLET_MOST_FILE_BYTES);
    if (!text)
        return nullptr;
    UniqueGKeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text->data(), text->size(),
                                   GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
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
    // The same value again (the toggle set from the file at start-up) leaves
    // the client's file untouched.
    GError *error = nullptr;
    gboolean saved = g_key_file_get_boolean(file.get(), PREF_GROUP, key, &error);
    if (!error && bool(saved) == bool(value))
        return;
    g_clear_error(&error);
    g_key_file_set_boolean(file.get(), PREF_GROUP, key, value);
    gsize length = 0;
    UniqueGChar data(g_key_file_to_data(file.get(), &length, nullptr));
    // A failure is logged by the writer, with its step; the toggle still
    // switches discovery for this run.
    user_file_replace(deskhop_applet_pref_path(), std::string_view(data.get(), length), NEW_PREF_MODE);
}

std::string deskhop_applet_pref_get_string(const char *key)
{
    UniqueGKeyFile file = load_preferences();
    if (!file)
        return {};
    UniqueGChar value(g_key_file_get_string(file.get(), PREF_GROUP, key, nullptr));
    return value ? value.get() : "";
}
