// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh folder under the temporary folder for a test, removed with all it
// holds by remove() or, failing that, when its owner goes.
#pragma once

#include <glib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TempFolder {
public:
    // `pattern` as for g_dir_make_tmp ("name.XXXXXX"); made() tells whether it worked.
    explicit TempFolder(const char *pattern)
    {
        if (gchar *made = g_dir_make_tmp(pattern, nullptr)) {
            path_ = made;
            g_free(made);
        }
    }
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    bool made() const { return !path_.empty(); }
    const std::string &path() const { return path_; }

    // True when the folder is gone, or was never made.
    bool remove()
    {
        if (path_.empty())
            return true;
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error)
            return false;
        path_.clear();
        return true;
    }

private:
    std::string path_;
};
