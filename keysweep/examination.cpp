// SPDX-License-Identifier: GPL-2.0-or-later
// Examination of one directory: which of its keys are cleanable.
#include "engine.h"

#include <glib/gi18n-lib.h>

#include "preconditions.h"

const gchar *keysweep_get_current_dir(Keysweep *sweeper)
{
    keysweep_return_val_if_fail(sweeper != NULL, NULL);
    keysweep_return_val_if_fail(sweeper->current_dir != NULL, NULL);
    return sweeper->current_dir->c_str();
}

static void _keysweep_move_on(Keysweep *sweeper)
{
    const std::string *next = sweeper->current_dir + 1;
    sweeper->current_dir = next == sweeper->dirs.data() + sweeper->dirs.size() ? NULL : next;
}

// A key is cleanable when it names no schema, or when GConf finds no schema
// under the name it gives. A lookup that fails tells nothing either way (a
// daemon that timed out, say), so such a key is kept and reported.
static gboolean _keysweep_has_no_schema(Keysweep *sweeper, const GConfEntry *entry)
{
    const gchar *schema_name = gconf_entry_get_schema_name(entry);
    if (!schema_name)
        return TRUE;
    GError *gconf_error = NULL;
    UniqueGConfSchema schema(gconf_engine_get_schema(sweeper->gconf.get(), schema_name, &gconf_error));
    if (gconf_error) {
        g_warning(_("Failed to get the schema `%s' of a key `%s': %s"), schema_name,
                  gconf_entry_get_key(entry), gconf_error->message);
        g_error_free(gconf_error);
        return FALSE;
    }
    return schema == NULL;
}

GSList *keysweep_get_unknown_pairs_at_current_dir(Keysweep *sweeper, GError **error)
{
    keysweep_return_val_if_fail(sweeper != NULL, NULL);
    keysweep_return_val_if_fail(error != NULL, NULL);
    keysweep_return_val_if_fail(sweeper->current_dir != NULL, NULL);
    g_clear_error(error);

    // The cursor moves first, so a failed examination still goes on with the
    // next directory.
    const std::string &dir = *sweeper->current_dir;
    _keysweep_move_on(sweeper);

    GError *gconf_error = NULL;
    GSList *entries = gconf_engine_all_entries(sweeper->gconf.get(), dir.c_str(), &gconf_error);
    if (gconf_error) {
        g_set_error(error, KEYSWEEP_ERROR, 0, "Failed to get the entries in `%s': %s", dir.c_str(),
                    gconf_error->message);
        g_error_free(gconf_error);
        g_slist_free_full(entries, reinterpret_cast<GDestroyNotify>(gconf_entry_unref));
        return NULL;
    }

    GSList *pairs = NULL;  // reversed while it grows
    for (GSList *item = entries; item; item = item->next) {
        UniqueGConfEntry entry(static_cast<GConfEntry *>(item->data));
        sweeper->n_pairs++;
        if (!_keysweep_has_no_schema(sweeper, entry.get()))
            continue;
        const GConfValue *value = gconf_entry_get_value(entry.get());
        if (!value) {
            g_warning(_("No value for a key `%s'"), gconf_entry_get_key(entry.get()));
            continue;
        }
        sweeper->n_unknown_pairs++;
        pairs = g_slist_prepend(pairs, g_strdup(gconf_entry_get_key(entry.get())));
        pairs = g_slist_prepend(pairs, gconf_value_copy(value));
    }
    g_slist_free(entries);
    return g_slist_reverse(pairs);
}
