// SPDX-License-Identifier: GPL-2.0-or-later
// The file-system layer against the real GIO, shared-mime-info database,
// icon theme and desktop entries of the private test desktop.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "common/glib_owners.h"
#include "panel/xfce_ui.h"
#include "tests/fixture.h"
#include "vfs/thunar-vfs.h"

namespace {

using UniquePath = Owner<ThunarVfsPath, thunar_vfs_path_unref>;
using UniqueInfo = Owner<ThunarVfsInfo, thunar_vfs_info_unref>;
using UniqueMimeInfo = Owner<ThunarVfsMimeInfo, thunar_vfs_mime_info_unref>;
using UniqueHandler = Owner<ThunarVfsMimeHandler, thunar_vfs_mime_handler_unref>;

const std::string &vfs_dir()
{
    static const std::string dir = test_desktop().root + "/vfs";
    return dir;
}

UniqueInfo info_for(const std::string &text)
{
    UniquePath path(thunar_vfs_path_new(text.c_str(), nullptr));
    return UniqueInfo(path ? thunar_vfs_info_new_for_path(path.get(), nullptr) : nullptr);
}

std::string mime_type_of(const std::string &file)
{
    UniqueMimeInfo info(
        thunar_vfs_mime_database_get_info_for_file(thunar_vfs_mime_database_get_default(), file.c_str(), nullptr));
    return info ? thunar_vfs_mime_info_get_name(info.get()) : "";
}

class VfsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string &dir = vfs_dir();
        make_dir(dir + "/folder");
        write_file(dir + "/plain.txt", "some text\n");
        write_file(dir + "/.dotted");
        write_file(dir + "/saved~");
        write_file(dir + "/listed");
        write_file(dir + "/.hidden", "listed\n");
        write_file(dir + "/song.mp3");
        mkfifo((dir + "/pipe").c_str(), 0644);
        // Folders named like files of other kinds, and a backup-named folder.
        for (const char *folder : {"/album.mp3", "/Stuff.desktop", "/Dir~"})
            make_dir(dir + folder);
        // A ".hidden" that is no regular file: a pipe nobody writes, a folder.
        write_file(dir + "/planted/song.mp3");
        mkfifo((dir + "/planted/.hidden").c_str(), 0644);
        make_dir(dir + "/folder/.hidden");
        write_file(dir + "/folder/inner");
        // Longer than a sane list: read as none.
        write_file(dir + "/huge/named");
        write_file(dir + "/huge/.hidden", "named\n" + std::string(2 << 20, 'x'));
        symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str());
        symlink((dir + "/folder").c_str(), (dir + "/folder-link").c_str());
        auto pixbuf = adopt_gobject(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4));
        gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
        // No extension: the type must come from the contents.
        gdk_pixbuf_save(pixbuf.get(), (dir + "/picture").c_str(), "png", nullptr, nullptr);
        gdk_pixbuf_save(pixbuf.get(), (dir + "/photo.png").c_str(), "png", nullptr, nullptr);
        write_file(dir + "/launch.desktop", "[Desktop Entry]\nType=Application\nName=Launch\nExec="
                                                + test_desktop().tools + "/recorder launched\n");
        // Named as entries, and no regular files: a pipe nobody writes, a
        // link to it, a link to a device that never ends.
        mkfifo((dir + "/pipe.desktop").c_str(), 0644);
        symlink((dir + "/pipe.desktop").c_str(), (dir + "/pipe-link.desktop").c_str());
        symlink("/dev/zero", (dir + "/zero.desktop").c_str());
    }
};

TEST_F(VfsTest, PathsAreAbsolutePathsOrUris)
{
    struct Case {
        const char *text;
        bool is_path;
    } cases[] = {
        {"/tmp/x y", true}, {"file:///tmp/x", true}, {"relative/x", false}, {"MUSIC", false},
        {" ", false},       {"more...", false},      {"", false},
    };
    for (const Case &c : cases) {
        UniquePath path(thunar_vfs_path_new(c.text, nullptr));
        EXPECT_EQ(bool(path), c.is_path) << c.text;
    }
    // File names as they stand, or made canonical where they are not.
    struct Name {
        const char *text;
        const char *name;
    } names[] = {
        {"/tmp/a b/'c'", "/tmp/a b/'c'"}, {"/tmp/.x/..y", "/tmp/.x/..y"}, {"/", "/"},
        {"/tmp//a/", "/tmp/a"},           {"/tmp/./a/../b", "/tmp/b"},    {"file:///tmp/x%20y", "/tmp/x y"},
    };
    for (const Name &n : names) {
        UniquePath path(thunar_vfs_path_new(n.text, nullptr));
        UniqueGChar name(thunar_vfs_path_dup_string(path.get()));
        EXPECT_STREQ(name.get(), n.name) << n.text;
    }
}

TEST_F(VfsTest, InfoGivesKindAndHiddenFlag)
{
    struct Case {
        const char *name;
        ThunarVfsFileType type;
        bool hidden;
    } cases[] = {
        {"folder", THUNAR_VFS_FILE_TYPE_DIRECTORY, false},
        {"folder-link", THUNAR_VFS_FILE_TYPE_DIRECTORY, false},
        {"plain.txt", THUNAR_VFS_FILE_TYPE_REGULAR, false},
        {"pipe", THUNAR_VFS_FILE_TYPE_OTHER, false},
        {"dangling", THUNAR_VFS_FILE_TYPE_SYMLINK, false},
        {".dotted", THUNAR_VFS_FILE_TYPE_REGULAR, true},
        {"saved~", THUNAR_VFS_FILE_TYPE_REGULAR, true},
        {"Dir~", THUNAR_VFS_FILE_TYPE_DIRECTORY, false},  // only regular files are backups
        {"listed", THUNAR_VFS_FILE_TYPE_REGULAR, true},
    };
    // First each file is asked itself; a folder asked about often is read
    // once, and then answers for its files: both must agree.
    for (const char *pass : {"files asked one by one", "the folder read once"}) {
        SCOPED_TRACE(pass);
        for (const Case &c : cases) {
            UniqueInfo info = info_for(vfs_dir() + "/" + c.name);
            ASSERT_TRUE(info) << c.name;
            EXPECT_EQ(info->type, c.type) << c.name;
            EXPECT_EQ(bool(info->flags & THUNAR_VFS_FILE_FLAGS_HIDDEN), c.hidden) << c.name;
        }
        EXPECT_FALSE(info_for(vfs_dir() + "/gone"));
        for (int i = 0; i < 10; ++i)
            info_for(vfs_dir() + "/plain.txt");
    }
}

TEST_F(VfsTest, AFolderReadOnceAnswersForEachOfItsEntries)
{
    // Enough files that their folder is read, with names that share
    // beginnings and lengths, and names it does not have.
    const std::string dir = vfs_dir() + "/many";
    constexpr int FILES = 3000;
    make_dir(dir + "/sub");
    for (int i = 0; i < FILES; ++i)
        write_file(dir + "/f" + std::to_string(i) + (i % 3 ? ".txt" : ""));
    symlink((dir + "/f1.txt").c_str(), (dir + "/link").c_str());
    symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str());
    auto expected = [](int i) { return "f" + std::to_string(i) + (i % 3 ? ".txt" : ""); };
    auto check_all = [&dir, &expected](int first, int step) {
        bool right = true;
        for (int n = 0; n < FILES; ++n) {
            int i = (first + n * step) % FILES;
            UniqueInfo info = info_for(dir + "/" + expected(i));
            right = right && info && info->type == THUNAR_VFS_FILE_TYPE_REGULAR && !info->flags;
        }
        for (const char *missing : {"f3000.txt", "f1.tx", "f1.txt2", "F1.txt", "f0.txt", "f1", "gone", "f"})
            right = right && !info_for(dir + "/" + missing);
        return right;
    };
    EXPECT_TRUE(check_all(0, 1));
    EXPECT_EQ(info_for(dir + "/sub")->type, THUNAR_VFS_FILE_TYPE_DIRECTORY);
    EXPECT_EQ(info_for(dir + "/link")->type, THUNAR_VFS_FILE_TYPE_REGULAR);
    EXPECT_EQ(info_for(dir + "/dangling")->type, THUNAR_VFS_FILE_TYPE_SYMLINK);
    // Threads asking at once, in their own orders, while the folder is
    // read by one of them and its entries shared.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int step : {1, 7, 11, 13})  // each reaches every file
        threads.emplace_back([&check_all, &wrong, step] { wrong += !check_all(step * 100, step); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // What was read is trusted for a while only: a file removed and one
    // made since show once it has passed.
    g_remove((dir + "/f1.txt").c_str());
    write_file(dir + "/f1.new");
    g_usleep(700000);
    for (int i = 0; i < 20; ++i)  // enough asks for the folder to be read again
        info_for(dir + "/" + expected(i));
    EXPECT_FALSE(info_for(dir + "/f1.txt"));
    ASSERT_TRUE(info_for(dir + "/f1.new"));
    EXPECT_EQ(info_for(dir + "/f1.new")->type, THUNAR_VFS_FILE_TYPE_REGULAR);
}

// A folder that had not changed for a while when it was read is trusted
// past the half second while it stays so, and read again once an entry is
// made, removed or turned into another kind.
TEST_F(VfsTest, AFolderKeptAfterItsReadShowsEachChangeMadeToIt)
{
    const std::string dir = vfs_dir() + "/settled";
    constexpr int FILES = 40;
    make_dir(dir);
    for (int i = 0; i < FILES; ++i)
        write_file(dir + "/f" + std::to_string(i));
    g_usleep(1200000);  // settled
    auto ask_all = [&dir] {
        for (int i = 0; i < FILES; ++i)
            info_for(dir + "/f" + std::to_string(i));
    };
    ask_all();  // the folder is read
    struct Change {
        const char *what;
        std::function<void()> make;
        std::function<bool()> seen;
    };
    const std::vector<Change> changes = {
        {"a file removed", [&dir] { g_remove((dir + "/f1").c_str()); }, [&dir] { return !info_for(dir + "/f1"); }},
        {"a file made",
         [&dir] { write_file(dir + "/new"); },
         [&dir] {
             UniqueInfo info = info_for(dir + "/new");
             return info && info->type == THUNAR_VFS_FILE_TYPE_REGULAR;
         }},
        {"a file turned into a folder",
         [&dir] {
             g_remove((dir + "/f2").c_str());
             make_dir(dir + "/f2");
         },
         [&dir] {
             UniqueInfo info = info_for(dir + "/f2");
             return info && info->type == THUNAR_VFS_FILE_TYPE_DIRECTORY;
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        g_usleep(700000);  // past the half second
        ask_all();  // trusted again, unchanged
        change.make();
        g_usleep(700000);
        ask_all();
        EXPECT_TRUE(change.seen());
    }
}

TEST_F(VfsTest, MimeTypesComeFromNameAndContents)
{
    EXPECT_EQ(mime_type_of(vfs_dir() + "/song.mp3"), "audio/mpeg");
    EXPECT_EQ(mime_type_of(vfs_dir() + "/picture"), "image/png");
    EXPECT_EQ(mime_type_of(vfs_dir() + "/folder"), "inode/directory");
    EXPECT_EQ(mime_type_of(vfs_dir() + "/gone.png"), "image/png");
    // A folder is a folder whatever its name.
    EXPECT_EQ(mime_type_of(vfs_dir() + "/album.mp3"), "inode/directory");
    EXPECT_EQ(mime_type_of(vfs_dir() + "/Stuff.desktop"), "inode/directory");
    EXPECT_EQ(mime_type_of(vfs_dir() + "/folder-link"), "inode/directory");
    // A pipe is a pipe, whatever its name.
    EXPECT_EQ(mime_type_of(vfs_dir() + "/pipe.desktop"), "inode/fifo");
}

TEST_F(VfsTest, OnlyARegularHiddenFileOfASaneSizeIsAList)
{
    struct Result {
        std::string file;
        std::atomic<bool> done{false};
        bool hidden = false;
    };
    for (const char *file : {"/planted/song.mp3", "/folder/inner", "/huge/named"}) {
        Result result;
        result.file = vfs_dir() + file;
        GThread *asker = g_thread_new("asker", [](gpointer data) -> gpointer {
            auto *asked = static_cast<Result *>(data);
            UniqueInfo info = info_for(asked->file);
            asked->hidden = info && (info->flags & THUNAR_VFS_FILE_FLAGS_HIDDEN);
            asked->done = true;
            return nullptr;
        }, &result);
        bool answered = wait_until([&result] { return result.done.load(); }, 5);
        if (!answered) {
            // Let a reader blocked on the pipe go, so that the test can end.
            int writer = open((vfs_dir() + "/planted/.hidden").c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
        }
        g_thread_join(asker);
        EXPECT_TRUE(answered) << file << ": the question blocked";
        EXPECT_FALSE(result.hidden) << file;
    }
}

TEST_F(VfsTest, IconNamesAreOnesTheThemeCanLoad)
{
    for (const char *file : {"/photo.png", "/song.mp3", "/folder"}) {
        UniqueMimeInfo info(thunar_vfs_mime_database_get_info_for_file(
            thunar_vfs_mime_database_get_default(), (vfs_dir() + file).c_str(), nullptr));
        ASSERT_TRUE(info) << file;
        GtkIconTheme *theme = gtk_icon_theme_get_default();
        const gchar *name = thunar_vfs_mime_info_lookup_icon_name(info.get(), theme);
        ASSERT_TRUE(name) << file;
        auto icon = adopt_gobject(gtk_icon_theme_load_icon(theme, name, 16, GTK_ICON_LOOKUP_USE_BUILTIN, nullptr));
        EXPECT_TRUE(icon) << name;
    }
}

TEST_F(VfsTest, DefaultApplicationRunsOnTheFile)
{
    g_remove(test_desktop().record.c_str());
    const std::string photo = vfs_dir() + "/photo.png";
    auto *database = thunar_vfs_mime_database_get_default();
    UniqueMimeInfo info(thunar_vfs_mime_database_get_info_for_file(database, photo.c_str(), nullptr));
    UniqueHandler handler(thunar_vfs_mime_database_get_default_application(database, info.get()));
    ASSERT_TRUE(handler);
    EXPECT_STREQ(thunar_vfs_mime_handler_get_name(handler.get()), "Recorder");

    UniquePath path(thunar_vfs_path_new(photo.c_str(), nullptr));
    GList paths = {path.get(), nullptr, nullptr};
    ASSERT_TRUE(thunar_vfs_mime_handler_exec(handler.get(), gdk_screen_get_default(), &paths, nullptr));
    EXPECT_TRUE(wait_until([] { return !read_file(test_desktop().record).empty(); }));
    EXPECT_EQ(read_file(test_desktop().record), "viewed\n" + photo + "\n");
}

TEST_F(VfsTest, ExecuteStartsOnlyDesktopEntries)
{
    g_remove(test_desktop().record.c_str());
    UniqueInfo plain = info_for(vfs_dir() + "/plain.txt");
    UniqueGError error;
    GError *raw_error = nullptr;
    EXPECT_FALSE(thunar_vfs_info_execute(plain.get(), gdk_screen_get_default(), nullptr, nullptr, &raw_error));
    error.reset(raw_error);
    EXPECT_TRUE(error);

    UniqueInfo entry = info_for(vfs_dir() + "/launch.desktop");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(thunar_vfs_info_execute(entry.get(), gdk_screen_get_default(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(wait_until([] { return !read_file(test_desktop().record).empty(); }));
    EXPECT_EQ(read_file(test_desktop().record), "launched\n");
}

TEST_F(VfsTest, EntriesThatAreNoRegularFilesAreNeitherReadNorRun)
{
    // A reader that blocks never returns: the alarm ends the test instead.
    alarm(20);
    const gchar *keys[] = {"Name", "Exec", "Icon"};
    for (const char *file : {"/pipe.desktop", "/pipe-link.desktop", "/zero.desktop", "/Stuff.desktop"}) {
        SCOPED_TRACE(file);
        const std::string name = vfs_dir() + file;
        Owner<XfceDesktopEntry, xfce_desktop_entry_free> entry(xfce_desktop_entry_new(name.c_str(), keys, 3));
        EXPECT_FALSE(entry);
        UniqueInfo info = info_for(name);
        ASSERT_TRUE(info);
        GError *raw_error = nullptr;
        EXPECT_FALSE(thunar_vfs_info_execute(info.get(), gdk_screen_get_default(), nullptr, nullptr, &raw_error));
        UniqueGError error(raw_error);
        EXPECT_TRUE(error);
    }
    alarm(0);
}

}  // namespace
