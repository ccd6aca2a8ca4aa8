// SPDX-License-Identifier: GPL-2.0-or-later
// The cleaner engine against a real private GConf daemon. Each test runs in
// a process of its own with a fresh database (see CMakeLists.txt).
#include <gconf/gconf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/glib_owners.h"
#include "engine.h"
#include "gconf_fixture.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // key, value as gconftool-2 shows it

struct Sweeper {
    Sweeper() : handle(keysweep_new()) {}
    ~Sweeper()
    {
        if (handle)
            keysweep_free(handle);
    }
    Keysweep *handle;
};

// Copies a pair list into (key, value text) and releases it.
Pairs take_pairs(GSList *list, std::map<std::string, GConfValueType> *types = nullptr)
{
    Pairs pairs;
    EXPECT_EQ(g_slist_length(list) % 2, 0u) << "a pair list holds keys and values in turn";
    for (GSList *item = list; item && item->next; item = item->next->next) {
        auto *value = static_cast<GConfValue *>(item->next->data);
        UniqueGChar text(gconf_value_to_string(value));
        pairs.emplace_back(static_cast<const char *>(item->data), text.get());
        if (types)
            (*types)[pairs.back().first] = value->type;
    }
    if (list)
        keysweep_pairs_free(list);
    return pairs;
}

struct Analysis {
    std::vector<std::string> dirs;  // as keysweep_get_current_dir showed them
    Pairs pairs;
};

// The whole analysis as the assistant runs it.
Analysis analyse(Keysweep *sweeper)
{
    Analysis analysis;
    GError *error = nullptr;
    EXPECT_TRUE(keysweep_update(sweeper, &error));
    EXPECT_EQ(error, nullptr);
    guint32 n_dirs = keysweep_n_dirs(sweeper);
    for (guint32 i = 0; i < n_dirs; i++) {
        analysis.dirs.push_back(keysweep_get_current_dir(sweeper));
        Pairs pairs = take_pairs(keysweep_get_unknown_pairs_at_current_dir(sweeper, &error));
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        analysis.pairs.insert(analysis.pairs.end(), pairs.begin(), pairs.end());
    }
    g_clear_error(&error);
    return analysis;
}

// An error of the engine: its own domain, code 0, and a message that starts
// with start; a start that ends in ": " is followed by GConf's own message.
void expect_engine_error(const GError *error, const std::string &start)
{
    ASSERT_NE(error, nullptr) << start;
    EXPECT_EQ(error->domain, KEYSWEEP_ERROR);
    EXPECT_EQ(error->code, 0);
    std::string message = error->message;
    EXPECT_EQ(message.substr(0, start.size()), start);
    if (start.size() > 2 && start.compare(start.size() - 2, 2, ": ") == 0)
        EXPECT_GT(message.size(), start.size()) << "GConf's own message follows: " << message;
    else
        EXPECT_EQ(message, start);
}

// The keys of a gconftool-2 --dump of "/", which names them by absolute path.
std::vector<std::string> dumped_keys()
{
    std::vector<std::string> keys;
    std::istringstream dump(gconftool({"--dump", "/"}));
    std::string line;
    while (std::getline(dump, line)) {
        size_t start = line.find("<key>");
        size_t end = line.find("</key>");
        if (start != std::string::npos && end != std::string::npos)
            keys.push_back(line.substr(start + 5, end - start - 5));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<std::string> sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

// True when each directory follows its parent with nothing in between but
// the parent's other descendants: a depth-first pre-order. GConf's own order
// of siblings changes as the daemon writes directories out, so it is not
// compared.
bool is_pre_order(const std::vector<std::string> &dirs)
{
    std::vector<std::string> open;  // the last directory and its ancestors
    for (const std::string &dir : dirs) {
        std::string parent = dir.substr(0, dir.rfind('/'));
        while (!open.empty() && open.back() != parent)
            open.pop_back();
        if (open.empty() && !parent.empty())
            return false;
        open.push_back(dir);
    }
    return true;
}

const char schema_file[] =
    "<schema><key>/schemas/apps/demo/known</key><applyto>/apps/demo/known</applyto>"
    "<owner>test</owner><type>string</type><default>from schema</default>"
    "<locale name=\"C\"><short>Known</short></locale></schema>\n"
    "<schema><key>/schemas/apps/demo/defaulted</key><applyto>/apps/demo/defaulted</applyto>"
    "<owner>test</owner><type>int</type><default>7</default>"
    "<locale name=\"C\"><short>Defaulted</short></locale></schema>\n";

}  // namespace

TEST(Walk, EmptyDatabaseAndKeysInTheRoot)
{
    set_key("/in_root", "string", "never examined");
    Sweeper sweeper;
    ASSERT_NE(sweeper.handle, nullptr);
    LogCapture log;
    GError *error = nullptr;
    EXPECT_TRUE(keysweep_update(sweeper.handle, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(keysweep_n_dirs(sweeper.handle), 0u);
    EXPECT_EQ(keysweep_get_current_dir(sweeper.handle), nullptr);
    EXPECT_EQ(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error), nullptr);
    EXPECT_EQ(keysweep_n_pairs(sweeper.handle), 0u);
    EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 0u);
    EXPECT_EQ(log.texts(G_LOG_LEVEL_CRITICAL),
              (std::vector<std::string>{
                  "keysweep_get_current_dir: assertion 'sweeper->current_dir != NULL' failed",
                  "keysweep_get_unknown_pairs_at_current_dir: assertion 'sweeper->current_dir != NULL' failed"}));
    EXPECT_NE(gconftool({"--get", "/in_root"}).find("never examined"), std::string::npos);
}

// Skip-list names at every depth hide their whole subtree; near misses do not.
TEST(Walk, PreOrderPastTheSkipList)
{
    write_database_file("/apps/empty");
    install_schemas(schema_file);
    for (const char *key : {"/prefs/top", "/apps/demo/plain", "/apps/demo/prefs/hidden",
                            "/apps/demo/prefs/below/deeper", "/apps/a/b/c/deep", "/apps/a/wireless/net/x",
                            "/apps/Schemas/case", "/apps/profiles2/near", "/apps/xprefs/near",
                            "/system/vpn_connections/one/x", "/system/connected_servers/y",
                            "/desktop/profiles/default/z", "/desktop/preferences/w", "/desktop/keep/v"})
        set_key(key, "int", "1");

    Sweeper sweeper;
    Analysis analysis = analyse(sweeper.handle);

    EXPECT_TRUE(is_pre_order(analysis.dirs)) << testing::PrintToString(analysis.dirs);
    EXPECT_EQ(sorted(analysis.dirs),
              (std::vector<std::string>{"/apps", "/apps/Schemas", "/apps/a", "/apps/a/b", "/apps/a/b/c",
                                        "/apps/demo", "/apps/empty", "/apps/profiles2", "/apps/xprefs", "/desktop",
                                        "/desktop/keep", "/system"}));
    EXPECT_EQ(keysweep_n_dirs(sweeper.handle), analysis.dirs.size());
    // plain and the two schema keys in /apps/demo, one key in each other leaf
    EXPECT_EQ(keysweep_n_pairs(sweeper.handle), 8u);
    EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 6u);
}

// A folder of the database whose name GConf refuses (a copy made by hand in
// the file manager, say) cannot be listed by that name: it is left alone,
// with everything below it, instead of failing the whole walk.
TEST(Walk, DirectoriesGConfRefusesAreLeftAlone)
{
    const std::string entry = "<entry name=\"k\" mtime=\"1\" type=\"int\" value=\"1\"/>\n";
    for (const char *dir : {"/apps/ok", "/apps/ok (copy)/below", "/apps/two words", "/apps/ok/deeper/x&y", "/top~"})
        write_database_file(dir, entry);

    Sweeper sweeper;
    LogCapture log;
    Analysis analysis = analyse(sweeper.handle);
    EXPECT_EQ(sorted(analysis.dirs), (std::vector<std::string>{"/apps", "/apps/ok", "/apps/ok/deeper"}));
    EXPECT_EQ(analysis.pairs, (Pairs{{"/apps/ok/k", "1"}}));
    EXPECT_EQ(sorted(log.texts(G_LOG_LEVEL_WARNING)),
              (std::vector<std::string>{
                  "The directory `/apps/ok (copy)' has a name GConf does not allow; it is left alone with everything below it",
                  "The directory `/apps/ok/deeper/x&y' has a name GConf does not allow; it is left alone with everything below it",
                  "The directory `/apps/two words' has a name GConf does not allow; it is left alone with everything below it",
                  "The directory `/top~' has a name GConf does not allow; it is left alone with everything below it"}));
}

// Cleanable: a value and no schema name, or a schema name naming no schema.
// Kept: keys whose schema exists, keys without a value (with a warning), and
// keys whose schema lookup fails (with a warning naming GConf's fault). The
// keys of /apps/demo name schema directories that several of them share,
// those of /apps/solo each name a directory no other key names.
TEST(Examination, DecidesWhichKeysAreCleanable)
{
    // A schema name GConf refuses, in a schema directory that is listed.
    write_database_file("/apps/demo", "<entry name=\"bad_name\" mtime=\"1\" schema=\"/schemas/apps/demo/bad name\" "
                                      "type=\"int\" value=\"1\"/>\n");
    install_schemas(schema_file + std::string(
        "<schema><key>/schemas/apps/solo/kept</key><applyto>/apps/solo/kept</applyto>"
        "<owner>test</owner><type>int</type><default>1</default><locale name=\"C\"/></schema>\n"));
    set_key("/apps/demo/known", "string", "set by the user");
    set_key("/apps/demo/plain", "string", "no schema");
    gconftool({"--apply-schema", "/schemas/apps/demo/missing", "/apps/demo/orphan"});
    set_key("/apps/demo/orphan", "int", "5");
    gconftool({"--apply-schema", "/schemas/apps/demo/missing", "/apps/demo/empty"});
    for (const char *key : {"/apps/demo/not_a_schema", "/apps/solo/wrong"}) {
        gconftool({"--apply-schema", "/apps/demo/plain", key});
        set_key(key, "bool", "true");
    }
    set_key("/apps/demo/count", "int", "3");
    gconftool({"--apply-schema", "/apps/demo/count", "/apps/demo/int_not_a_schema"});
    set_key("/apps/demo/int_not_a_schema", "bool", "true");
    set_key("/apps/solo/kept", "int", "2");
    gconftool({"--apply-schema", "/schemas/apps/gone/key", "/apps/solo/gone"});
    set_key("/apps/solo/gone", "float", "0.5");

    Sweeper sweeper;
    LogCapture log;
    Analysis analysis = analyse(sweeper.handle);

    std::map<std::string, std::string> cleanable(analysis.pairs.begin(), analysis.pairs.end());
    EXPECT_EQ(cleanable, (std::map<std::string, std::string>{{"/apps/demo/plain", "no schema"},
                                                             {"/apps/demo/count", "3"},
                                                             {"/apps/demo/orphan", "5"},
                                                             {"/apps/solo/gone", "0.5"}}));
    // demo: known, defaulted, plain, count, orphan, empty, not_a_schema, int_not_a_schema, bad_name;
    // solo: kept, wrong, gone
    EXPECT_EQ(keysweep_n_pairs(sweeper.handle), 12u);
    EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 4u);
    EXPECT_EQ(sorted(log.texts(G_LOG_LEVEL_WARNING)),
              (std::vector<std::string>{
                  "Failed to get the schema `/apps/demo/count' of a key `/apps/demo/int_not_a_schema': "
                  "Type mismatch: Expected schema, got int",
                  "Failed to get the schema `/apps/demo/plain' of a key `/apps/demo/not_a_schema': "
                  "Type mismatch: Expected schema, got string",
                  "Failed to get the schema `/apps/demo/plain' of a key `/apps/solo/wrong': "
                  "Type mismatch: Expected schema, got string",
                  "Failed to get the schema `/schemas/apps/demo/bad name' of a key `/apps/demo/bad_name': "
                  "Bad key or directory name: \"/schemas/apps/demo/bad name\": ` ' is an invalid character in "
                  "key/directory names",
                  "No value for a key `/apps/demo/empty'"}));
    EXPECT_TRUE(log.texts(G_LOG_LEVEL_CRITICAL).empty());
}

// Each pair holds the key's absolute path and a copy of its value, of any type.
TEST(Examination, CopiesValuesOfEveryType)
{
    struct Case {
        const char *key;
        std::vector<std::string> set;
        const char *shown;
        GConfValueType type;
    };
    const Case cases[] = {
        {"/apps/types/string", {"--type", "string", "two words"}, "two words", GCONF_VALUE_STRING},
        {"/apps/types/int", {"--type", "int", "--", "-42"}, "-42", GCONF_VALUE_INT},
        {"/apps/types/float", {"--type", "float", "2.5"}, "2.5", GCONF_VALUE_FLOAT},
        {"/apps/types/bool", {"--type", "bool", "false"}, "false", GCONF_VALUE_BOOL},
        {"/apps/types/strings", {"--type", "list", "--list-type", "string", "[a,b c]"}, "[a,b c]", GCONF_VALUE_LIST},
        {"/apps/types/ints", {"--type", "list", "--list-type", "int", "[1,2,3]"}, "[1,2,3]", GCONF_VALUE_LIST},
        {"/apps/types/floats", {"--type", "list", "--list-type", "float", "[0.5]"}, "[0.5]", GCONF_VALUE_LIST},
        {"/apps/types/bools", {"--type", "list", "--list-type", "bool", "[true,false]"}, "[true,false]", GCONF_VALUE_LIST},
        {"/apps/types/pair", {"--type", "pair", "--car-type", "int", "--cdr-type", "string", "(1,two)"}, "(1,two)", GCONF_VALUE_PAIR},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--set", c.key};
        args.insert(args.end(), c.set.begin(), c.set.end());
        gconftool(args);
    }

    Sweeper sweeper;
    GError *error = nullptr;
    ASSERT_TRUE(keysweep_update(sweeper.handle, &error));
    ASSERT_EQ(keysweep_n_dirs(sweeper.handle), 2u);
    EXPECT_STREQ(keysweep_get_current_dir(sweeper.handle), "/apps");
    EXPECT_EQ(take_pairs(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error)), Pairs{});
    EXPECT_STREQ(keysweep_get_current_dir(sweeper.handle), "/apps/types");
    std::map<std::string, GConfValueType> types;
    Pairs pairs = take_pairs(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error), &types);
    EXPECT_EQ(error, nullptr);
    std::map<std::string, std::string> cleanable(pairs.begin(), pairs.end());
    ASSERT_EQ(cleanable.size(), std::size(cases));
    for (const Case &c : cases) {
        EXPECT_EQ(cleanable[c.key], c.shown) << c.key;
        EXPECT_EQ(types[c.key], c.type) << c.key;
        EXPECT_EQ(gconftool({"--get", c.key}), std::string(c.shown) + "\n") << "the copy matches the database";
    }
}

// Counts grow one directory at a time; the cursor stays put between calls.
TEST(Examination, CountsAndCursorAfterEachCall)
{
    install_schemas(schema_file);
    set_key("/apps/demo/plain", "string", "x");
    set_key("/apps/demo/known", "string", "y");
    set_key("/apps/other/one", "int", "1");
    set_key("/apps/other/two", "int", "2");

    Sweeper sweeper;
    GError *error = nullptr;
    ASSERT_TRUE(keysweep_update(sweeper.handle, &error));
    ASSERT_EQ(keysweep_n_dirs(sweeper.handle), 3u);

    // Entries and cleanable keys of /apps, /apps/demo and /apps/other.
    std::map<std::string, std::pair<guint32, guint32>> per_dir = {
        {"/apps", {0, 0}}, {"/apps/demo", {3, 1}}, {"/apps/other", {2, 2}}};
    std::vector<std::string> dirs;
    guint32 pairs = 0, unknown = 0;
    for (int i = 0; i < 3; i++) {
        std::string dir = keysweep_get_current_dir(sweeper.handle);
        ASSERT_STREQ(keysweep_get_current_dir(sweeper.handle), dir.c_str());
        dirs.push_back(dir);
        Pairs found = take_pairs(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error));
        ASSERT_EQ(error, nullptr);
        pairs += per_dir[dir].first;
        unknown += per_dir[dir].second;
        EXPECT_EQ(found.size(), per_dir[dir].second) << dir;
        EXPECT_EQ(keysweep_n_pairs(sweeper.handle), pairs) << dir;
        EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), unknown) << dir;
        EXPECT_EQ(keysweep_n_dirs(sweeper.handle), 3u);
    }
    EXPECT_EQ(sorted(dirs), (std::vector<std::string>{"/apps", "/apps/demo", "/apps/other"}));
    LogCapture log;
    EXPECT_EQ(keysweep_get_current_dir(sweeper.handle), nullptr);
    EXPECT_EQ(log.messages.size(), 1u);
}

// A second update starts over: a fresh walk, counts back to 0, and an error
// left in the holder released.
TEST(Update, AnotherUpdateStartsOver)
{
    set_key("/apps/first/key", "string", "1");
    Sweeper sweeper;
    Analysis first = analyse(sweeper.handle);
    EXPECT_EQ(first.dirs, (std::vector<std::string>{"/apps", "/apps/first"}));
    EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 1u);

    set_key("/desktop/second/key", "string", "2");
    GError *error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_FAILED, "left from before");
    ASSERT_TRUE(keysweep_update(sweeper.handle, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(keysweep_n_dirs(sweeper.handle), 4u);
    EXPECT_EQ(keysweep_n_pairs(sweeper.handle), 0u);
    EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 0u);

    Analysis second = analyse(sweeper.handle);
    EXPECT_EQ(sorted(second.dirs),
              (std::vector<std::string>{"/apps", "/apps/first", "/desktop", "/desktop/second"}));
    EXPECT_EQ(keysweep_n_pairs(sweeper.handle), 2u);
    EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 2u);
}

// A failed walk names the directory GConf could not list, followed by GConf's
// message, and leaves nothing to examine (part-way through: see the schema
// listing tests, which make a listing fail).
TEST(Errors, FailedUpdate)
{
    for (const char *key : {"/apps/a/key", "/apps/z/key", "/desktop/key"})
        set_key(key, "int", "1");
    Sweeper sweeper;
    stop_daemon();
    GError *error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_FAILED, "left from before");
    EXPECT_FALSE(keysweep_update(sweeper.handle, &error));
    expect_engine_error(error, "Failed to get the directories in `/': ");
    g_clear_error(&error);

    LogCapture log;
    EXPECT_EQ(keysweep_n_dirs(sweeper.handle), 0u);
    EXPECT_EQ(keysweep_get_current_dir(sweeper.handle), nullptr);
    EXPECT_EQ(log.texts(G_LOG_LEVEL_CRITICAL).size(), 1u);
}

// A failed examination still moves the cursor on and keeps the counts: the
// next call takes the following directory.
TEST(Errors, ExaminationWithTheDaemonGone)
{
    set_key("/apps/one/key", "string", "x");
    set_key("/apps/two/key", "string", "x");
    Sweeper sweeper;
    GError *error = nullptr;
    ASSERT_TRUE(keysweep_update(sweeper.handle, &error));
    ASSERT_EQ(keysweep_n_dirs(sweeper.handle), 3u);
    ASSERT_STREQ(keysweep_get_current_dir(sweeper.handle), "/apps");
    EXPECT_EQ(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error), nullptr);  // no keys of its own
    ASSERT_EQ(error, nullptr);
    stop_daemon();

    std::vector<std::string> failed;
    error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_FAILED, "left from before");
    for (int i = 0; i < 2; i++) {
        std::string dir = keysweep_get_current_dir(sweeper.handle);
        failed.push_back(dir);
        EXPECT_EQ(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error), nullptr);
        expect_engine_error(error, "Failed to get the entries in `" + dir + "': ");
        EXPECT_EQ(keysweep_n_pairs(sweeper.handle), 0u);
        EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 0u);
        EXPECT_EQ(keysweep_n_dirs(sweeper.handle), 3u);
    }
    g_clear_error(&error);
    EXPECT_EQ(sorted(failed), (std::vector<std::string>{"/apps/one", "/apps/two"}));

    LogCapture log;
    EXPECT_EQ(keysweep_get_current_dir(sweeper.handle), nullptr);
    EXPECT_EQ(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error), nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(log.texts(G_LOG_LEVEL_CRITICAL).size(), 2u);
}

// Each failed precondition is one critical message naming the function and
// the expression, and the call gives the stated result.
TEST(Preconditions, CriticalMessageAndResult)
{
    Sweeper sweeper;
    ASSERT_NE(sweeper.handle, nullptr);
    GError *error = nullptr;
    struct Case {
        const char *message;
        std::function<bool()> call;  // true when the result is the stated one
    };
    GSList *pairs = nullptr;
    const Case cases[] = {
        {"keysweep_free: assertion 'sweeper != NULL' failed", [] { keysweep_free(nullptr); return true; }},
        {"keysweep_update: assertion 'sweeper != NULL' failed", [&] { return !keysweep_update(nullptr, &error); }},
        {"keysweep_update: assertion 'error != NULL' failed", [&] { return !keysweep_update(sweeper.handle, nullptr); }},
        {"keysweep_n_dirs: assertion 'sweeper != NULL' failed", [] { return keysweep_n_dirs(nullptr) == 0; }},
        {"keysweep_n_pairs: assertion 'sweeper != NULL' failed", [] { return keysweep_n_pairs(nullptr) == 0; }},
        {"keysweep_n_unknown_pairs: assertion 'sweeper != NULL' failed",
         [] { return keysweep_n_unknown_pairs(nullptr) == 0; }},
        {"keysweep_get_current_dir: assertion 'sweeper != NULL' failed",
         [] { return keysweep_get_current_dir(nullptr) == nullptr; }},
        {"keysweep_get_current_dir: assertion 'sweeper->current_dir != NULL' failed",
         [&] { return keysweep_get_current_dir(sweeper.handle) == nullptr; }},
        {"keysweep_get_unknown_pairs_at_current_dir: assertion 'sweeper != NULL' failed",
         [&] { return keysweep_get_unknown_pairs_at_current_dir(nullptr, &error) == nullptr; }},
        {"keysweep_get_unknown_pairs_at_current_dir: assertion 'error != NULL' failed",
         [&] { return keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, nullptr) == nullptr; }},
        {"keysweep_get_unknown_pairs_at_current_dir: assertion 'sweeper->current_dir != NULL' failed",
         [&] { return (pairs = keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error)) == nullptr; }},
        {"keysweep_unset_key: assertion 'sweeper != NULL' failed",
         [&] { keysweep_unset_key(nullptr, "/apps/demo/key", &error); return true; }},
        {"keysweep_unset_key: assertion 'key != NULL' failed",
         [&] { keysweep_unset_key(sweeper.handle, nullptr, &error); return true; }},
        {"keysweep_sync: assertion 'sweeper != NULL' failed", [&] { keysweep_sync(nullptr, &error); return true; }},
        {"keysweep_is_mandatory: assertion 'sweeper != NULL' failed",
         [] { return !keysweep_is_mandatory(nullptr, "/apps/demo/key"); }},
        {"keysweep_is_mandatory: assertion 'key != NULL' failed",
         [&] { return !keysweep_is_mandatory(sweeper.handle, nullptr); }},
        {"keysweep_pairs_free: assertion 'list != NULL' failed", [] { keysweep_pairs_free(nullptr); return true; }},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_TRUE(c.call()) << c.message;
        ASSERT_EQ(log.messages.size(), 1u) << c.message;
        EXPECT_EQ(log.messages[0].level, G_LOG_LEVEL_CRITICAL);
        EXPECT_EQ(log.messages[0].text, c.message);
        EXPECT_EQ(error, nullptr) << c.message;
    }
    EXPECT_EQ(pairs, nullptr);
    EXPECT_STREQ(gconftool({"--get", "/apps/demo/key"}).c_str(), "");
}

// Unset and sync remove exactly the chosen keys, from the daemon and from
// the files it writes, and leave every other key and schema alone.
TEST(UnsetAndSync, RemoveExactlyTheChosenKeys)
{
    install_schemas(schema_file);
    set_key("/apps/demo/known", "string", "kept: has a schema");
    set_key("/apps/demo/gone", "string", "chosen");
    set_key("/apps/demo/stays", "string", "not chosen");
    set_key("/apps/other/also_gone", "int", "3");
    set_key("/apps/other/prefs/hidden", "int", "4");
    set_key("/in_root", "int", "5");
    std::vector<std::string> before = dumped_keys();

    Sweeper sweeper;
    Analysis analysis = analyse(sweeper.handle);
    ASSERT_EQ(analysis.pairs.size(), 3u);
    GError *error = nullptr;
    for (const char *key : {"/apps/demo/gone", "/apps/other/also_gone"}) {
        keysweep_unset_key(sweeper.handle, key, &error);
        ASSERT_EQ(error, nullptr) << error->message;
    }
    keysweep_sync(sweeper.handle, &error);
    ASSERT_EQ(error, nullptr) << error->message;
    EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 3u) << "unset leaves the counts alone";

    std::vector<std::string> expected = before;
    for (const char *key : {"/apps/demo/gone", "/apps/other/also_gone"})
        expected.erase(std::find(expected.begin(), expected.end(), key));
    EXPECT_EQ(dumped_keys(), expected);
    std::string tree = gconftool({"-R", "/"});
    EXPECT_EQ(tree.find("gone"), std::string::npos) << tree;
    for (const char *kept : {"known = kept: has a schema", "stays = not chosen", "hidden = 4", "defaulted = 7"})
        EXPECT_NE(tree.find(kept), std::string::npos) << kept << " in\n" << tree;
    EXPECT_NE(gconftool({"-R", "/schemas"}).find("known = Schema"), std::string::npos);

    // What sync wrote out: the chosen keys are no longer in the database files.
    for (const char *dir : {"/apps/demo", "/apps/other"}) {
        std::string path = std::string(g_getenv("HOME")) + "/.gconf" + dir + "/%gconf.xml";
        gchar *contents = nullptr;
        ASSERT_TRUE(g_file_get_contents(path.c_str(), &contents, nullptr, nullptr)) << path;
        UniqueGChar owned(contents);
        EXPECT_EQ(std::string(contents).find("gone"), std::string::npos) << contents;
    }

    // A second analysis finds only what was left.
    Analysis after = analyse(sweeper.handle);
    EXPECT_EQ(after.pairs, (Pairs{{"/apps/demo/stays", "not chosen"}}));
}

// GConf's faults come back through the error, which may also be absent.
TEST(UnsetAndSync, ReportGConfFaults)
{
    set_key("/apps/demo/key", "string", "x");
    Sweeper sweeper;
    GError *error = nullptr;
    keysweep_unset_key(sweeper.handle, "/apps/bad key", &error);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->message).find("/apps/bad key"), std::string::npos) << error->message;
    g_clear_error(&error);
    keysweep_unset_key(sweeper.handle, "/apps/bad key", nullptr);

    stop_daemon();
    keysweep_unset_key(sweeper.handle, "/apps/demo/key", &error);
    EXPECT_NE(error, nullptr);
    g_clear_error(&error);
    keysweep_unset_key(sweeper.handle, "/apps/demo/key", nullptr);
    keysweep_sync(sweeper.handle, &error);
    EXPECT_NE(error, nullptr);
    g_clear_error(&error);
    keysweep_sync(sweeper.handle, nullptr);
}

// GConf unsets one value of the user's own, and says nothing of a value
// that a read-only source still gives the key (a setting made mandatory, or
// the system's default) or of a second entry: such a key is not cleaned, and
// the error says so.
TEST(UnsetAndSync, KeyThatKeepsAValue)
{
    use_read_only_sources("mandatory", "defaults");
    write_source_file("mandatory", "/apps/site", "<entry name=\"mandatory\" mtime=\"1\" type=\"int\" value=\"1\"/>\n");
    write_source_file("defaults", "/apps/site",
                      "<entry name=\"default\" mtime=\"1\" type=\"int\" value=\"2\"/>\n"
                      "<entry name=\"shadowed\" mtime=\"1\" type=\"int\" value=\"3\"/>\n");
    // A database file written by hand can name a key twice: one unset
    // removes one of them.
    write_database_file("/apps/site", "<entry name=\"shadowed\" mtime=\"1\" type=\"int\" value=\"30\"/>\n"
                                      "<entry name=\"own\" mtime=\"1\" type=\"int\" value=\"4\"/>\n"
                                      "<entry name=\"twice\" mtime=\"1\" type=\"int\" value=\"5\"/>\n"
                                      "<entry name=\"twice\" mtime=\"1\" type=\"int\" value=\"6\"/>\n");
    Sweeper sweeper;
    Analysis analysis = analyse(sweeper.handle);
    ASSERT_EQ(analysis.pairs.size(), 5u) << "each of them has a value and no schema";
    for (const auto &[key, value] : analysis.pairs)
        EXPECT_EQ(keysweep_is_mandatory(sweeper.handle, key.c_str()), key == "/apps/site/mandatory") << key;

    const struct {
        const char *key;
        bool cleaned;
        const char *left;  // what gconftool-2 --get shows afterwards
    } cases[] = {
        {"/apps/site/own", true, ""},
        {"/apps/site/mandatory", false, "1\n"},
        {"/apps/site/default", false, "2\n"},
        {"/apps/site/shadowed", false, "3\n"},  // the user's 30 is gone, the default is not
        {"/apps/site/twice", false, "6\n"},
    };
    for (const auto &c : cases) {
        GError *error = nullptr;
        keysweep_unset_key(sweeper.handle, c.key, &error);
        UniqueGError owned(error);
        if (c.cleaned) {
            EXPECT_EQ(error, nullptr) << c.key << ": " << error->message;
        } else {
            expect_engine_error(error, std::string("Failed to unset `") + c.key +
                                           "': the key still has a value, such as one a read-only configuration source gives it");
        }
        EXPECT_EQ(gconftool({"--get", c.key}), c.left) << c.key;
    }
}

// A key still holds what the analysis found, of every type (floats as
// stored, schemas whole), until another program sets it, unsets it or gives
// it a schema; a schema name naming no schema changes nothing.
TEST(UnsetAndSync, KeyUnchangedSinceTheAnalysis)
{
    std::string path = std::string(g_getenv("WITH_GCONF_DIR")) + "/values.xml";
    std::ofstream(path)
        << "<gconfentryfile><entrylist base=\"/\">\n"
        << "<entry><key>/apps/same/string</key><value><string>x</string></value></entry>\n"
        << "<entry><key>/apps/same/float</key><value><float>0.1</float></value></entry>\n"
        << "<entry><key>/apps/same/floats</key><value><list type=\"float\"><value><float>0.30000000000000004</float>"
        << "</value></list></value></entry>\n"
        << "<entry><key>/apps/same/empty</key><value><list type=\"string\"></list></value></entry>\n"
        << "<entry><key>/apps/same/pair</key><value><pair><car><value><float>0.1</float></value></car>"
        << "<cdr><value><string>y</string></value></cdr></pair></value></entry>\n"
        << "<entry><key>/apps/same/schema</key><value><schema><type>list</type><list_type>float</list_type>"
        << "<owner>o</owner><locale name=\"C\"><default_value><list type=\"float\"><value><float>0.1</float></value>"
        << "</list></default_value><short>c</short><long>l</long></locale>"
        << "<locale name=\"de\"><short>d</short></locale></schema></value></entry>\n"
        << "<entry><key>/apps/same/bare_schema</key><value><schema><type>int</type><locale name=\"C\"/>"
        << "</schema></value></entry>\n"
        << "<entry><key>/apps/same/dangling</key><schema_key>/schemas/apps/none/x</schema_key>"
        << "<value><int>1</int></value></entry>\n"
        << "<entry><key>/apps/same/set</key><value><int>1</int></value></entry>\n"
        << "<entry><key>/apps/same/unset</key><value><int>1</int></value></entry>\n"
        << "<entry><key>/apps/same/described</key><value><int>1</int></value></entry>\n"
        << "</entrylist></gconfentryfile>\n";
    gconftool({"--load", path});

    Sweeper sweeper;
    GError *error = nullptr;
    ASSERT_TRUE(keysweep_update(sweeper.handle, &error));
    std::vector<GSList *> lists;
    for (guint32 i = keysweep_n_dirs(sweeper.handle); i > 0; i--)
        lists.push_back(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error));
    auto unchanged = [&] {
        std::map<std::string, bool> found;
        for (GSList *list : lists) {
            for (GSList *item = list; item && item->next; item = item->next->next) {
                const auto *key = static_cast<const gchar *>(item->data);
                GError *read_error = nullptr;
                found[key] = keysweep_is_unchanged(sweeper.handle, key, static_cast<GConfValue *>(item->next->data),
                                                   &read_error);
                EXPECT_EQ(read_error, nullptr) << key;
                g_clear_error(&read_error);
            }
        }
        return found;
    };
    std::map<std::string, bool> expected = {
        {"/apps/same/string", true}, {"/apps/same/float", true}, {"/apps/same/floats", true},
        {"/apps/same/empty", true},  {"/apps/same/pair", true},  {"/apps/same/schema", true}, {"/apps/same/bare_schema", true},
        {"/apps/same/dangling", true}, {"/apps/same/set", true}, {"/apps/same/unset", true},
        {"/apps/same/described", true}};
    EXPECT_EQ(unchanged(), expected);

    set_key("/apps/same/set", "int", "2");
    gconftool({"--unset", "/apps/same/unset"});
    install_schemas("<schema><key>/schemas/apps/same/described</key><applyto>/apps/same/described</applyto>"
                    "<owner>test</owner><type>int</type><default>0</default><locale name=\"C\"/></schema>\n");
    expected["/apps/same/set"] = expected["/apps/same/unset"] = expected["/apps/same/described"] = false;
    EXPECT_EQ(unchanged(), expected);
    for (GSList *list : lists) {
        if (list)
            keysweep_pairs_free(list);
    }
}

// A hand-made database file can hold entries whose names GConf refuses or
// that hold a "/": under the path it gives them GConf reads and unsets
// another key, or none. They are left alone, so every listed key gives the
// listed value and an unset removes only what was listed.
TEST(Examination, EntriesThatAreNoKeyOfTheirDirectory)
{
    write_database_file("/apps/x", "<entry name=\"a/b\" mtime=\"1\" type=\"int\" value=\"1\"/>\n"
                                   "<entry name=\"a/kept\" mtime=\"1\" type=\"int\" value=\"2\"/>\n"
                                   "<entry name=\"a/nowhere/c\" mtime=\"1\" type=\"int\" value=\"3\"/>\n"
                                   "<entry name=\"../y\" mtime=\"1\" type=\"int\" value=\"4\"/>\n"
                                   "<entry name=\"two words\" mtime=\"1\" type=\"int\" value=\"5\"/>\n"
                                   "<entry name=\"\" mtime=\"1\" type=\"int\" value=\"6\"/>\n"
                                   "<entry name=\"plain\" mtime=\"1\" type=\"int\" value=\"7\"/>\n");
    write_database_file("/apps/x/a", "<entry name=\"b\" mtime=\"1\" type=\"int\" value=\"99\"/>\n");
    install_schemas("<schema><key>/schemas/apps/x/a/kept</key><applyto>/apps/x/a/kept</applyto>"
                    "<owner>test</owner><type>int</type><default>0</default><locale name=\"C\"/></schema>\n");
    set_key("/apps/x/a/kept", "int", "8");

    Sweeper sweeper;
    LogCapture log;
    Analysis analysis = analyse(sweeper.handle);
    Pairs listed = analysis.pairs;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (Pairs{{"/apps/x/a/b", "99"}, {"/apps/x/plain", "7"}}));
    EXPECT_EQ(keysweep_n_pairs(sweeper.handle), 9u) << "examined all the same";
    EXPECT_EQ(keysweep_n_unknown_pairs(sweeper.handle), 2u);
    EXPECT_EQ(sorted(log.texts(G_LOG_LEVEL_WARNING)),
              (std::vector<std::string>{"The entry `/apps/x/' in `/apps/x' is no valid key of that directory; it is left alone",
                                        "The entry `/apps/x/../y' in `/apps/x' is no valid key of that directory; it is left alone",
                                        "The entry `/apps/x/a/b' in `/apps/x' is no valid key of that directory; it is left alone",
                                        "The entry `/apps/x/a/kept' in `/apps/x' is no valid key of that directory; it is left alone",
                                        "The entry `/apps/x/a/nowhere/c' in `/apps/x' is no valid key of that directory; it is left alone",
                                        "The entry `/apps/x/two words' in `/apps/x' is no valid key of that directory; it is left alone"}));

    for (const auto &[key, value] : analysis.pairs) {
        GError *error = nullptr;
        keysweep_unset_key(sweeper.handle, key.c_str(), &error);
        UniqueGError owned(error);
        EXPECT_EQ(error, nullptr) << key << ": " << error->message;
    }
    EXPECT_EQ(gconftool({"--get", "/apps/x/a/kept"}), "8\n") << "a key no pair listed";
}

// A listing hands floats out rounded to six digits; the pairs hold them as
// stored, alone, in lists and in pairs.
TEST(Examination, FloatsAsStored)
{
    gconftool({"--set", "/apps/floats/pi", "--type", "float", "3.141592653589793"});
    gconftool({"--set", "/apps/floats/big", "--type", "float", "123456.75"});
    gconftool({"--set", "/apps/floats/list", "--type", "list", "--list-type", "float", "[3.141592653589793,123456.75]"});
    gconftool({"--set", "/apps/floats/pair", "--type", "pair", "--car-type", "int", "--cdr-type", "float",
               "(1,123456.75)"});
    Sweeper sweeper;
    GError *error = nullptr;
    ASSERT_TRUE(keysweep_update(sweeper.handle, &error));
    ASSERT_EQ(keysweep_n_dirs(sweeper.handle), 2u);
    take_pairs(keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error));
    GSList *pairs = keysweep_get_unknown_pairs_at_current_dir(sweeper.handle, &error);
    ASSERT_EQ(error, nullptr);
    std::map<std::string, const GConfValue *> values;
    for (GSList *item = pairs; item && item->next; item = item->next->next)
        values[static_cast<const char *>(item->data)] = static_cast<const GConfValue *>(item->next->data);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(gconf_value_get_float(values["/apps/floats/pi"]), 3.141592653589793);
    EXPECT_EQ(gconf_value_get_float(values["/apps/floats/big"]), 123456.75);
    GSList *list = gconf_value_get_list(values["/apps/floats/list"]);
    ASSERT_EQ(g_slist_length(list), 2u);
    EXPECT_EQ(gconf_value_get_float(static_cast<GConfValue *>(list->data)), 3.141592653589793);
    EXPECT_EQ(gconf_value_get_float(static_cast<GConfValue *>(list->next->data)), 123456.75);
    EXPECT_EQ(gconf_value_get_float(gconf_value_get_cdr(values["/apps/floats/pair"])), 123456.75);
    keysweep_pairs_free(pairs);
}

// The walk hook runs before every directory listing (the root's and each
// walked directory's, none for a skipped one) and changes nothing.
TEST(Walk, HookBetweenListings)
{
    for (const char *key : {"/apps/a/k", "/apps/a/b/k", "/apps/c/k", "/apps/c/prefs/k"})
        set_key(key, "int", "1");
    Sweeper plain;
    Analysis without_hook = analyse(plain.handle);

    Sweeper hooked;
    int calls = 0;
    keysweep_set_walk_hook(hooked.handle, [](gpointer data) { ++*static_cast<int *>(data); }, &calls);
    Analysis with_hook = analyse(hooked.handle);
    EXPECT_EQ(with_hook.dirs, without_hook.dirs);
    EXPECT_EQ(with_hook.pairs, without_hook.pairs);
    EXPECT_EQ(keysweep_n_dirs(hooked.handle), 4u);  // /apps, /apps/a, /apps/a/b, /apps/c
    EXPECT_EQ(calls, 5);
}

// Unset works on keys whose paths differ only in case and on keys naming a
// schema that does not exist; a dump before and after differs by exactly
// the unset keys.
TEST(UnsetAndSync, MixedCaseAndDanglingSchemas)
{
    set_key("/apps/MixedCase/Key", "string", "upper");
    set_key("/apps/mixedcase/key", "string", "lower");
    set_key("/apps/mixedcase/Key", "string", "mixed");
    gconftool({"--apply-schema", "/schemas/apps/nowhere/key", "/apps/Dangling/Key"});
    set_key("/apps/Dangling/Key", "int", "1");
    gconftool({"--apply-schema", "/schemas/apps/nowhere/other", "/apps/Dangling/kept"});
    set_key("/apps/Dangling/kept", "int", "2");
    std::string dump_before = gconftool({"--dump", "/apps"});

    Sweeper sweeper;
    Analysis analysis = analyse(sweeper.handle);
    ASSERT_EQ(analysis.pairs.size(), 5u);
    GError *error = nullptr;
    for (const char *key : {"/apps/MixedCase/Key", "/apps/mixedcase/key", "/apps/Dangling/Key"}) {
        keysweep_unset_key(sweeper.handle, key, &error);
        ASSERT_EQ(error, nullptr) << error->message;
    }
    keysweep_sync(sweeper.handle, &error);
    ASSERT_EQ(error, nullptr) << error->message;

    // The dump less the unset entries, each a block from <entry> to </entry>.
    std::string expected = dump_before;
    for (const char *key : {"/apps/MixedCase/Key", "/apps/mixedcase/key", "/apps/Dangling/Key"}) {
        std::string tag = std::string("<key>") + (key + std::strlen("/apps/")) + "</key>";
        size_t at = expected.find(tag);
        ASSERT_NE(at, std::string::npos) << tag << " in\n" << dump_before;
        size_t start = expected.rfind("<entry>", at);
        size_t end = expected.find("</entry>", at) + std::strlen("</entry>\n");
        start = expected.rfind('\n', start) + 1;
        expected.erase(start, end - start);
    }
    EXPECT_EQ(gconftool({"--dump", "/apps"}), expected);
    EXPECT_EQ(gconftool({"--get", "/apps/mixedcase/Key"}), "mixed\n");
}
