// SPDX-License-Identifier: GPL-2.0-or-later
// The handle, its counts, and unset and sync.
#include "engine.h"

#include <memory>
#include <new>

#include "preconditions.h"

G_DEFINE_QUARK(keysweep-error-quark, keysweep_error)

Keysweep *keysweep_new(void)
{
    std::unique_ptr<Keysweep> retval(new (std::nothrow) Keysweep());
    keysweep_return_val_if_fail(retval != NULL, NULL);
    retval->gconf.reset(gconf_engine_get_default());
    keysweep_return_val_if_fail(retval->gconf != NULL, NULL);
    retval->current_dir = NULL;
    return retval.release();
}

void keysweep_free(Keysweep *sweeper)
{
    keysweep_return_if_fail(sweeper != NULL);
    delete sweeper;
}

guint32 keysweep_n_dirs(Keysweep *sweeper)
{
    keysweep_return_val_if_fail(sweeper != NULL, 0);
    return sweeper->n_dirs;
}

guint32 keysweep_n_pairs(Keysweep *sweeper)
{
    keysweep_return_val_if_fail(sweeper != NULL, 0);
    return sweeper->n_pairs;
}

guint32 keysweep_n_unknown_pairs(Keysweep *sweeper)
{
    keysweep_return_val_if_fail(sweeper != NULL, 0);
    return sweeper->n_unknown_pairs;
}

void keysweep_unset_key(Keysweep *sweeper, const gchar *key, GError **error)
{
    keysweep_return_if_fail(sweeper != NULL);
    keysweep_return_if_fail(key != NULL);
    GError *unset_error = NULL;
    if (!gconf_engine_unset(sweeper->gconf.get(), key, &unset_error)) {
        g_propagate_error(error, unset_error);
        return;
    }
    // A cleanable key may still name a schema that does not exist; left
    // behind, that name would be an entry without a value in every later
    // analysis.
    GError *associate_error = NULL;
    if (!gconf_engine_associate_schema(sweeper->gconf.get(), key, NULL, &associate_error)) {
        g_propagate_error(error, associate_error);
        return;
    }
    // GConf unsets only one value of the user's own and reports success even
    // when the key keeps a value: one that a read-only source gives it (a
    // mandatory setting, the system's defaults), or a second entry of a
    // hand-made database file. Then the key is not cleaned. A failed read
    // tells nothing, and the unset itself succeeded.
    GError *read_error = NULL;
    UniqueGConfEntry left(gconf_engine_get_entry(sweeper->gconf.get(), key, NULL, FALSE, &read_error));
    UniqueGError owned_read_error(read_error);
    if (left && gconf_entry_get_value(left.get()))
        g_set_error(error, KEYSWEEP_ERROR, 0,
                    "Failed to unset `%s': the key still has a value, such as one a read-only configuration "
                    "source gives it",
                    key);
}

void keysweep_sync(Keysweep *sweeper, GError **error)
{
    keysweep_return_if_fail(sweeper != NULL);
    gconf_engine_suggest_sync(sweeper->gconf.get(), error);
}
