// SPDX-License-Identifier: GPL-2.0-or-later
// The walk over every directory of the database, past the skip list.
#include "engine.h"

#include <glib/gi18n-lib.h>

#include <array>
#include <cstring>
#include <utility>

#include "preconditions.h"

namespace {

// Directories that hold settings no schema describes on purpose (schemas
// themselves, per-user profiles, saved connections): never examined.
constexpr std::array<const char *, 7> skip_list = {
    "schemas", "profiles", "preferences", "prefs", "connected_servers", "wireless", "vpn_connections",
};

}  // namespace

// The base name is the text after the last "/", so the root's is empty and
// matches nothing.
static gboolean _keysweep_is_skipped(const gchar *dir)
{
    const gchar *slash = std::strrchr(dir, '/');
    const gchar *base = slash ? slash + 1 : dir;
    for (const char *name : skip_list) {
        if (std::strcmp(base, name) == 0)
            return TRUE;
    }
    return FALSE;
}

// Appends every directory below dir to dirs, each followed at once by its own
// descendants, in GConf's order.
static gboolean _keysweep_walk(Keysweep *sweeper, const gchar *dir, std::vector<std::string> &dirs,
                               GError **error)
{
    if (sweeper->walk_hook)
        sweeper->walk_hook(sweeper->walk_hook_data);
    GError *listing_error = NULL;
    UniqueGSList<g_free> subdirs(gconf_engine_all_dirs(sweeper->gconf.get(), dir, &listing_error));
    UniqueGError gconf_error(listing_error);
    if (gconf_error) {
        g_set_error(error, KEYSWEEP_ERROR, 0, "Failed to get the directories in `%s': %s", dir,
                    gconf_error->message);
        return FALSE;
    }
    gboolean walked = TRUE;
    for (GSList *item = subdirs.get(); item && walked; item = item->next) {
        const gchar *subdir = static_cast<const gchar *>(item->data);
        if (_keysweep_is_skipped(subdir))
            continue;
        // A folder made by hand in the database can bear a name GConf then
        // refuses to list or unset anything under: one such folder would
        // fail the whole walk.
        if (!gconf_valid_key(subdir, NULL)) {
            g_warning(_("The directory `%s' has a name GConf does not allow; it is left alone with everything "
                        "below it"),
                      subdir);
            continue;
        }
        dirs.emplace_back(subdir);
        walked = _keysweep_walk(sweeper, subdir, dirs, error);
    }
    return walked;
}

gboolean keysweep_update(Keysweep *sweeper, GError **error)
{
    keysweep_return_val_if_fail(sweeper != NULL, FALSE);
    keysweep_return_val_if_fail(error != NULL, FALSE);
    g_clear_error(error);

    sweeper->n_unknown_pairs = 0;
    sweeper->n_pairs = 0;
    sweeper->schema_listings = KeysweepSchemaListings();
    sweeper->schema_names.clear();
    sweeper->mandatory_keys.clear();
    std::vector<std::string> dirs;
    gboolean walked = _keysweep_walk(sweeper, "/", dirs, error);
    if (!walked)
        dirs.clear();  // half a walk would be examined as if it were the whole database
    sweeper->dirs = std::move(dirs);
    sweeper->n_dirs = guint32(sweeper->dirs.size());
    sweeper->current_dir = sweeper->dirs.empty() ? NULL : sweeper->dirs.data();
    return walked;
}

void keysweep_set_walk_hook(Keysweep *sweeper, KeysweepWalkHook hook, gpointer data)
{
    keysweep_return_if_fail(sweeper != NULL);
    sweeper->walk_hook = hook;
    sweeper->walk_hook_data = data;
}
