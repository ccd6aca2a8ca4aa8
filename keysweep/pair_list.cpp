// SPDX-License-Identifier: GPL-2.0-or-later
// Releasing a pair list: keys and values alternate, key first.
#include "engine.h"

#include "preconditions.h"

void keysweep_pairs_free(GSList *list)
{
    keysweep_return_if_fail(list != NULL);
    gboolean is_key = TRUE;
    for (GSList *item = list; item; item = item->next) {
        if (is_key)
            g_free(item->data);
        else if (item->data)
            gconf_value_free(static_cast<GConfValue *>(item->data));
        is_key = !is_key;
    }
    g_slist_free(list);
}
