// SPDX-License-Identifier: GPL-2.0-or-later
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/glib_owners.h"
#include "common/unique_fd.h"
#include "common/user_file_reader.h"
#include "vfs/vfs_private.h"

namespace {

// Files that are not local: only what the callers read.
constexpr char INFO_ATTRIBUTES[] = G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN
    "," G_FILE_ATTRIBUTE_STANDARD_IS_BACKUP;

// Entries are a few KiB; a hit named like one may be anything.
constexpr off_t MOST_ENTRY_BYTES = 1 << 20;

using HiddenNames = std::set<std::string, std::less<>>;

// The caches below trust what they read for half a second or more, so
// their ages come from the coarse clock, which is read from memory, where
// the precise one costs a counter read for each line of a search.
gint64 coarse_now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return gint64(now.tv_sec) * G_USEC_PER_SEC + now.tv_nsec / 1000;
}

// A ".hidden" file lists, one a line, names its folder hides. Each folder's
// list is read once and trusted for 5 seconds, as file managers do. locate
// prints a folder's files together, so each thread first looks at the last
// folder it asked about, without the shared lock.
class HiddenLists {
public:
    bool lists(std::string_view folder, std::string_view name)
    {
        thread_local Recent recent;
        gint64 now = coarse_now();
        if (!recent.names || recent.folder != folder || now - recent.read_at > TRUSTED) {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = lists_.find(folder);
            if (found == lists_.end() || now - found->second.read_at > TRUSTED) {
                if (found != lists_.end())
                    lists_.erase(found);
                forget_old(now);
                found = lists_.emplace(std::string(folder), Recent{{}, now, read(folder)}).first;
            }
            recent = found->second;
            recent.folder = folder;
        }
        return !recent.names->empty() && recent.names->find(name) != recent.names->end();
    }

private:
    static constexpr gint64 TRUSTED = 5 * G_USEC_PER_SEC;  // microseconds
    static constexpr off_t MOST_HIDDEN_BYTES = 1 << 20;

    struct Recent {
        std::string folder;  // for a thread's last folder only
        gint64 read_at;      // coarse monotonic microseconds
        std::shared_ptr<const HiddenNames> names;
    };

    // Only a regular file of a sane size is a list; anything else planted
    // under the name (a pipe that would block the reader, a device, a
    // folder, a huge file) is no list.
    static std::shared_ptr<const HiddenNames> read(std::string_view folder)
    {
        auto names = std::make_shared<HiddenNames>();
        std::string file(folder);
        file += file.back() == '/' ? ".hidden" : "/.hidden";
        std::optional<std::string> contents = user_file_read(file, MOST_HIDDEN_BYTES);
        if (!contents)
            return names;
        for (std::string_view rest(*contents); !rest.empty();) {
            std::string_view::size_type end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            if (!line.empty())
                names->emplace(line);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        return names;
    }

    void forget_old(gint64 now)
    {
        if (now - swept_at_ < TRUSTED)
            return;
        swept_at_ = now;
        for (auto list = lists_.begin(); list != lists_.end();)
            list = now - list->second.read_at > TRUSTED ? lists_.erase(list) : std::next(list);
    }

    std::mutex mutex_;
    std::map<std::string, Recent, std::less<>> lists_;
    gint64 swept_at_ = 0;
};

// Never destroyed: a worker may still ask while the process exits.
HiddenLists &hidden_lists()
{
    static auto *lists = new HiddenLists;
    return *lists;
}

// A folder's entries' kinds (dirent's d_type) by name: the names in one
// block and an open-addressed table over them, so that a look-up touches a
// slot and a name where a node map chases several pointers.
class EntryKinds {
public:
    void add(std::string_view name, unsigned char kind)
    {
        entries_.push_back({uint32_t(names_.size()), hash(name), uint16_t(name.size()), kind});
        names_.append(name);
    }

    // Lays out the table once every entry is in.
    void seal()
    {
        size_t size = 16;
        while (size < 2 * entries_.size())
            size *= 2;
        mask_ = size - 1;
        slots_.assign(size, 0);
        for (size_t i = 0; i < entries_.size(); ++i) {
            size_t slot = entries_[i].hash & mask_;
            while (slots_[slot] != 0)
                slot = (slot + 1) & mask_;
            slots_[slot] = uint32_t(i + 1);
        }
    }

    size_t size() const { return entries_.size(); }

    // The entry's kind; FALSE when the folder has no such name.
    bool find(std::string_view name, unsigned char *kind) const
    {
        const uint32_t wanted = hash(name);
        for (size_t slot = wanted & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
            const Entry &entry = entries_[slots_[slot] - 1];
            if (entry.hash == wanted && entry.length == name.size()
                && memcmp(names_.data() + entry.offset, name.data(), name.size()) == 0) {
                *kind = entry.kind;
                return true;
            }
        }
        return false;
    }

private:
    struct Entry {
        uint32_t offset;  // of the name in `names_`
        uint32_t hash;
        uint16_t length;  // a name has at most 255 bytes
        unsigned char kind;
    };

    static uint32_t hash(std::string_view name) { return uint32_t(std::hash<std::string_view>{}(name)); }

    std::string names_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;  // an index into `entries_` plus one; 0 for a free slot
    size_t mask_ = 0;
};

// What one read of a folder tells of its entries' kinds, for folders asked
// about many times in a short while: locate prints a folder's files
// together, and one read of a folder of thousands costs less than a few
// dozen lstat calls (each system call costs a microsecond or more). A
// folder is read once it was asked about LIST_AFTER times, and its entries
// trusted for TRUSTED: a file made or removed since shows after that, as it
// would have in locate's database anyway. Past that, a folder that had not
// changed for a while before it was read is trusted for as long as it
// stays as it was (the same folder, its change times the same): any entry
// made, removed or renamed in it changes them, and a look at them costs one
// system call where reading the folder again costs one for each few dozen
// entries, at every search.
//
// Many threads ask about the same folder at once. Each first looks at the
// last folder it asked about, without the shared lock; a folder not read
// yet (or being read by another thread) has its files asked themselves,
// the lock taken again only when the count could have reached LIST_AFTER
// or, while another thread reads it, every RECHECK_AFTER files: a lock
// taken for each file would have the threads queue on it.
class FolderEntries {
public:
    enum Answer { ASK_THE_FILE, GONE, KIND };

    Answer kind_of(std::string_view folder, std::string_view name, unsigned char *kind)
    {
        thread_local Recent recent;
        const gint64 now = coarse_now();
        const bool same = recent.folder == folder;
        if (!same || (recent.kinds ? now - recent.read_at > TRUSTED : recent.asks_left <= 0))
            consult(folder, same, now, &recent);
        if (!recent.kinds) {
            --recent.asks_left;
            ++recent.unreported;
            return ASK_THE_FILE;
        }
        if (!recent.kinds->find(name, kind))
            return GONE;
        return *kind == DT_UNKNOWN ? ASK_THE_FILE : KIND;
    }

private:
    static constexpr gint64 TRUSTED = G_USEC_PER_SEC / 2;  // microseconds
    // A folder changed less than this before it was read may change again
    // within the same tick of the file system's clock, unseen in its times.
    static constexpr gint64 SETTLED = G_USEC_PER_SEC;
    // How long a folder that stays as it was is kept after it was last asked
    // about, and the most entries kept so (about 50 bytes each); past that,
    // folders are kept for TRUSTED only.
    static constexpr gint64 KEPT = 30 * G_USEC_PER_SEC;
    static constexpr size_t MOST_KEPT_ENTRIES = 500000;
    static constexpr int LIST_AFTER = 8;
    // Files asked between two looks at a folder that another thread reads,
    // or that is never read.
    static constexpr int RECHECK_AFTER = 16;
    // A folder's own size (bytes, about 30 per entry): past this, its few
    // hits cost less than reading it.
    static constexpr off_t MOST_FOLDER_BYTES = 1 << 20;

    // What tells that a folder is as it was read.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        struct timespec modified = {}, changed = {};
        bool settled = false;  // unchanged for SETTLED before the read

        static Stamp of(const struct stat &status)
        {
            return {status.st_dev, status.st_ino, status.st_mtim, status.st_ctim, false};
        }
        bool same_as(const Stamp &other) const
        {
            return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec
                   && modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec
                   && changed.tv_nsec == other.changed.tv_nsec;
        }
    };
    struct Folder {
        int asked = 0;  // -1: never read
        bool reading = false;
        gint64 read_at = 0;
        std::shared_ptr<const EntryKinds> kinds;
        Stamp stamp;  // of `kinds`
        gint64 seen_at = coarse_now();
    };
    // A thread's last folder: its entries, or none and how many of its
    // files the thread may still ask about before it looks again.
    struct Recent {
        std::string folder;
        gint64 read_at = 0;  // coarse monotonic microseconds
        std::shared_ptr<const EntryKinds> kinds;
        int asks_left = 0;
        int unreported = 0;  // files asked since the shared count was last told
    };

    // Under the shared lock: the folder's entries when they are known, or
    // read now when it has been asked about often enough.
    void consult(std::string_view folder, bool same, gint64 now, Recent *recent)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        forget_old(now);
        auto found = folders_.find(folder);
        if (found == folders_.end())
            found = folders_.emplace(std::string(folder), Folder()).first;
        Folder &known = found->second;
        known.seen_at = now;
        if (known.kinds && (now - known.read_at <= TRUSTED || still_as_read(folder, &known, now))) {
            *recent = {std::string(folder), known.read_at, known.kinds, 0, 0};
            return;
        }
        forget_kinds(&known);
        if (known.reading || known.asked < 0) {
            *recent = {std::string(folder), 0, nullptr, RECHECK_AFTER, 0};
            return;
        }
        known.asked += (same ? recent->unreported : 0) + 1;
        if (known.asked < LIST_AFTER) {
            *recent = {std::string(folder), 0, nullptr, LIST_AFTER - known.asked, 0};
            return;
        }
        known.reading = true;
        lock.unlock();
        Stamp stamp;
        std::shared_ptr<const EntryKinds> kinds = read(folder, &stamp);
        lock.lock();
        Folder &read_one = folders_[std::string(folder)];  // a folder being read is never swept
        read_one.reading = false;
        read_one.kinds = kinds;
        read_one.stamp = stamp;
        read_one.read_at = now;
        if (kinds)
            kept_entries_ += kinds->size();
        else
            read_one.asked = -1;  // unreadable or too large: every file asked itself
        *recent = {std::string(folder), now, kinds, kinds ? 0 : RECHECK_AFTER, 0};
    }

    // Under the shared lock: whether the folder read is as it was then, so
    // that its entries are trusted again from `now`.
    bool still_as_read(std::string_view folder, Folder *known, gint64 now)
    {
        struct stat status;
        if (!known->stamp.settled || kept_entries_ > MOST_KEPT_ENTRIES
            || stat(std::string(folder).c_str(), &status) != 0 || !Stamp::of(status).same_as(known->stamp))
            return false;
        known->read_at = now;
        return true;
    }

    void forget_kinds(Folder *known)
    {
        if (known->kinds)
            kept_entries_ -= known->kinds->size();
        known->kinds.reset();
    }

    static std::shared_ptr<const EntryKinds> read(std::string_view folder, Stamp *stamp)
    {
        UniqueFd fd(open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status;
        if (!fd || fstat(fd.get(), &status) != 0 || status.st_size > MOST_FOLDER_BYTES)
            return nullptr;
        // Taken before the entries: a change while they are read shows as
        // a stamp that differs.
        *stamp = Stamp::of(status);
        const gint64 changed_at = gint64(status.st_ctim.tv_sec) * G_USEC_PER_SEC + status.st_ctim.tv_nsec / 1000;
        stamp->settled = g_get_real_time() - changed_at >= SETTLED;
        Owner<DIR, closedir> dir(fdopendir(fd.get()));
        if (!dir)
            return nullptr;
        fd.release();  // the stream owns it now
        auto kinds = std::make_shared<EntryKinds>();
        errno = 0;
        while (struct dirent *entry = readdir(dir.get()))
            kinds->add(entry->d_name, entry->d_type);
        if (errno != 0)
            return nullptr;
        kinds->seal();
        return kinds;
    }

    void forget_old(gint64 now)
    {
        if (now - swept_at_ < TRUSTED)
            return;
        swept_at_ = now;
        for (auto known = folders_.begin(); known != folders_.end();) {
            Folder &folder = known->second;
            const bool old = !folder.reading && outlived(folder, now);
            if (old)
                forget_kinds(&folder);
            known = old ? folders_.erase(known) : std::next(known);
        }
    }

    // Whether a folder has been kept as long as it may be: read entries that
    // can be checked again (still_as_read) for KEPT after the folder was last
    // asked about, others for TRUSTED.
    bool outlived(const Folder &folder, gint64 now) const
    {
        if (!folder.kinds)
            return now - folder.seen_at > TRUSTED;
        if (folder.stamp.settled && kept_entries_ <= MOST_KEPT_ENTRIES)
            return now - folder.seen_at > KEPT;
        return now - folder.read_at > TRUSTED;
    }

    std::mutex mutex_;
    std::map<std::string, Folder, std::less<>> folders_;
    size_t kept_entries_ = 0;  // in all of `folders_`
    gint64 swept_at_ = 0;
};

// Never destroyed: a worker may still ask while the process exits.
FolderEntries &folder_entries()
{
    static auto *entries = new FolderEntries;
    return *entries;
}

// Dot files, backups (regular files named "name~", as GIO decides for the
// files that are not local) and names their folder's ".hidden" lists.
bool is_hidden(std::string_view name_path, ThunarVfsFileType type)
{
    std::string_view::size_type slash = name_path.rfind('/');
    std::string_view name = name_path.substr(slash + 1);
    if (name.empty())  // the root folder
        return false;
    if (name.front() == '.' || (name.back() == '~' && type == THUNAR_VFS_FILE_TYPE_REGULAR))
        return true;
    return hidden_lists().lists(name_path.substr(0, slash == 0 ? 1 : slash), name);
}

ThunarVfsFileType file_type_of(mode_t mode)
{
    if (S_ISREG(mode))
        return THUNAR_VFS_FILE_TYPE_REGULAR;
    if (S_ISDIR(mode))
        return THUNAR_VFS_FILE_TYPE_DIRECTORY;
    if (S_ISLNK(mode))
        return THUNAR_VFS_FILE_TYPE_SYMLINK;
    return THUNAR_VFS_FILE_TYPE_OTHER;
}

ThunarVfsFileType file_type_of(GFileType type)
{
    switch (type) {
    case G_FILE_TYPE_REGULAR:
        return THUNAR_VFS_FILE_TYPE_REGULAR;
    case G_FILE_TYPE_DIRECTORY:
        return THUNAR_VFS_FILE_TYPE_DIRECTORY;
    case G_FILE_TYPE_SYMBOLIC_LINK:
        return THUNAR_VFS_FILE_TYPE_SYMLINK;
    case G_FILE_TYPE_SPECIAL:
        return THUNAR_VFS_FILE_TYPE_OTHER;
    default:
        return THUNAR_VFS_FILE_TYPE_UNKNOWN;
    }
}

ThunarVfsFileType file_type_of_entry(unsigned char kind)
{
    switch (kind) {
    case DT_REG:
        return THUNAR_VFS_FILE_TYPE_REGULAR;
    case DT_DIR:
        return THUNAR_VFS_FILE_TYPE_DIRECTORY;
    default:
        return THUNAR_VFS_FILE_TYPE_OTHER;
    }
}

bool set_gone(const gchar *name, int saved, GError **error)
{
    // Only callers that want the reason pay for its text.
    if (error)
        g_set_error(error, G_IO_ERROR, g_io_error_from_errno(saved), "%s: %s", name, g_strerror(saved));
    return false;
}

// Links are followed; a link whose target is gone is itself the file.
bool local_file_type(const gchar *name, ThunarVfsFileType *type, GError **error)
{
    std::string_view path(name);
    std::string_view::size_type slash = path.rfind('/');
    if (slash != std::string_view::npos && slash + 1 < path.size()) {
        unsigned char kind = DT_UNKNOWN;
        switch (folder_entries().kind_of(path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1), &kind)) {
        case FolderEntries::GONE:
            return set_gone(name, ENOENT, error);
        case FolderEntries::KIND:
            if (kind != DT_LNK) {
                *type = file_type_of_entry(kind);
                return true;
            }
            break;  // a link: its target's kind, below
        case FolderEntries::ASK_THE_FILE:
            break;
        }
    }
    // One system call for all but links: most lines are plain files, or gone.
    struct stat status;
    if (lstat(name, &status) == 0) {
        struct stat target;
        if (S_ISLNK(status.st_mode) && stat(name, &target) == 0)
            status = target;
        *type = file_type_of(status.st_mode);
        return true;
    }
    return set_gone(name, errno, error);
}

bool remote_file_type(const ThunarVfsPath *path, ThunarVfsFileType *type, bool *hidden, GError **error)
{
    auto file = adopt_gobject(vfs_path_to_file(path));
    auto file_info = adopt_gobject(
        g_file_query_info(file.get(), INFO_ATTRIBUTES, G_FILE_QUERY_INFO_NONE, nullptr, error));
    if (!file_info)
        return false;
    *type = file_type_of(g_file_info_get_file_type(file_info.get()));
    *hidden = g_file_info_get_is_hidden(file_info.get()) || g_file_info_get_is_backup(file_info.get());
    return true;
}

}  // namespace

ThunarVfsInfo *thunar_vfs_info_new_for_path(ThunarVfsPath *path, GError **error)
{
    ThunarVfsFileType type = THUNAR_VFS_FILE_TYPE_UNKNOWN;
    bool hidden = false;
    if (path->local_name) {
        if (!local_file_type(path->local_name, &type, error))
            return nullptr;
        hidden = is_hidden(path->local_name, type);
    } else if (!remote_file_type(path, &type, &hidden, error)) {
        return nullptr;
    }
    auto *info = g_atomic_rc_box_new0(ThunarVfsInfo);
    info->type = type;
    info->flags = hidden ? THUNAR_VFS_FILE_FLAGS_HIDDEN : THUNAR_VFS_FILE_FLAGS_NONE;
    info->path = thunar_vfs_path_ref(path);
    return info;
}

ThunarVfsInfo *thunar_vfs_info_ref(ThunarVfsInfo *info)
{
    return static_cast<ThunarVfsInfo *>(g_atomic_rc_box_acquire(info));
}

void thunar_vfs_info_unref(ThunarVfsInfo *info)
{
    if (info)
        g_atomic_rc_box_release_full(info, [](gpointer data) {
            thunar_vfs_path_unref(static_cast<ThunarVfsInfo *>(data)->path);
        });
}

gboolean thunar_vfs_info_execute(const ThunarVfsInfo *info, GdkScreen *screen, GList *path_list,
                                 const gchar *working_directory G_GNUC_UNUSED, GError **error)
{
    // The entry's own "Path" key sets the folder it runs in.
    UniqueGChar file_name(thunar_vfs_path_dup_string(info->path));
    UniqueGObject<GDesktopAppInfo> app;
    if (file_name && info->type == THUNAR_VFS_FILE_TYPE_REGULAR) {
        std::optional<std::string> contents = user_file_read(file_name.get(), MOST_ENTRY_BYTES);
        UniqueGKeyFile entry(g_key_file_new());
        if (contents
            && g_key_file_load_from_data(entry.get(), contents->data(), contents->size(), G_KEY_FILE_NONE, nullptr))
            app.reset(g_desktop_app_info_new_from_keyfile(entry.get()));
    }
    if (!app) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "\"%s\" is not an application's desktop entry",
                    file_name ? file_name.get() : "");
        return FALSE;
    }
    UniqueGList<g_object_unref> files(vfs_path_list_to_files(path_list));
    auto context = adopt_gobject(vfs_launch_context_new(screen));
    return g_app_info_launch(G_APP_INFO(app.get()), files.get(), context.get(), error);
}
