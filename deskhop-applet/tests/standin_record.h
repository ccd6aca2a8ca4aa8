// SPDX-License-Identifier: GPL-2.0-or-later
// Reads what the recording stand-in of the client (deskhop_standin.c) wrote:
// its working folder, then its argument vector.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "common/glib_owners.h"

using Strings = std::vector<std::string>;

// Waits up to 20 seconds for the record at path, takes it away and returns
// it; empty when none came.
inline Strings wait_for_standin_record(const std::string &path)
{
    gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    gchar *contents = nullptr;
    gsize length = 0;
    while (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) {
        if (g_get_monotonic_time() > deadline)
            return {};
        g_usleep(10000);
    }
    UniqueGChar owned(contents);
    g_unlink(path.c_str());
    Strings record;
    for (gsize start = 0; start < length;) {
        record.emplace_back(contents + start);
        start += record.back().size() + 1;
    }
    return record;
}
