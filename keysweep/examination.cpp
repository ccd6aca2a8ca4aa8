// SPDX-License-Identifier: GPL-2.0-or-later
// Examination of one directory: which of its keys are cleanable.
#include "engine.h"

#include <glib/gi18n-lib.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "preconditions.h"

gboolean keysweep_is_mandatory(Keysweep *sweeper, const gchar *key)
{
    keysweep_return_val_if_fail(sweeper != NULL, FALSE);
    keysweep_return_val_if_fail(key != NULL, FALSE);
    return sweeper->mandatory_keys.count(key) != 0;
}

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

namespace {

// What one listing of a schema directory tells about the names in it.
enum class Listed { SCHEMA, ABSENT, UNKNOWN };

// Schemas behind the keys. Keys usually name schemas that lie side by side,
// so a schema directory named by two keys or more in one analysis is listed
// once and its listing kept until the next update; a listing then costs no
// more than the lookups it replaces, however many schemas the directory
// holds. Only two answers of a listing are trusted: a schema value under the
// name, or nothing at all under it; anything else is left to a lookup of its
// own, which reports GConf's fault, and so is every name of a directory
// whose listing failed. A name alone in its directory is looked up, unless
// that directory is missing from its parent's subdirectories (each listed
// once per analysis): a removed program's schemas go with their whole tree,
// and its keys then cost no lookup each.
class SchemaListings {
public:
    SchemaListings(GConfEngine *gconf, KeysweepSchemaListings &kept, GSList *entries) : gconf_(gconf), kept_(kept)
    {
        std::unordered_set<std::string> to_list;
        for (GSList *item = entries; item; item = item->next) {
            std::string parent = parent_of(gconf_entry_get_schema_name(static_cast<GConfEntry *>(item->data)));
            if (!parent.empty() && ++kept_.named[parent] >= 2 && kept_.listed_dirs.count(parent) == 0)
                to_list.insert(parent);
        }
        for (const std::string &dir : to_list)
            list(dir);
    }

    Listed find(const gchar *schema_name)
    {
        std::string parent = parent_of(schema_name);
        if (parent.empty())
            return Listed::UNKNOWN;
        if (kept_.listed_dirs.count(parent) == 0)
            return dir_absent(parent) ? Listed::ABSENT : Listed::UNKNOWN;
        auto found = kept_.entries.find(schema_name);
        if (found == kept_.entries.end())
            return Listed::ABSENT;
        return found->second ? Listed::SCHEMA : Listed::UNKNOWN;
    }

private:
    // True when a listing of the subdirectories of one of dir's ancestors
    // lacks the next step towards it; false when every step is there or a
    // listing failed, which tells nothing.
    bool dir_absent(const std::string &dir)
    {
        std::string ancestor = "/";
        for (size_t start = 1; start < dir.size();) {
            size_t end = dir.find('/', start);
            if (end == std::string::npos)
                end = dir.size();
            std::string child = (ancestor == "/" ? "" : ancestor) + "/" + dir.substr(start, end - start);
            const std::unordered_set<std::string> *subdirs = subdirs_of(ancestor);
            if (!subdirs)
                return false;
            if (subdirs->count(child) == 0)
                return true;
            ancestor = child;
            start = end + 1;
        }
        return false;
    }

    // NULL when the listing failed.
    const std::unordered_set<std::string> *subdirs_of(const std::string &dir)
    {
        auto found = kept_.subdirs.find(dir);
        if (found != kept_.subdirs.end())
            return &found->second;
        if (kept_.unlistable.count(dir))
            return NULL;
        GError *listing_error = NULL;
        UniqueGSList<g_free> listed(gconf_engine_all_dirs(gconf_, dir.c_str(), &listing_error));
        if (UniqueGError(listing_error)) {
            kept_.unlistable.insert(dir);
            return NULL;
        }
        std::unordered_set<std::string> &subdirs = kept_.subdirs[dir];
        for (GSList *item = listed.get(); item; item = item->next)
            subdirs.insert(static_cast<const gchar *>(item->data));
        return &subdirs;
    }

    // Empty for a name that GConf would refuse, whose lookup must report it.
    static std::string parent_of(const gchar *schema_name)
    {
        if (!schema_name || !gconf_valid_key(schema_name, NULL))
            return std::string();
        const gchar *slash = std::strrchr(schema_name, '/');
        return slash == schema_name ? std::string("/") : std::string(schema_name, slash);
    }

    void list(const std::string &dir)
    {
        GError *listing_error = NULL;
        UniqueGSList<gconf_entry_unref> listing(gconf_engine_all_entries(gconf_, dir.c_str(), &listing_error));
        if (UniqueGError(listing_error))
            return;
        kept_.listed_dirs.insert(dir);
        for (GSList *item = listing.get(); item; item = item->next) {
            auto *entry = static_cast<GConfEntry *>(item->data);
            const GConfValue *value = gconf_entry_get_value(entry);
            kept_.entries[gconf_entry_get_key(entry)] = value && value->type == GCONF_VALUE_SCHEMA;
        }
    }

    GConfEngine *gconf_;
    KeysweepSchemaListings &kept_;
};

bool holds_float(const GConfValue *value)
{
    switch (value->type) {
    case GCONF_VALUE_FLOAT:
        return true;
    case GCONF_VALUE_LIST:
        return gconf_value_get_list_type(value) == GCONF_VALUE_FLOAT;
    case GCONF_VALUE_PAIR:
        return (gconf_value_get_car(value) && holds_float(gconf_value_get_car(value))) ||
               (gconf_value_get_cdr(value) && holds_float(gconf_value_get_cdr(value)));
    case GCONF_VALUE_SCHEMA: {
        GConfSchema *schema = gconf_value_get_schema(value);
        GConfValue *default_value = schema ? gconf_schema_get_default_value(schema) : NULL;
        return default_value && holds_float(default_value);
    }
    default:
        return false;
    }
}

// A listing hands floats out rounded to six digits, and schemas without
// their owner; a single read of the key gives them as stored. Should that
// read fail, the listed value is the best there is.
GConfValue *stored_value(GConfEngine *gconf, const GConfEntry *entry, const GConfValue *listed)
{
    if (holds_float(listed) || listed->type == GCONF_VALUE_SCHEMA) {
        // An entry rather than a bare get, which leaks the schema name.
        GError *read_error = NULL;
        UniqueGConfEntry read(gconf_engine_get_entry(gconf, gconf_entry_get_key(entry), NULL, FALSE, &read_error));
        UniqueGError error(read_error);
        const GConfValue *value = read ? gconf_entry_get_value(read.get()) : NULL;
        if (value && !error && value->type == listed->type)
            return gconf_value_copy(value);
    }
    return gconf_value_copy(listed);
}

}  // namespace

// A hand-made database file can hold an entry whose name GConf refuses, or
// whose name holds a "/": under the path GConf gives it, an unset fails, or
// removes another key (one in a subdirectory) or nothing.
static gboolean _keysweep_is_key_of(const std::string &dir, const gchar *key)
{
    if (!key || !gconf_valid_key(key, NULL))
        return FALSE;
    const gchar *slash = std::strrchr(key, '/');
    return dir.compare(0, std::string::npos, key, size_t(slash - key)) == 0;
}

// A key is cleanable when it names no schema, or when GConf finds no schema
// under the name it gives. A lookup that fails tells nothing either way (a
// daemon that timed out, say), so such a key is kept and reported.
static gboolean _keysweep_has_no_schema(Keysweep *sweeper, SchemaListings &listings,
                                        const GConfEntry *entry)
{
    const gchar *schema_name = gconf_entry_get_schema_name(entry);
    if (!schema_name)
        return TRUE;
    switch (listings.find(schema_name)) {
    case Listed::SCHEMA:
        return FALSE;
    case Listed::ABSENT:
        return TRUE;
    case Listed::UNKNOWN:
        break;
    }
    GError *lookup_error = NULL;
    UniqueGConfSchema schema(gconf_engine_get_schema(sweeper->gconf.get(), schema_name, &lookup_error));
    UniqueGError gconf_error(lookup_error);
    if (gconf_error) {
        g_warning(_("Failed to get the schema `%s' of a key `%s': %s"), schema_name,
                  gconf_entry_get_key(entry), gconf_error->message);
        return FALSE;
    }
    return schema == NULL;
}

namespace {

bool same_value(const GConfValue *a, const GConfValue *b);

// A listing hands an absent text of a schema out as an empty one, a single
// read as none.
bool same_text(const gchar *a, const gchar *b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

bool same_schema(const GConfSchema *a, const GConfSchema *b)
{
    if (!a || !b)
        return a == b;
    auto *x = const_cast<GConfSchema *>(a);
    auto *y = const_cast<GConfSchema *>(b);
    return gconf_schema_get_type(x) == gconf_schema_get_type(y) &&
           gconf_schema_get_list_type(x) == gconf_schema_get_list_type(y) &&
           gconf_schema_get_car_type(x) == gconf_schema_get_car_type(y) &&
           gconf_schema_get_cdr_type(x) == gconf_schema_get_cdr_type(y) &&
           same_text(gconf_schema_get_locale(x), gconf_schema_get_locale(y)) &&
           same_text(gconf_schema_get_owner(x), gconf_schema_get_owner(y)) &&
           same_text(gconf_schema_get_short_desc(x), gconf_schema_get_short_desc(y)) &&
           same_text(gconf_schema_get_long_desc(x), gconf_schema_get_long_desc(y)) &&
           same_value(gconf_schema_get_default_value(x), gconf_schema_get_default_value(y));
}

// GConf's own comparison tells schemas apart by their types and locale
// alone, and a schema without an owner even from itself: lists, pairs and
// schemas are compared whole here.
bool same_value(const GConfValue *a, const GConfValue *b)
{
    if (!a || !b)
        return a == b;
    if (a->type != b->type)
        return false;
    switch (a->type) {
    case GCONF_VALUE_SCHEMA:
        return same_schema(gconf_value_get_schema(a), gconf_value_get_schema(b));
    case GCONF_VALUE_LIST: {
        if (gconf_value_get_list_type(a) != gconf_value_get_list_type(b))
            return false;
        GSList *x = gconf_value_get_list(a);
        GSList *y = gconf_value_get_list(b);
        for (; x && y; x = x->next, y = y->next) {
            if (!same_value(static_cast<const GConfValue *>(x->data), static_cast<const GConfValue *>(y->data)))
                return false;
        }
        return !x && !y;
    }
    case GCONF_VALUE_PAIR:
        return same_value(gconf_value_get_car(a), gconf_value_get_car(b)) &&
               same_value(gconf_value_get_cdr(a), gconf_value_get_cdr(b));
    default:
        return gconf_value_compare(a, b) == 0;
    }
}

}  // namespace

gboolean keysweep_is_unchanged(Keysweep *sweeper, const gchar *key, const GConfValue *value, GError **error)
{
    keysweep_return_val_if_fail(sweeper != NULL, FALSE);
    keysweep_return_val_if_fail(key != NULL, FALSE);
    keysweep_return_val_if_fail(value != NULL, FALSE);
    // A single read gives floats as stored, as the analysis kept them.
    GError *read_error = NULL;
    UniqueGConfEntry entry(gconf_engine_get_entry(sweeper->gconf.get(), key, NULL, FALSE, &read_error));
    if (read_error) {
        g_propagate_error(error, read_error);
        return FALSE;
    }
    const GConfValue *now = entry ? gconf_entry_get_value(entry.get()) : NULL;
    if (!now || !same_value(now, value))
        return FALSE;
    const gchar *schema_name = gconf_entry_get_schema_name(entry.get());
    if (!schema_name)
        return TRUE;
    GError *lookup_error = NULL;
    UniqueGConfSchema schema(gconf_engine_get_schema(sweeper->gconf.get(), schema_name, &lookup_error));
    if (lookup_error) {
        g_propagate_error(error, lookup_error);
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

    GError *listing_error = NULL;
    UniqueGSList<gconf_entry_unref> entries(
        gconf_engine_all_entries(sweeper->gconf.get(), dir.c_str(), &listing_error));
    UniqueGError gconf_error(listing_error);
    if (gconf_error) {
        g_set_error(error, KEYSWEEP_ERROR, 0, "Failed to get the entries in `%s': %s", dir.c_str(),
                    gconf_error->message);
        return NULL;
    }

    SchemaListings listings(sweeper->gconf.get(), sweeper->schema_listings, entries.get());
    GSList *pairs = NULL;  // reversed while it grows
    for (GSList *item = entries.get(); item; item = item->next) {
        auto *entry = static_cast<GConfEntry *>(item->data);
        sweeper->n_pairs++;
        if (!_keysweep_is_key_of(dir, gconf_entry_get_key(entry))) {
            g_warning(_("The entry `%s' in `%s' is no valid key of that directory; it is left alone"),
                      gconf_entry_get_key(entry), dir.c_str());
            continue;
        }
        if (!_keysweep_has_no_schema(sweeper, listings, entry))
            continue;
        const GConfValue *value = gconf_entry_get_value(entry);
        if (!value) {
            g_warning(_("No value for a key `%s'"), gconf_entry_get_key(entry));
            continue;
        }
        sweeper->n_unknown_pairs++;
        if (const gchar *schema_name = gconf_entry_get_schema_name(entry))
            sweeper->schema_names[gconf_entry_get_key(entry)] = schema_name;
        if (!gconf_entry_get_is_writable(entry))
            sweeper->mandatory_keys.insert(gconf_entry_get_key(entry));
        pairs = g_slist_prepend(pairs, g_strdup(gconf_entry_get_key(entry)));
        pairs = g_slist_prepend(pairs, stored_value(sweeper->gconf.get(), entry, value));
    }
    return g_slist_reverse(pairs);
}
