// SPDX-License-Identifier: GPL-2.0-or-later
#include "open_results.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "classify.h"
#include "common/glib_owners.h"
#include "locate_process.h"
#include "overflow_folder.h"
#include "search_runner.h"
#include "vfs/thunar-vfs.h"

namespace {

using UniqueVfsPath = Owner<ThunarVfsPath, thunar_vfs_path_unref>;
using UniqueVfsInfo = Owner<ThunarVfsInfo, thunar_vfs_info_unref>;
using UniqueMimeInfo = Owner<ThunarVfsMimeInfo, thunar_vfs_mime_info_unref>;
using UniqueMimeHandler = Owner<ThunarVfsMimeHandler, thunar_vfs_mime_handler_unref>;

gint running = 0;

struct ExportJob {
    std::string query;
    Section section;  // SECTION_NONE: every line
    SectionPatterns patterns;
};

// Links the hits locate prints for the query, then opens the folder.
void run_export(const ExportJob &job)
{
    LocateProcess locate;
    GError *start_error = nullptr;
    if (!locate.start(job.query, &start_error)) {
        UniqueGError error(start_error);
        g_warning("export: starting locate: %s", error->message);
        show_locate_error_later();
        return;
    }
    UniqueFd folder;
    if (overflow_folder_renew(&folder) == OverflowRenewal::FOREIGN)
        return;
    OutputLines lines;
    while (locate.read_lines(&lines)) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (job.section == SECTION_NONE || classify_line(job.patterns, lines[i]) == job.section)
                overflow_folder_link(folder, lines[i]);
        }
    }
    locate.finish();
    // Cut short by the plugin's end: no window opens as it goes.
    if (!locate.ended())
        start_file_manager(overflow_folder_path());
}

gpointer export_worker(gpointer data)
{
    std::unique_ptr<ExportJob> job(static_cast<ExportJob *>(data));
    run_export(*job);
    g_atomic_int_dec_and_test(&running);
    return nullptr;
}

void start_export(std::unique_ptr<ExportJob> job)
{
    g_atomic_int_inc(&running);
    GError *thread_error = nullptr;
    GThread *worker = g_thread_try_new("export", export_worker, job.get(), &thread_error);
    if (!worker) {
        UniqueGError error(thread_error);
        g_warning("starting an export: %s", error->message);
        g_atomic_int_dec_and_test(&running);
        return;
    }
    job.release();
    g_thread_unref(worker);  // detached: it ends on its own
}

// The desktop's own application folders, as they are on disk.
bool in_application_folder(const char *file)
{
    Owner<char, free> real(realpath(file, nullptr));
    if (!real)
        return false;
    std::vector<std::string> folders = {g_get_user_data_dir()};
    for (const gchar *const *folder = g_get_system_data_dirs(); *folder; ++folder)
        folders.emplace_back(*folder);
    for (const std::string &folder : folders) {
        Owner<char, free> applications(realpath((folder + "/applications").c_str(), nullptr));
        if (applications && g_str_has_prefix(real.get(), (std::string(applications.get()) + "/").c_str()))
            return true;
    }
    return false;
}

// A desktop entry runs a command of its own choosing; so only a file named
// as one is run, and only where the desktop keeps its applications or when
// its owner marked it executable, as desktops treat launchers they did not
// install. Whether it is an entry at all its content tells, when it is run.
bool may_run_as_desktop_entry(const char *text, const ThunarVfsInfo *info)
{
    const char *slash = strrchr(text, '/');
    const char *name = slash ? slash + 1 : text;
    if (info->type != THUNAR_VFS_FILE_TYPE_REGULAR || !g_str_has_suffix(name, ".desktop"))
        return false;
    UniqueGChar file(thunar_vfs_path_dup_string(info->path));
    return file && (access(file.get(), X_OK) == 0 || in_application_folder(file.get()));
}

}  // namespace

void activate_row(SearchPlugin *state, const char *text)
{
    if (!text)
        return;
    const gchar *query = state->query_entry ? gtk_entry_get_text(GTK_ENTRY(state->query_entry)) : "";
    if (strcmp(text, MORE_TEXT) == 0)
        start_export(std::make_unique<ExportJob>(ExportJob{query, SECTION_NONE, {}}));
    for (int section = 0; section < SECTION_COUNT; ++section)
        if (strcmp(text, SECTION_TITLES[section]) == 0)
            start_export(std::make_unique<ExportJob>(
                ExportJob{query, static_cast<Section>(section), state->section_patterns}));
    // Header, spacer and "more..." texts name no file and open nothing.
    open_hit(text);
}

void open_hit(const char *text)
{
    UniqueVfsPath path(thunar_vfs_path_new(text, nullptr));
    if (!path)
        return;
    UniqueVfsInfo info(thunar_vfs_info_new_for_path(path.get(), nullptr));
    if (!info)
        return;  // gone
    GdkScreen *screen = gdk_screen_get_default();
    if (may_run_as_desktop_entry(text, info.get())) {
        GError *run_error = nullptr;
        if (thunar_vfs_info_execute(info.get(), screen, nullptr, nullptr, &run_error))
            return;
        UniqueGError error(run_error);
        // A file that is no entry by its content is opened as any other.
        if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
            g_message("running %s: %s", text, error ? error->message : "unknown failure");
            return;
        }
    }
    if (info->type == THUNAR_VFS_FILE_TYPE_DIRECTORY) {
        UniqueGChar folder(thunar_vfs_path_dup_string(path.get()));
        start_file_manager(folder ? folder.get() : text);
        return;
    }
    ThunarVfsMimeDatabase *database = thunar_vfs_mime_database_get_default();
    UniqueMimeInfo mime_info(thunar_vfs_mime_database_get_info_for_file(database, text, nullptr));
    if (!mime_info)
        return;
    UniqueMimeHandler handler(thunar_vfs_mime_database_get_default_application(database, mime_info.get()));
    if (!handler)
        return;  // no default application: nothing opens
    GList files = {path.get(), nullptr, nullptr};
    GError *open_error = nullptr;
    if (!thunar_vfs_mime_handler_exec(handler.get(), screen, &files, &open_error)) {
        UniqueGError error(open_error);
        g_message("opening %s: %s", text, error ? error->message : "unknown failure");
    }
}

void export_section(const std::string &query, Section section, const SectionPatterns &patterns)
{
    run_export(ExportJob{query, section, patterns});
}

void export_all(const std::string &query)
{
    run_export(ExportJob{query, SECTION_NONE, {}});
}

int exports_running(void)
{
    return g_atomic_int_get(&running);
}

bool start_file_manager(const std::string &folder)
{
    // No shell: the folder's name reaches the file manager as it stands.
    const gchar *argv[] = {"thunar", folder.c_str(), nullptr};
    GError *spawn_error = nullptr;
    // Not waited for: the window and the workers go on while it is open.
    if (!g_spawn_async(nullptr, const_cast<gchar **>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       &spawn_error)) {
        UniqueGError error(spawn_error);
        g_warning("starting the file manager on %s: %s", folder.c_str(), error->message);
        return false;
    }
    return true;
}
