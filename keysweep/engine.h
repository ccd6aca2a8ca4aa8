// SPDX-License-Identifier: GPL-2.0-or-later
// The cleaner engine: walks the user's default GConf database, finds the keys
// that have a value but no schema behind them, one directory per call, and
// unsets keys on request. It shows nothing; failed preconditions are GLib
// critical messages and GConf faults come back through the error argument.
#pragma once

#include <gconf/gconf.h>
#include <glib.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/gconf_owners.h"

// Every error the engine makes has this domain and code 0; only the message
// tells what failed.
#define KEYSWEEP_ERROR (keysweep_error_quark())
GQuark keysweep_error_quark(void);

// Called between two directory listings of a walk, so that a window can
// repaint during a long update.
using KeysweepWalkHook = void (*)(gpointer data);

// Schema directories listed since the last update: a directory whose
// schemas two keys or more name is listed once per analysis instead of one
// lookup per key.
struct KeysweepSchemaListings {
    std::unordered_map<std::string, guint32> named;  // schema directory, keys that named it
    std::unordered_set<std::string> listed_dirs;
    std::unordered_map<std::string, bool> entries;  // listed key, holds a schema
    // Subdirectories of the directories above schemas named only once, each
    // listed once: a schema whose directory is missing from its parent does
    // not exist, so the keys of a removed program's tree need no lookups.
    std::unordered_map<std::string, std::unordered_set<std::string>> subdirs;
    std::unordered_set<std::string> unlistable;  // directories whose listing failed
};

// Each cleanable key that names a schema (one that does not exist), with
// that name, so a backup can name it again.
using KeysweepSchemaNames = std::unordered_map<std::string, std::string>;

struct Keysweep {
    UniqueGConfEngine gconf;        // the user's default engine
    std::vector<std::string> dirs;  // every walked directory, pre-order
    // The directory the next examination takes: an element of dirs, or
    // NULL once every directory has been examined.
    const std::string *current_dir;
    guint32 n_dirs;
    guint32 n_pairs;          // keys examined since the last update
    guint32 n_unknown_pairs;  // of those, the cleanable ones
    KeysweepWalkHook walk_hook;
    gpointer walk_hook_data;
    KeysweepSchemaListings schema_listings;
    KeysweepSchemaNames schema_names;  // of the keys examined since the last update
    // Cleanable keys examined since the last update that GConf says the user
    // cannot write: a source in front of the user's (a mandatory setting)
    // gives their values, so an unset cannot remove them.
    std::unordered_set<std::string> mandatory_keys;
};

// A pair list is a flat GSList: each key (an owned gchar *, the absolute path)
// is followed by its value (an owned GConfValue *), so n pairs are 2n items
// and no pairs is NULL. It belongs to the caller and outlives the handle.

Keysweep *keysweep_new(void);
void keysweep_free(Keysweep *sweeper);

// Walks the whole database again and starts every count over. An error left
// in *error by an earlier call is released first.
gboolean keysweep_update(Keysweep *sweeper, GError **error);

// hook (or NULL for none) runs before each directory listing of an update;
// the update's results and errors are the same with or without it.
void keysweep_set_walk_hook(Keysweep *sweeper, KeysweepWalkHook hook, gpointer data);

guint32 keysweep_n_dirs(Keysweep *sweeper);
guint32 keysweep_n_pairs(Keysweep *sweeper);
guint32 keysweep_n_unknown_pairs(Keysweep *sweeper);

// Borrowed from the handle; valid until the next update or free.
const gchar *keysweep_get_current_dir(Keysweep *sweeper);

// The cleanable keys of the current directory, whose examination moves the
// cursor on even when it fails. An error left in *error is released first.
GSList *keysweep_get_unknown_pairs_at_current_dir(Keysweep *sweeper, GError **error);

// error may be NULL in both. An unset that leaves the key a value (from a
// read-only source) is an error too: the key is not cleaned.
void keysweep_unset_key(Keysweep *sweeper, const gchar *key, GError **error);
void keysweep_sync(Keysweep *sweeper, GError **error);

// Whether key still holds value (a copy the analysis handed out) and no
// schema describes it, as when the analysis found it cleanable: another
// program may have set it or installed its schemas since. FALSE with *error
// set (error may be NULL) when GConf cannot tell.
gboolean keysweep_is_unchanged(Keysweep *sweeper, const gchar *key, const GConfValue *value, GError **error);

// Whether the last analysis found key cleanable but not writable by the user.
gboolean keysweep_is_mandatory(Keysweep *sweeper, const gchar *key);

void keysweep_pairs_free(GSList *list);
