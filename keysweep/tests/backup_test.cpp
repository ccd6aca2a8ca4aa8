// SPDX-License-Identifier: GPL-2.0-or-later
// The backup document and its writing, against the real daemon and the real
// gconftool-2 --load that must put every key back as it was.
#include <gconf/gconf.h>
#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cerrno>
#include <fstream>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <vector>

#include "backup.h"
#include "common/gconf_owners.h"
#include "engine.h"
#include "gconf_fixture.h"
#include "testing/temp_folder.h"

namespace {

// Checks how pair lists become a GConf backup document, which values that format refuses, and
// whether a written file brings the database back. Small builders make GConf values, passing
// ownership from UniqueGConfValue into the parent value. The tests go from single values, through
// the whole document and its parse check, to a round trip that sets keys, analyses them, writes a
// file, unsets the keys, loads the file and compares. The write tests mount small tmpfs folders in
// a private mount namespace, so that the kernel itself reports a full or read-only file system.
UniqueGConfValue parse(GConfValueType type, const char *text)
{
    return UniqueGConfValue(gconf_value_new_from_string(type, text, nullptr));
}

UniqueGConfValue list_of(GConfValueType type, std::vector<UniqueGConfValue> items)
{
    GSList *list = nullptr;
    // Prepending from the last item back keeps the order without walking the list each time: for
    // a, b it puts b in first and then a before it. release() hands each element to the list, so
    // no owner frees it a second time.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        list = g_slist_prepend(list, it->release());
    GConfValue *value = gconf_value_new(GCONF_VALUE_LIST);
    // GConf wants the element type set before the elements. An empty vector leaves list null,
    // which is how GConf holds an empty list.
    gconf_value_set_list_type(value, type);
    gconf_value_set_list_nocopy(value, list);
    return UniqueGConfValue(value);
}

// Takes over both halves: the nocopy setters store the very pointers released here, so the pair
// frees them with itself.
UniqueGConfValue pair_of(UniqueGConfValue car, UniqueGConfValue cdr)
{
    GConfValue *value = gconf_value_new(GCONF_VALUE_PAIR);
    gconf_value_set_car_nocopy(value, car.release());
    gconf_value_set_cdr_nocopy(value, cdr.release());
    return UniqueGConfValue(value);
}

// Sets the text directly instead of parsing it, so that spaces, carriage returns and control
// characters reach the writer as given.
UniqueGConfValue string_value(const char *text)
{
    GConfValue *value = gconf_value_new(GCONF_VALUE_STRING);
    gconf_value_set_string(value, text);
    return UniqueGConfValue(value);
}

// Takes the number itself and not a text, so that negative zero, infinity and subnormals arrive
// bit for bit.
UniqueGConfValue float_value(double number)
{
    GConfValue *value = gconf_value_new(GCONF_VALUE_FLOAT);
    gconf_value_set_float(value, number);
    return UniqueGConfValue(value);
}

// A list schema with an owner, a default of one element and a short text.
UniqueGConfValue schema_value()
{
    GConfSchema *schema = gconf_schema_new();
    gconf_schema_set_type(schema, GCONF_VALUE_LIST);
    gconf_schema_set_list_type(schema, GCONF_VALUE_INT);
    gconf_schema_set_owner(schema, "o");
    gconf_schema_set_short_desc(schema, "s<");
    // Filled with push_back because the elements of an initializer list are const and cannot be
    // moved from, and these owners cannot be copied.
    std::vector<UniqueGConfValue> one;
    one.push_back(parse(GCONF_VALUE_INT, "1"));
    // The schema takes over the default value here, and the value made below takes over the
    // schema, so freeing the outer value frees the whole tree.
    gconf_schema_set_default_value_nocopy(schema, list_of(GCONF_VALUE_INT, std::move(one)).release());
    GConfValue *value = gconf_value_new(GCONF_VALUE_SCHEMA);
    gconf_value_set_schema_nocopy(value, schema);
    return UniqueGConfValue(value);
}

// Turns the null that marks a value the format cannot hold into "(none)", so refusals compare like
// other texts. The default indent of 6 is the depth of a value element inside an entry of the
// document.
std::string value_text(const GConfValue *value, int indent = 6)
{
    UniqueGChar text = _keysweep_value_to_string(value, indent);
    return text ? text.get() : "(none)";
}

// The whole analysis: every cleanable pair of the database, in order.
struct Analysis {
    Analysis() : sweeper(keysweep_new())
    {
        GError *error = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which Google
        // Test does not support in a constructor.
        EXPECT_TRUE(keysweep_update(sweeper.get(), &error));
        GSList *last = nullptr;
        // Each examination moves the sweeper's cursor to the next directory, so the loop makes
        // exactly one call per directory; one more would find no current directory and log a
        // critical message.
        for (guint32 i = keysweep_n_dirs(sweeper.get()); i > 0; i--) {
            GSList *found = keysweep_get_unknown_pairs_at_current_dir(sweeper.get(), &error);
            EXPECT_EQ(error, nullptr);
            // A directory without cleanable keys gives a null list, which must not replace the
            // tail kept in last.
            if (!found)
                continue;
            // The lists are spliced, not copied. Each holds whole key and value pairs, so the
            // joined list still alternates as keysweep_pairs_free needs, and pairs owns all of it
            // through its head.
            if (last)
                last->next = found;
            else
                pairs.reset(found);
            last = g_slist_last(found);
        }
        g_clear_error(&error);
    }
    Owner<Keysweep, keysweep_free> sweeper;
    Owner<GSList, keysweep_pairs_free> pairs;
};

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened adds nothing, so the result is then an empty string, the same
    // as for an empty file.
    text << in.rdbuf();
    return text.str();
}

// Each key of the database with its value, read one key at a time, which
// gives floats as stored.
std::map<std::string, UniqueGConfValue> stored_values(const std::vector<std::string> &keys)
{
    UniqueGConfEngine engine(gconf_engine_get_default());
    std::map<std::string, UniqueGConfValue> values;
    for (const std::string &key : keys) {
        // FALSE keeps a schema's default from standing in for a value that is not set, so a key
        // that was not restored cannot pass as present.
        UniqueGConfEntry entry(gconf_engine_get_entry(engine.get(), key.c_str(), nullptr, FALSE, nullptr));
        const GConfValue *value = entry ? gconf_entry_get_value(entry.get()) : nullptr;
        // The value belongs to the entry, which is freed at the end of each round, hence the copy.
        // A key without a value is stored as null for the caller to test.
        values[key] = UniqueGConfValue(value ? gconf_value_copy(value) : nullptr);
    }
    return values;
}

// A private mount namespace: mounts made in it vanish with the process.
void private_mounts()
{
    // The namespace has to be split off first; otherwise the next call would change how mounts
    // spread for the whole system. It needs the privilege to mount.
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << g_strerror(errno);
    // A new namespace can still share mount events with the one it was copied from. Marking the
    // root and everything below it private keeps the tests' mounts from showing up there.
    ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << g_strerror(errno);
}

}  // namespace

TEST(ValueText, EveryTypeAtEveryDepth)
{
    struct Case {
        const char *what;
        UniqueGConfValue value;
        const char *text;
    };
    std::vector<UniqueGConfValue> strings;
    strings.push_back(string_value("a"));
    strings.push_back(string_value("b"));
    // Nested values sit six columns deeper than their container's value element: 12 for a list at
    // indent 6, 20 for the schema default at 14. A carriage return is written as &#13; since an
    // XML parser would turn a bare one into a line feed. U+0001, escape and U+FFFE are not XML
    // characters, so they give no text, while U+FFFD is one. Minus three times the smallest
    // subnormal becomes -0x3p-1074, but the smallest normal float keeps its 17 decimal digits.
    Case cases[] = {
        {"int", parse(GCONF_VALUE_INT, "-42"), "      <value>\n        <int>-42</int>\n      </value>\n"},
        {"bool", parse(GCONF_VALUE_BOOL, "true"), "      <value>\n        <bool>true</bool>\n      </value>\n"},
        {"float of 17 digits", parse(GCONF_VALUE_FLOAT, "0.1"),
         "      <value>\n        <float>0.10000000000000001</float>\n      </value>\n"},
        {"markup escaped", string_value("a<b>&c\"'"),
         "      <value>\n        <string>a&lt;b&gt;&amp;c&quot;&apos;</string>\n      </value>\n"},
        {"one space kept", string_value(" "), "      <value>\n        <string> </string>\n      </value>\n"},
        {"two spaces", string_value("  "), "      <value>\n        <string>  </string>\n      </value>\n"},
        {"empty", string_value(""), "      <value>\n        <string></string>\n      </value>\n"},
        {"carriage return as a reference", string_value("a\r\nb"),
         "      <value>\n        <string>a&#13;\nb</string>\n      </value>\n"},
        {"list of strings", list_of(GCONF_VALUE_STRING, std::move(strings)),
         "      <value>\n        <list type=\"string\">\n"
         "            <value>\n              <string>a</string>\n            </value>\n"
         "            <value>\n              <string>b</string>\n            </value>\n"
         "        </list>\n      </value>\n"},
        {"empty list", list_of(GCONF_VALUE_INT, {}), "      <value>\n        <list type=\"int\">\n        </list>\n      </value>\n"},
        {"pair, car first", pair_of(parse(GCONF_VALUE_INT, "1"), string_value("two")),
         "      <value>\n        <pair>\n          <car>\n"
         "            <value>\n              <int>1</int>\n            </value>\n"
         "          </car>\n          <cdr>\n"
         "            <value>\n              <string>two</string>\n            </value>\n"
         "          </cdr>\n        </pair>\n      </value>\n"},
        {"subnormal float in steps of the smallest", float_value(-3 * 4.9406564584124654e-324),
         "      <value>\n        <float>-0x3p-1074</float>\n      </value>\n"},
        {"smallest normal float", float_value(2.2250738585072014e-308),
         "      <value>\n        <float>2.2250738585072014e-308</float>\n      </value>\n"},
        {"negative zero", float_value(-0.0), "      <value>\n        <float>-0</float>\n      </value>\n"},
        {"infinity", float_value(HUGE_VAL), "      <value>\n        <float>inf</float>\n      </value>\n"},
        {"U+0001", string_value("a\x01"), "(none)"},
        {"escape", string_value("\x1b[0m"), "(none)"},
        {"U+FFFE", string_value("\xef\xbf\xbe"), "(none)"},
        {"U+FFFD kept", string_value("\xef\xbf\xbd"), "      <value>\n        <string>\xef\xbf\xbd</string>\n      </value>\n"},
        {"schema as a dump writes it", schema_value(),
         "      <value>\n        <schema>\n          <type>list</type>\n          <list_type>int</list_type>\n"
         "          <owner>o</owner>\n          <locale name=\"C\">\n            <default_value>\n"
         "              <value>\n                <list type=\"int\">\n"
         "                    <value>\n                      <int>1</int>\n                    </value>\n"
         "                </list>\n              </value>\n            </default_value>\n"
         "            <short>s&lt;</short>\n            <long></long>\n          </locale>\n"
         "        </schema>\n      </value>\n"},
        {"schema value without a schema", UniqueGConfValue(gconf_value_new(GCONF_VALUE_SCHEMA)), "(none)"},
        {"list of schemas", list_of(GCONF_VALUE_SCHEMA, {}), "(none)"},
        {"pair holding a schema", pair_of(parse(GCONF_VALUE_INT, "1"), UniqueGConfValue(gconf_value_new(GCONF_VALUE_SCHEMA))),
         "(none)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(value_text(c.value.get()), c.text) << c.what;
    EXPECT_STREQ(_keysweep_value_type_to_string(GCONF_VALUE_PAIR), "pair");
    // A schema has no name as an element type, which agrees with the refusal of a list of schemas
    // above.
    EXPECT_EQ(_keysweep_value_type_to_string(GCONF_VALUE_SCHEMA), nullptr);
}

// The decimal separator is a full stop whatever the locale.
TEST(ValueText, FloatsIgnoreTheLocale)
{
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "LOCPATH holds no German locale";
    // Proves that printf really writes a comma now; without this the test could pass under a
    // locale that changes nothing.
    char shown[16];
    snprintf(shown, sizeof shown, "%.2f", 3.14);
    ASSERT_STREQ(shown, "3,14") << "the locale is in effect";
    UniqueGConfValue pi(gconf_value_new(GCONF_VALUE_FLOAT));
    gconf_value_set_float(pi.get(), 3.14);
    EXPECT_EQ(value_text(pi.get()), "      <value>\n        <float>3.1400000000000001</float>\n      </value>\n");
    setlocale(LC_ALL, "C.UTF-8");
}

// Every pair in list order with the schema name it gives, a value the file
// cannot hold left out with a warning and named, the rest untouched; the
// result parses.
TEST(Document, HeaderEntriesFooter)
{
    GSList *pairs = nullptr;
    // The list owns what it holds: the key is duplicated because keysweep_pairs_free releases it
    // with g_free, and the value is handed over. pairs is captured by reference since the first
    // append changes the head from null.
    auto add = [&pairs](const char *key, GConfValue *value) {
        pairs = g_slist_append(pairs, g_strdup(key));
        pairs = g_slist_append(pairs, value);
    };
    add("/apps/a/first", parse(GCONF_VALUE_INT, "1").release());
    add("/apps/a/schema", gconf_value_new(GCONF_VALUE_SCHEMA));
    add("/apps/a/odd", string_value("\x01").release());
    add("/apps/b/second", string_value("x").release());
    Owner<GSList, keysweep_pairs_free> owned(pairs);
    // /apps/a/first has no schema name, so its entry gets no schema_key element. /apps/a/odd has
    // one, but its value is refused, so the name must not appear either.
    KeysweepSchemaNames names = {{"/apps/b/second", "/schemas/gone/second"}, {"/apps/a/odd", "/schemas/a/odd"}};
    LogCapture log;
    BackupDocument document = keysweep_backup_document(owned.get(), &names);
    EXPECT_EQ(document.text,
              "<gconfentryfile>\n  <entrylist base=\"/\">\n"
              "    <entry>\n      <key>/apps/a/first</key>\n      <value>\n        <int>1</int>\n      </value>\n    </entry>\n"
              "    <entry>\n      <key>/apps/b/second</key>\n      <schema_key>/schemas/gone/second</schema_key>\n"
              "      <value>\n        <string>x</string>\n      </value>\n    </entry>\n"
              "  </entrylist>\n</gconfentryfile>\n");
    EXPECT_EQ(document.left_out, (std::vector<std::string>{"/apps/a/schema", "/apps/a/odd"}));
    // Fatal on a mismatch, because the next line reads the first warning.
    ASSERT_EQ(log.texts(G_LOG_LEVEL_WARNING).size(), 2u);
    EXPECT_NE(log.texts(G_LOG_LEVEL_WARNING)[0].find("/apps/a/schema"), std::string::npos);
    std::string reason;
    EXPECT_TRUE(keysweep_backup_parses(document.text, &reason)) << reason;
    // A null list, as an analysis that finds nothing gives, still makes a complete document with
    // no entries.
    EXPECT_EQ(keysweep_backup_document(nullptr).text,
              "<gconfentryfile>\n  <entrylist base=\"/\">\n  </entrylist>\n</gconfentryfile>\n");
}

// The check before saving refuses what the loader refuses, with its reason.
TEST(Document, CheckedAsTheLoaderParses)
{
    std::string reason;
    // In turn: a reference to a character XML forbids, the raw escape character, an element left
    // open, and no text at all.
    for (const char *refused : {"<gconfentryfile><string>a&#x1;</string></gconfentryfile>",
                                "<gconfentryfile><string>\x1b</string></gconfentryfile>",
                                "<gconfentryfile><entrylist></gconfentryfile>", ""}) {
        // Cleared each round, so that a reason left by the previous text cannot satisfy the check
        // below.
        reason.clear();
        EXPECT_FALSE(keysweep_backup_parses(refused, &reason)) << refused;
        EXPECT_NE(reason, "") << refused;
    }
    EXPECT_TRUE(keysweep_backup_parses("<gconfentryfile><string>a&#13;&#xfffd;</string></gconfentryfile>", &reason))
        << reason;
}

// A backup of every type, loaded back after the keys are gone, gives the
// same database: the dump and each value read on its own (floats exactly).
TEST(RoundTrip, LoadPutsEveryKeyBack)
{
    // Each row is a key followed by the arguments gconftool takes after it. The "--" keeps the
    // negative number from being read as an option. None of the keys has a schema, so the analysis
    // must list all of them.
    const std::vector<std::vector<std::string>> sets = {
        {"/apps/rt/string", "--type", "string", "two words"},
        {"/apps/rt/space", "--type", "string", " "},
        {"/apps/rt/spaces", "--type", "string", "  padded  "},
        {"/apps/rt/empty", "--type", "string", ""},
        {"/apps/rt/markup", "--type", "string", "<a href=\"x\">&amp;</a> 'q'"},
        {"/apps/rt/lines", "--type", "string", "one\r\ntwo\rthree\nfour\tfive"},
        {"/apps/rt/utf8", "--type", "string", "Gr\xc3\xbc\xc3\x9f""e \xe2\x82\xac"},
        {"/apps/rt/int", "--type", "int", "--", "-2147483648"},
        {"/apps/rt/pi", "--type", "float", "3.141592653589793"},
        {"/apps/rt/big", "--type", "float", "123456.75"},
        {"/apps/rt/tenth", "--type", "float", "0.1"},
        {"/apps/rt/bool", "--type", "bool", "true"},
        {"/apps/rt/strings", "--type", "list", "--list-type", "string", "[a,b c, d]"},
        {"/apps/rt/floats", "--type", "list", "--list-type", "float", "[3.141592653589793,123456.75]"},
        {"/apps/rt/nothing", "--type", "list", "--list-type", "int", "[]"},
        {"/apps/rt/pair", "--type", "pair", "--car-type", "float", "--cdr-type", "string", "(123456.75,x y)"},
        {"/apps/rt/deeper/Mixed_Case", "--type", "bool", "false"},
    };
    std::vector<std::string> keys;
    for (const auto &set : sets) {
        std::vector<std::string> args = {"--set"};
        args.insert(args.end(), set.begin(), set.end());
        gconftool(args);
        keys.push_back(set[0]);
    }
    std::string dump_before = gconftool({"--dump", "/apps"});
    auto before = stored_values(keys);
    // Makes sure that reading one key gives more than the six digits a listing keeps, or the
    // comparison after the load would prove little.
    ASSERT_DOUBLE_EQ(gconf_value_get_float(before["/apps/rt/pi"].get()), 3.141592653589793);

    TempFolder folder("keysweep-backup.XXXXXX");
    std::string file = folder.path() + "/backup.reg";
    {
        // The block releases the sweeper and its pairs before the keys are unset and loaded,
        // leaving only the file to restore from.
        Analysis analysis;
        ASSERT_EQ(keysweep_n_unknown_pairs(analysis.sweeper.get()), sets.size());
        BackupDocument document = keysweep_backup_document(analysis.pairs.get(), &analysis.sweeper->schema_names);
        EXPECT_EQ(document.left_out, std::vector<std::string>());
        std::string reason;
        EXPECT_TRUE(keysweep_backup_parses(document.text, &reason)) << reason;
        UserFileWrite written = keysweep_backup_write(file.c_str(), document.text);
        ASSERT_TRUE(written) << g_strerror(written.error);
    }
    GStatBuf status;
    ASSERT_EQ(g_stat(file.c_str(), &status), 0);
    // The mask drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so
    // those must be clear as well.
    EXPECT_EQ(status.st_mode & 07777, 0600u) << "readable by the user alone";
    EXPECT_NE(read_file(file).find("<float>3.1415926535897931</float>"), std::string::npos) << read_file(file);

    gconftool({"--recursive-unset", "/apps/rt"});
    // Shows that the keys are really gone; otherwise the comparisons below could pass on values
    // that were never removed.
    ASSERT_EQ(gconftool({"--dump", "/apps"}).find("/apps/rt/"), std::string::npos);
    gconftool({"--load", file});
    EXPECT_EQ(gconftool({"--dump", "/apps"}), dump_before);
    auto after = stored_values(keys);
    for (const std::string &key : keys) {
        // Checked first because the lines below read through the pointer.
        ASSERT_NE(after[key], nullptr) << key;
        UniqueGChar shown_before(gconf_value_to_string(before[key].get()));
        UniqueGChar shown_after(gconf_value_to_string(after[key].get()));
        EXPECT_EQ(gconf_value_compare(before[key].get(), after[key].get()), 0)
            << key << ": " << shown_before.get() << " came back as " << shown_after.get();
    }
    // Compares exactly, with no tolerance, because 17 significant digits are enough to bring any
    // double back unchanged.
    EXPECT_EQ(gconf_value_get_float(after["/apps/rt/pi"].get()), 3.141592653589793);
    EXPECT_EQ(gconf_value_get_float(after["/apps/rt/big"].get()), 123456.75);
}

// Writing over an old backup replaces it whole; a write that cannot finish
// leaves it as it was and no temporary file behind.
TEST(Write, OverAnOldBackupOrNotAtAll)
{
    private_mounts();
    TempFolder folder("keysweep-full.XXXXXX");
    // 64 KiB holds the old backup together with a 32 KiB replacement, but not the 256 KiB text
    // further down, which therefore runs out of space while being written.
    ASSERT_EQ(mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0) << g_strerror(errno);
    std::string file = folder.path() + "/old.reg";
    ASSERT_TRUE(keysweep_backup_write(file.c_str(), "old backup\n"));
    std::string longer(32 * 1024, 'x');
    ASSERT_TRUE(keysweep_backup_write(file.c_str(), longer));
    EXPECT_EQ(read_file(file), longer);

    std::string too_big(256 * 1024, 'y');
    UserFileWrite written = keysweep_backup_write(file.c_str(), too_big);
    // Creating the file still works here, so the failure has to be reported for the writing step,
    // with the kernel's own error.
    EXPECT_EQ(written.step, UserFileWrite::WRITE);
    EXPECT_EQ(written.error, ENOSPC);
    EXPECT_EQ(read_file(file), longer) << "the old backup is intact";
    GDir *dir = g_dir_open(folder.path().c_str(), 0, nullptr);
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    // The listing leaves out "." and "..", so a single name proves that no temporary file remains.
    while (const gchar *name = g_dir_read_name(dir))
        names.push_back(name);
    // Closed before the unmount, which an open directory would make fail as busy.
    g_dir_close(dir);
    EXPECT_EQ(names, std::vector<std::string>{"old.reg"});
    // Done while folder is still in scope, since a directory that is a mount point cannot be
    // removed.
    umount(folder.path().c_str());
}

TEST(Write, UnwritableFolder)
{
    private_mounts();
    TempFolder folder("keysweep-ro.XXXXXX");
    // A read-only mount refuses even a privileged user, whom permission bits would not stop, and
    // the test needs such privilege to mount at all.
    ASSERT_EQ(mount("tmpfs", folder.path().c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0) << g_strerror(errno);
    std::string file = folder.path() + "/backup.reg";
    UserFileWrite written = keysweep_backup_write(file.c_str(), "text\n");
    // Fails one step earlier than on the full disk: no file can be created, so nothing is written
    // and none may exist afterwards.
    EXPECT_EQ(written.step, UserFileWrite::CREATE);
    EXPECT_EQ(written.error, EROFS);
    EXPECT_FALSE(g_file_test(file.c_str(), G_FILE_TEST_EXISTS));
    umount(folder.path().c_str());
}
