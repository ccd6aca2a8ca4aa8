// SPDX-License-Identifier: GPL-2.0-or-later
// How the examination finds the schemas behind keys: which GConf calls it
// makes, counted (and made to fail) by wrapping the client library's
// listing and lookup in this test binary, against the real daemon.
#include <gconf/gconf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "common/glib_owners.h"
#include "engine.h"
#include "gconf_fixture.h"

namespace {

std::map<std::string, int> listings;  // directory, entry listings of it
int schema_lookups = 0;
std::string failing_listing;  // a directory whose entry listing fails
std::map<std::string, int> subdir_listings;  // directory, subdirectory listings of it
std::string failing_subdirs;  // a directory whose subdirectory listing fails

}  // namespace

extern "C" GSList *gconf_engine_all_dirs(GConfEngine *conf, const gchar *dir, GError **err)
{
    static auto next = next_definition<GSList *(*)(GConfEngine *, const gchar *, GError **)>("gconf_engine_all_dirs");
    subdir_listings[dir]++;
    if (failing_subdirs == dir) {
        g_set_error(err, GCONF_ERROR, GCONF_ERROR_FAILED, "listing refused by the test");
        return NULL;
    }
    return next(conf, dir, err);
}

extern "C" GSList *gconf_engine_all_entries(GConfEngine *conf, const gchar *dir, GError **err)
{
    static auto next = next_definition<GSList *(*)(GConfEngine *, const gchar *, GError **)>("gconf_engine_all_entries");
    listings[dir]++;
    if (failing_listing == dir) {
        g_set_error(err, GCONF_ERROR, GCONF_ERROR_FAILED, "listing refused by the test");
        return NULL;
    }
    return next(conf, dir, err);
}

extern "C" GConfSchema *gconf_engine_get_schema(GConfEngine *conf, const gchar *key, GError **err)
{
    static auto next = next_definition<GConfSchema *(*)(GConfEngine *, const gchar *, GError **)>("gconf_engine_get_schema");
    schema_lookups++;
    return next(conf, key, err);
}

namespace {

// dirs directories /apps/dN, each with two keys naming schemas of the one
// directory /schemas/apps/big, which holds schemas schemas: key a names an
// existing one, key b one that is missing from it for every odd N.
void load_shared_schemas(int dirs, int schemas)
{
    std::string path = std::string(g_getenv("WITH_GCONF_DIR")) + "/shared.xml";
    std::ofstream file(path);
    file << "<gconfentryfile><entrylist base=\"/\">\n";
    for (int s = 0; s < schemas; s++) {
        file << "<entry><key>/schemas/apps/big/s" << s << "</key><value><schema><type>int</type>"
             << "<locale name=\"C\"><short>s</short></locale></schema></value></entry>\n";
    }
    for (int d = 0; d < dirs; d++) {
        int b = d % 2 ? schemas + d : d + 1;
        file << "<entry><key>/apps/d" << d << "/a</key><schema_key>/schemas/apps/big/s" << d
             << "</schema_key><value><int>1</int></value></entry>\n"
             << "<entry><key>/apps/d" << d << "/b</key><schema_key>/schemas/apps/big/s" << b
             << "</schema_key><value><int>2</int></value></entry>\n";
    }
    file << "</entrylist></gconfentryfile>\n";
    file.close();
    gconftool({"--load", path});
}

// The cleanable keys of a whole analysis.
std::set<std::string> cleanable_keys(Keysweep *sweeper)
{
    std::set<std::string> keys;
    GError *error = nullptr;
    EXPECT_TRUE(keysweep_update(sweeper, &error));
    for (guint32 i = keysweep_n_dirs(sweeper); i > 0; i--) {
        GSList *pairs = keysweep_get_unknown_pairs_at_current_dir(sweeper, &error);
        EXPECT_EQ(error, nullptr) << error->message;
        for (GSList *item = pairs; item && item->next; item = item->next->next)
            keys.insert(static_cast<const char *>(item->data));
        if (pairs)
            keysweep_pairs_free(pairs);
    }
    g_clear_error(&error);
    return keys;
}

std::set<std::string> expected_cleanable(int dirs)
{
    std::set<std::string> keys;
    for (int d = 1; d < dirs; d += 2)
        keys.insert("/apps/d" + std::to_string(d) + "/b");
    return keys;
}

}  // namespace

// Many directories whose keys name schemas of one large directory: that
// directory is listed once for the whole analysis, not once per examined
// directory, and no key needs a lookup of its own after that; another
// update lists it again.
TEST(SchemaListing, OneListingPerAnalysis)
{
    constexpr int DIRS = 40;
    load_shared_schemas(DIRS, 400);
    Owner<Keysweep, keysweep_free> sweeper(keysweep_new());
    for (int analysis = 1; analysis <= 2; analysis++) {
        listings.clear();
        schema_lookups = 0;
        EXPECT_EQ(cleanable_keys(sweeper.get()), expected_cleanable(DIRS)) << "analysis " << analysis;
        EXPECT_EQ(listings["/schemas/apps/big"], 1) << "analysis " << analysis;
        EXPECT_EQ(schema_lookups, 0) << "analysis " << analysis;
    }
}

// A schema directory whose listing fails tells nothing: each of its keys is
// decided by a lookup of its own, with the same result.
TEST(SchemaListing, FailedListingFallsBackToLookups)
{
    constexpr int DIRS = 6;
    load_shared_schemas(DIRS, 20);
    failing_listing = "/schemas/apps/big";
    Owner<Keysweep, keysweep_free> sweeper(keysweep_new());
    LogCapture log;
    EXPECT_EQ(cleanable_keys(sweeper.get()), expected_cleanable(DIRS));
    EXPECT_GE(listings["/schemas/apps/big"], 1);
    EXPECT_EQ(schema_lookups, 2 * DIRS);
    EXPECT_TRUE(log.texts(G_LOG_LEVEL_WARNING).empty());
}

// Keys naming schemas of a tree that is gone (a removed program's) are
// cleanable without a lookup each: the subdirectories above are listed once
// per analysis. A schema alone in its directory that exists is still looked
// up and found; a failed listing of subdirectories falls back to lookups.
TEST(SchemaListing, RemovedTreeNeedsNoLookups)
{
    constexpr int DIRS = 30;
    std::string path = std::string(g_getenv("WITH_GCONF_DIR")) + "/removed.xml";
    std::ofstream file(path);
    file << "<gconfentryfile><entrylist base=\"/\">\n"
         << "<entry><key>/schemas/apps/kept/one</key><value><schema><type>int</type>"
         << "<locale name=\"C\"><short>s</short></locale></schema></value></entry>\n"
         << "<entry><key>/apps/kept/one</key><schema_key>/schemas/apps/kept/one</schema_key>"
         << "<value><int>1</int></value></entry>\n"
         << "<entry><key>/apps/kept/other</key><schema_key>/schemas/apps/gone/other</schema_key>"
         << "<value><int>1</int></value></entry>\n";
    std::set<std::string> expected = {"/apps/kept/other"};
    for (int d = 0; d < DIRS; d++) {
        file << "<entry><key>/apps/d" << d << "/k</key><schema_key>/schemas/removed/d" << d
             << "/k</schema_key><value><int>1</int></value></entry>\n";
        expected.insert("/apps/d" + std::to_string(d) + "/k");
    }
    file << "</entrylist></gconfentryfile>\n";
    file.close();
    gconftool({"--load", path});

    Owner<Keysweep, keysweep_free> sweeper(keysweep_new());
    for (const char *failing : {"", "/schemas"}) {
        failing_subdirs = failing;
        schema_lookups = 0;
        subdir_listings.clear();
        EXPECT_EQ(cleanable_keys(sweeper.get()), expected) << "failing: " << failing;
        for (const auto &[dir, count] : subdir_listings) {
            if (g_str_has_prefix(dir.c_str(), "/schemas")) {
                EXPECT_EQ(count, 1) << dir << " listed once, failing: " << failing;
            }
        }
        EXPECT_EQ(schema_lookups, *failing ? DIRS + 2 : 1) << "failing: " << failing;
    }
    failing_subdirs.clear();
}

// A subdirectory listing that fails part-way through the walk fails the
// whole update, naming that directory and GConf's message: half a walk
// would be examined as if it were the whole database.
TEST(Walk, FailingPartWay)
{
    for (const char *key : {"/apps/a/key", "/apps/z/deeper/key", "/desktop/key"})
        set_key(key, "int", "1");
    failing_subdirs = "/apps/z";
    Owner<Keysweep, keysweep_free> sweeper(keysweep_new());
    GError *error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_FAILED, "left from before");
    EXPECT_FALSE(keysweep_update(sweeper.get(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, KEYSWEEP_ERROR);
    EXPECT_STREQ(error->message, "Failed to get the directories in `/apps/z': listing refused by the test");
    g_clear_error(&error);
    failing_subdirs.clear();
    LogCapture log;
    EXPECT_EQ(keysweep_n_dirs(sweeper.get()), 0u);
    EXPECT_EQ(keysweep_get_current_dir(sweeper.get()), nullptr);
    EXPECT_EQ(log.texts(G_LOG_LEVEL_CRITICAL).size(), 1u);
}
