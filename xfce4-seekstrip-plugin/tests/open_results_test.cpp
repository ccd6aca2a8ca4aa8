// SPDX-License-Identifier: GPL-2.0-or-later
// Opening hits and exporting them into the overflow folder, with the real
// plocate, GIO's default applications and a recording file manager on PATH.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/glib_owners.h"
#include "common/locks.h"
#include "open_results.h"
#include "overflow_folder.h"
#include "search_runner.h"
#include "search_window.h"
#include "tests/fixture.h"
#include "vfs/thunar-vfs.h"

namespace {

std::string locate_bin()
{
    return test_desktop().root + "/locate-bin";
}

std::string search_path()
{
    return locate_bin() + ":" + test_desktop().bin;
}

// The links in the overflow folder: name to target.
std::map<std::string, std::string> links()
{
    std::map<std::string, std::string> found;
    GDir *dir = g_dir_open(overflow_folder_path().c_str(), 0, nullptr);
    // A missing folder gives the same empty map as an empty one; a test that cares about the
    // difference must check the folder itself.
    if (!dir)
        return found;
    while (const gchar *name = g_dir_read_name(dir)) {
        UniqueGChar target(g_file_read_link((overflow_folder_path() + "/" + name).c_str(), nullptr));
        // Anything that is not a link gets a marker no expected target equals, so a copied file or
        // a leftover folder makes the comparison fail.
        found[name] = target ? target.get() : "(not a link)";
    }
    g_dir_close(dir);
    return found;
}

std::string base_name(const std::string &path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
    return path.substr(path.rfind('/') + 1);
}

// The first line of each base name, as an export links them.
std::map<std::string, std::string> first_of_each_name(const std::vector<std::string> &lines)
{
    // emplace leaves an existing key alone: for /a/x.png followed by /b/x.png the map holds x.png
    // with /a/x.png. Assigning with [] would keep the last one instead.
    std::map<std::string, std::string> expected;
    for (const std::string &line : lines)
        expected.emplace(base_name(line), line);
    return expected;
}

// SetUp clears the records and makes the window state, and TearDown waits for exports before
// destroying it. What a test leaves in the overflow folder or in PATH is not undone here, so tests
// that change PATH restore it themselves.
class OpenResultsTest : public testing::Test {
protected:
    // The order matters: the database is a snapshot, so each file that locate should list has to
    // exist before it is built, and a file meant to be listed but missing is removed after it.
    static void SetUpTestSuite()
    {
        const std::string home = test_desktop().home;
        const std::string out = test_desktop().outside;
        // Makes snap101.png to snap130.png, 30 names. With the second snap101.png below there are
        // 31 visible pictures but only 30 different names, the numbers the section export test
        // counts on.
        for (int i = 1; i <= 30; ++i)
            write_file(home + "/Pictures/snap" + std::to_string(100 + i) + ".png");
        write_file(home + "/Pictures/Again/snap101.png");  // a base name twice
        write_file(home + "/Music/snap.mp3");
        write_file(home + "/Pictures/.snap-hidden.png");
        for (const char *file : {"/odd one.txt", "/.odd-hidden", "/odd it's a $x \"q\".png", "/odd-gone.mp3",
                                 "/odd.desktop/odd picture.png", "/MUSIC/odd tune.png"})
            write_file(home + file);
        // Exec has no %f, so running the entry records just "launched", while opening it as a file
        // records "read" or "viewed" and its path. That tells the two ways apart.
        const std::string entry = "[Desktop Entry]\nType=Application\nName=Odd\nExec=" + test_desktop().tools
                                  + "/recorder launched\n";
        write_file(home + "/Apps/odd.desktop", entry);
        write_file(home + "/Apps/odd-marked.desktop", entry);
        // The executable bit is the only difference between this file and odd.desktop; one is
        // expected to run and the other only to be read.
        g_chmod((home + "/Apps/odd-marked.desktop").c_str(), 0755);
        // Executable and named like an entry, but a shell script by content. It would record
        // "launched" if it were run, where the test expects "read".
        write_file(home + "/Apps/odd-script.desktop", "#!/bin/sh\n" + test_desktop().tools + "/recorder launched\n");
        g_chmod((home + "/Apps/odd-script.desktop").c_str(), 0755);
        // Opening a pipe for reading blocks until a writer comes, so code that looks into this
        // file to learn its kind would hang.
        mkfifo((home + "/Apps/odd-pipe.desktop").c_str(), 0755);
        make_dir(home + "/Apps/odd folder.desktop");
        // A picture that is an entry by content, in a folder named like one.
        write_file(home + "/Trap/song album.desktop/song holiday.png", entry);
        write_file(home + "/Trap/song album.desktop/marked holiday.png", entry);
        g_chmod((home + "/Trap/song album.desktop/marked holiday.png").c_str(), 0755);
        // Not marked executable: it is expected to run because of the folder it lies in.
        write_file(test_desktop().root + "/data/applications/odd-installed.desktop", entry);
        make_dir(home + "/odd folder");
        write_file(home + "/Music/tune\nsecond.mp3");  // one name with a newline
        write_file(out + "/odd.bin");
        mkfifo((out + "/odd-pipe").c_str(), 0644);
        // Covers the whole root, not just home, so that files in `outside` and the installed entry
        // are found as well. A failure leaves this function at once, with PATH still unchanged.
        ASSERT_TRUE(build_locate_db(test_desktop().root, test_desktop().root + "/locate.db", locate_bin()));
        g_remove((home + "/odd-gone.mp3").c_str());  // listed, but gone
        // Comes last because the helper above needs the caller's PATH to find its programs.
        g_setenv("PATH", search_path().c_str(), TRUE);
    }

    void SetUp() override
    {
        // The scripts append, so lines from an earlier test would otherwise be taken for this
        // one's.
        g_remove(test_desktop().record.c_str());
        g_remove(test_desktop().thunar_record.c_str());
        GdkLock lock;
        state = search_window_new();
    }

    void TearDown() override
    {
        // An export can outlive the test body, so it is waited for before the state is destroyed.
        // The wait stands before the lock because wait_until must run without it.
        EXPECT_TRUE(wait_until([] { return exports_running() == 0; }));
        GdkLock lock;
        search_window_destroy(state);
    }

    // The row's text is handed over directly, so a test need not wait for the search to fill the
    // list. The lock is released on return, and callers can go straight on to wait_until.
    void activate(const std::string &query, const std::string &text)
    {
        GdkLock lock;
        gtk_entry_set_text(GTK_ENTRY(state->query_entry), query.c_str());
        activate_row(state, text.c_str());
    }

    static std::vector<std::string> thunar_started_on() { return read_lines(test_desktop().thunar_record); }

    // Returns at the first line in the record. A test that waits a second time must remove the
    // record in between, or the old lines satisfy it at once.
    static bool wait_for_thunar()
    {
        return wait_until([] { return !thunar_started_on().empty(); }, 10);
    }

    // Lets started programs run; for checks that nothing was started.
    static void settle() { wait_until([] { return false; }, 0.5); }

    SearchPlugin *state = nullptr;
};

TEST_F(OpenResultsTest, ASectionExportLinksEveryHitOfItsSection)
{
    // The expected links come from the same locate and in its order, so the test need not know
    // which of the two snap101.png is printed first.
    const std::vector<std::string> printed = locate_lines(locate_bin(), "snap");
    std::vector<std::string> pictures;
    // Repeats the section's rule as the test expects it: names ending in .png, without hidden
    // ones, so .snap-hidden.png drops out.
    for (const std::string &line : printed)
        if (g_str_has_suffix(line.c_str(), ".png") && base_name(line)[0] != '.')
            pictures.push_back(line);
    ASSERT_EQ(pictures.size(), 31u);
    activate("snap", "PICTURES");
    ASSERT_TRUE(wait_for_thunar());
    // Comparing the whole record also shows that the file manager was started once so far and with
    // nothing but the folder.
    EXPECT_EQ(thunar_started_on(), (std::vector<std::string>{"thunar", overflow_folder_path()}));
    // 31 hits, two of one name: 30 links, all of them, not the 5 the list shows.
    std::map<std::string, std::string> made = links();
    EXPECT_EQ(made.size(), 30u);
    EXPECT_EQ(made, first_of_each_name(pictures));

    // Private: in the user's runtime folder, for the user alone.
    struct stat status;
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
    ASSERT_EQ(lstat(overflow_folder_path().c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(overflow_folder_path(), test_desktop().runtime + "/xfce4-seekstrip");
}

TEST_F(OpenResultsTest, MoreLinksEveryLineLocatePrints)
{
    // What an earlier export left goes first.
    ASSERT_EQ(g_mkdir_with_parents(overflow_folder_path().c_str(), 0700), 0);
    // The leftovers are a link whose target does not exist and a folder within a folder, so the
    // clearing has to remove links themselves and go into subfolders.
    ASSERT_EQ(symlink("/nowhere", (overflow_folder_path() + "/stale").c_str()), 0);
    make_dir(overflow_folder_path() + "/old/inner");
    activate("odd", MORE_TEXT);
    ASSERT_TRUE(wait_for_thunar());
    const std::vector<std::string> printed = locate_lines(locate_bin(), "odd");
    // Hidden files, files of no section, pipes and paths that are gone.
    for (const char *kind : {"/.odd-hidden", "/odd.bin", "/odd-pipe", "/odd-gone.mp3", "/odd it's a $x \"q\".png"})
        EXPECT_NE(std::find_if(printed.begin(), printed.end(),
                               [kind](const std::string &line) { return g_str_has_suffix(line.c_str(), kind); }),
                  printed.end())
            << kind;
    // Equal maps mean that the leftovers are gone too. The name rule matters here as well:
    // odd.desktop is both a folder in home and a file in Apps, and only the one printed first gets
    // a link.
    EXPECT_EQ(links(), first_of_each_name(printed));
    EXPECT_EQ(thunar_started_on(), (std::vector<std::string>{"thunar", overflow_folder_path()}));
}

TEST_F(OpenResultsTest, AFolderPlantedBySomeoneElseIsLeftAlone)
{
    const std::string path = overflow_folder_path();
    const std::string elsewhere = test_desktop().root + "/elsewhere";
    // `plant` returns false when the obstacle could not be made, which the loop reports as a
    // failure before it goes on to the next one.
    struct Planting {
        const char *what;
        std::function<bool()> plant;
    } plantings[] = {
        {"a link to another folder", [&] { make_dir(elsewhere); write_file(elsewhere + "/keep");
                                           return symlink(elsewhere.c_str(), path.c_str()) == 0; }},
        {"a file", [&] { write_file(path, "planted"); return true; }},
        {"another user's folder", [&] { make_dir(path); write_file(path + "/keep");
                                        return geteuid() == 0 && chown(path.c_str(), 65534, 65534) == 0; }},
    };
    for (const Planting &planting : plantings) {
        SCOPED_TRACE(planting.what);
        // remove_all deletes a link itself and not what it points to, so the folder behind the
        // first planting needs its own call.
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(elsewhere);
        if (!planting.plant()) {
            ADD_FAILURE() << "could not plant " << planting.what << " (another user's folder needs root)";
            continue;
        }
        struct stat before;
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        export_all("odd");
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        // Mode, owner and inode together show that the planted object was neither changed nor
        // replaced by a new one of the same name.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_ino, before.st_ino);
        // Nothing inside was removed or added, and no file manager shows it.
        if (S_ISLNK(after.st_mode) || S_ISDIR(after.st_mode)) {
            // For a link the folder it points to is examined, since that is where an export
            // following the link would do its damage.
            const std::string inside = S_ISLNK(after.st_mode) ? elsewhere : path;
            EXPECT_TRUE(g_file_test((inside + "/keep").c_str(), G_FILE_TEST_EXISTS));
            GDir *dir = g_dir_open(inside.c_str(), 0, nullptr);
            int entries = 0;
            while (dir && g_dir_read_name(dir))
                ++entries;
            if (dir)
                g_dir_close(dir);
            // g_dir_read_name leaves out "." and "..", so an untouched folder counts exactly one
            // entry, `keep`.
            EXPECT_EQ(entries, 1);
        } else {
            EXPECT_EQ(read_file(path), "planted");
        }
        overflow_folder_remove();  // teardown leaves it alone too
        EXPECT_EQ(lstat(path.c_str(), &after), 0);
        settle();
        EXPECT_TRUE(thunar_started_on().empty());
    }
    // The path is shared with the other tests, whose exports need it free or owned by the user.
    std::filesystem::remove_all(path);
}

TEST_F(OpenResultsTest, AMissingLocateIsReportedAndTheFolderKept)
{
    export_all("snap");
    ASSERT_TRUE(wait_for_thunar());
    const std::map<std::string, std::string> before = links();
    ASSERT_FALSE(before.empty());
    // From here on, a line in the record can only come from a start after the first export.
    g_remove(test_desktop().thunar_record.c_str());

    {
        // The query's own search still finds locate.
        GdkLock lock;
        gtk_entry_set_text(GTK_ENTRY(state->query_entry), "odd");
    }
    // The search started by the new text must end before PATH changes, or it could miss locate as
    // well and the dialog might not be the export's.
    ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
    const std::string empty_bin = test_desktop().root + "/empty-bin";
    make_dir(empty_bin);
    g_setenv("PATH", empty_bin.c_str(), TRUE);
    std::string message;
    // Looks for the dialog every 10 ms under the GDK lock, while wait_until below runs the main
    // loop.
    guint answer = gdk_threads_add_timeout(10, answer_error_dialog, &message);
    {
        GdkLock lock;
        activate_row(state, MORE_TEXT);
    }
    bool answered = wait_until([&message] { return !message.empty(); });
    // PATH is restored before the first ASSERT, which leaves the test at once and would otherwise
    // leave later tests without locate.
    g_setenv("PATH", search_path().c_str(), TRUE);
    // After an answer the source has removed itself. Without one it must be removed here, because
    // it points to the local `message`.
    if (!answered)
        g_source_remove(answer);
    ASSERT_TRUE(answered);
    EXPECT_EQ(message, "locate clould not be executed!");
    EXPECT_TRUE(wait_until([] { return exports_running() == 0; }));
    EXPECT_EQ(links(), before);
    settle();
    EXPECT_TRUE(thunar_started_on().empty());
}

TEST_F(OpenResultsTest, EachKindOfHitOpensItsOwnWay)
{
    const std::string home = test_desktop().home;
    struct Case {
        std::string text;
        std::string record;  // the viewer's or the entry's record file
        // Holds the full expected record: the first line names the way it was opened ("viewed",
        // "read", "launched" or "thunar"), and a path follows where one was passed on.
        std::vector<std::string> started;  // nothing for no program
    } cases[] = {
        {home + "/odd it's a $x \"q\".png", test_desktop().record, {"viewed", home + "/odd it's a $x \"q\".png"}},
        {home + "/MUSIC/odd tune.png", test_desktop().record, {"viewed", home + "/MUSIC/odd tune.png"}},
        // Run: entries where the desktop keeps its applications, and
        // others that their owner marked executable.
        {test_desktop().root + "/data/applications/odd-installed.desktop", test_desktop().record, {"launched"}},
        {home + "/Apps/odd-marked.desktop", test_desktop().record, {"launched"}},
        // Only opened: an entry nobody marked, a marked file that is no
        // entry, pictures below a folder named like an entry.
        {home + "/Apps/odd.desktop", test_desktop().record, {"read", home + "/Apps/odd.desktop"}},
        {home + "/Apps/odd-script.desktop", test_desktop().record, {"read", home + "/Apps/odd-script.desktop"}},
        {home + "/Trap/song album.desktop/song holiday.png", test_desktop().record,
         {"viewed", home + "/Trap/song album.desktop/song holiday.png"}},
        {home + "/Trap/song album.desktop/marked holiday.png", test_desktop().record,
         {"viewed", home + "/Trap/song album.desktop/marked holiday.png"}},
        {home + "/odd.desktop/odd picture.png", test_desktop().record, {"viewed", home + "/odd.desktop/odd picture.png"}},
        {home + "/Apps/odd folder.desktop", test_desktop().thunar_record, {"thunar", home + "/Apps/odd folder.desktop"}},
        {home + "/Apps/odd-pipe.desktop", test_desktop().record, {}},
        {home + "/odd folder", test_desktop().thunar_record, {"thunar", home + "/odd folder"}},
        {home + "/odd-gone.mp3", test_desktop().record, {}},
        {home + "/Music/snap.mp3", test_desktop().record, {}},  // no default application
        {"MUSIC", test_desktop().thunar_record, {}},
        {SPACER_TEXT, test_desktop().thunar_record, {}},
    };
    {
        // The Music/snap.mp3 case expects no program, which holds only without a default for mp3.
        // The system's applications are visible through XDG_DATA_DIRS, so this is checked first.
        auto *database = thunar_vfs_mime_database_get_default();
        Owner<ThunarVfsMimeInfo, thunar_vfs_mime_info_unref> mp3(
            thunar_vfs_mime_database_get_info_for_file(database, (home + "/Music/snap.mp3").c_str(), nullptr));
        Owner<ThunarVfsMimeHandler, thunar_vfs_mime_handler_unref> handler(
            thunar_vfs_mime_database_get_default_application(database, mp3.get()));
        ASSERT_FALSE(handler) << "the test desktop has a player for mp3";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        g_remove(test_desktop().record.c_str());
        g_remove(test_desktop().thunar_record.c_str());
        {
            // A reader that blocks never returns: the alarm ends the test instead.
            alarm(20);
            GdkLock lock;
            open_hit(c.text.c_str());
            // Cancels the alarm once open_hit is back; left pending, it would end the process
            // during a later wait.
            alarm(0);
        }
        // Nothing can be waited for when nothing should start, so the programs get half a second,
        // and both records are checked whichever one the case names.
        if (c.started.empty()) {
            settle();
            EXPECT_TRUE(read_lines(test_desktop().record).empty());
            EXPECT_TRUE(thunar_started_on().empty());
        } else {
            // Waits for at least the expected number of lines; surplus ones then fail the exact
            // comparison.
            ASSERT_TRUE(wait_until([&c] { return read_lines(c.record).size() >= c.started.size(); }, 10));
            EXPECT_EQ(read_lines(c.record), c.started);
        }
        EXPECT_EQ(exports_running(), 0);
    }
}

TEST_F(OpenResultsTest, OnlyHeadersAndMoreExport)
{
    const std::string home = test_desktop().home;
    // A hit whose path holds a header's word is only opened.
    activate("odd", home + "/MUSIC/odd tune.png");
    EXPECT_EQ(exports_running(), 0);
    // The viewer's record proves that the hit was really opened, not merely that no export began.
    ASSERT_TRUE(wait_until([] { return !read_lines(test_desktop().record).empty(); }));
    activate("odd", SPACER_TEXT);
    EXPECT_EQ(exports_running(), 0);
    settle();
    EXPECT_TRUE(thunar_started_on().empty());

    activate("snap", "MUSIC");
    ASSERT_TRUE(wait_for_thunar());
    // Pictures match "snap" too, so a single link shows that the export kept to the section of its
    // header.
    EXPECT_EQ(links(), (std::map<std::string, std::string>{{"snap.mp3", home + "/Music/snap.mp3"}}));
}

TEST_F(OpenResultsTest, AnExportWithoutHitsStillOpensTheFolder)
{
    // Two ways to have no hits: "snap" matches files but no videos, and the other query matches
    // nothing at all.
    for (const char *row : {"VIDEOS", MORE_TEXT}) {
        SCOPED_TRACE(row);
        g_remove(test_desktop().thunar_record.c_str());
        // Turning one side into a std::string compares the characters; two const char pointers
        // would be compared by address.
        activate(row == std::string(MORE_TEXT) ? "no such name anywhere" : "snap", row);
        ASSERT_TRUE(wait_for_thunar());
        EXPECT_EQ(thunar_started_on(), (std::vector<std::string>{"thunar", overflow_folder_path()}));
        // Links from earlier exports must be gone as well, so an export without hits still has to
        // clear the folder.
        EXPECT_TRUE(links().empty());
    }
}

TEST_F(OpenResultsTest, RemovingNeverFollowsALinkNorEmptiesAnotherUsersFolder)
{
    // What a folder swapped in after the look at the name would be.
    const std::string victim = test_desktop().root + "/victim", swapped = test_desktop().root + "/swapped";
    write_file(victim + "/keep");
    // The function is given the link's own path, and both the link and the folder behind it must
    // survive the refusal.
    ASSERT_EQ(symlink(victim.c_str(), swapped.c_str()), 0);
    EXPECT_FALSE(overflow_folder_remove_at(swapped));
    EXPECT_TRUE(g_file_test((victim + "/keep").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test(swapped.c_str(), G_FILE_TEST_IS_SYMLINK));

    const std::string others = test_desktop().root + "/others";
    write_file(others + "/keep");
    // Only root can give a folder away, so without root the test stops here and the checks below
    // do not run.
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0) << "another user's folder needs root";
    EXPECT_FALSE(overflow_folder_remove_at(others));
    EXPECT_TRUE(g_file_test((others + "/keep").c_str(), G_FILE_TEST_EXISTS));

    // The user's own folder goes, with what it holds.
    const std::string own = test_desktop().root + "/own";
    // The file lies one level down, so removing the folder takes a recursive walk.
    write_file(own + "/inner/file");
    EXPECT_TRUE(overflow_folder_remove_at(own));
    EXPECT_FALSE(g_file_test(own.c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(OpenResultsTest, ANameWithANewlineIsOneHit)
{
    const std::string tune = test_desktop().home + "/Music/tune\nsecond.mp3";
    // Written out by hand because locate_lines splits at newlines and would turn this one name
    // into two lines.
    const std::map<std::string, std::string> one_link = {{"tune\nsecond.mp3", tune}};
    for (const char *row : {"MUSIC", MORE_TEXT}) {
        SCOPED_TRACE(row);
        g_remove(test_desktop().thunar_record.c_str());
        activate("second", row);
        ASSERT_TRUE(wait_for_thunar());
        EXPECT_EQ(links(), one_link);
    }
    {
        GdkLock lock;
        gtk_entry_set_text(GTK_ENTRY(state->query_entry), "second");
    }
    ASSERT_TRUE(wait_until([] { return search_workers_running() == 0; }));
    GdkLock lock;
    EXPECT_EQ(store_texts(state->result_store)[1], tune);
    // A count of 1 shows that the two halves of the name were not taken for separate hits.
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 1);
}

TEST_F(OpenResultsTest, TheFileManagerIsNotWaitedFor)
{
    write_file(test_desktop().thunar_hold);
    g_remove(test_desktop().thunar_started.c_str());
    g_remove(test_desktop().thunar_go.c_str());
    {
        GdkLock lock;
        open_hit((test_desktop().home + "/odd folder").c_str());
    }
    // Back while the file manager is still open.
    bool running = wait_until([] { return g_file_test(test_desktop().thunar_started.c_str(), G_FILE_TEST_EXISTS); });
    bool still_open = thunar_started_on().empty();
    write_file(test_desktop().thunar_go);
    g_remove(test_desktop().thunar_hold.c_str());
    EXPECT_TRUE(running);
    EXPECT_TRUE(still_open);
    EXPECT_TRUE(wait_for_thunar());
}

}  // namespace

TEST_F(OpenResultsTest, AnEndlessLineOfGarbageLosesNoHitAfterIt)
{
    // A locate that prints, between two hits, megabytes with no line end,
    // as a broken one or a wrong database may.
    const std::string home = test_desktop().home;
    const std::string garbage_bin = test_desktop().root + "/garbage-bin";
    // The script answers --help with success and no output. Otherwise it ignores the query and
    // prints a hit, one line of 5,000,000 x characters, and a second hit. It sets PATH itself
    // because the one set below has neither head nor tr.
    write_file(garbage_bin + "/locate", "#!/bin/sh\nPATH=/usr/bin:/bin\n[ \"$1\" = --help ] && exit 0\n"
                                        "printf '%s\\n' '" + home + "/Music/snap.mp3'\n"
                                        "head -c 5000000 /dev/zero | tr '\\0' x\n"
                                        "printf '\\n%s\\n' '" + home + "/Pictures/snap101.png'\n");
    g_chmod((garbage_bin + "/locate").c_str(), 0755);
    g_setenv("PATH", (garbage_bin + ":" + test_desktop().bin).c_str(), TRUE);
    activate("snap", MORE_TEXT);
    // The result is only stored; the checks wait until PATH is back, so that a failure cannot
    // leave the broken locate to other tests.
    bool opened = wait_for_thunar();
    std::map<std::string, std::string> linked = links();
    {
        GdkLock lock;
        // A different text starts a search of its own, so the same output goes through the list's
        // reader as well as the export's.
        gtk_entry_set_text(GTK_ENTRY(state->query_entry), "snap1");
    }
    bool searched = wait_until([] { return search_workers_running() == 0; });
    g_setenv("PATH", search_path().c_str(), TRUE);
    ASSERT_TRUE(opened);
    // Exactly two links: the long line yields none, and the hit after it is still read as a line
    // of its own.
    EXPECT_EQ(linked, (std::map<std::string, std::string>{{"snap.mp3", home + "/Music/snap.mp3"},
                                                          {"snap101.png", home + "/Pictures/snap101.png"}}));
    ASSERT_TRUE(searched);
    GdkLock lock;
    EXPECT_EQ(state->hit_count[SECTION_MUSIC], 1);
    EXPECT_EQ(state->hit_count[SECTION_PICTURES], 1);
    EXPECT_EQ(store_texts(state->result_store)[1], home + "/Music/snap.mp3");
}
