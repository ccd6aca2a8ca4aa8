// SPDX-License-Identifier: GPL-2.0-or-later
// Owners for GLib and GObject handles: each frees its handle exactly once,
// with the function GLib pairs with the call that made it.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

// Deleter that calls Free; a null handle is never passed on.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T *handle) const noexcept
    {
        if (handle)
            Free(handle);
    }
};

inline void free_gstring(GString *string) { g_string_free(string, TRUE); }

template <class T, auto Free>
using Owner = std::unique_ptr<T, FreeWith<Free>>;

using UniqueGChar = Owner<gchar, g_free>;
using UniqueGStrv = Owner<gchar *, g_strfreev>;
using UniqueGError = Owner<GError, g_error_free>;
using UniqueGKeyFile = Owner<GKeyFile, g_key_file_free>;
using UniqueGString = Owner<GString, free_gstring>;

template <class T>
using UniqueGObject = Owner<T, g_object_unref>;

// Takes over a reference that the caller already holds (a "transfer full" result).
template <class T>
UniqueGObject<T> adopt_gobject(T *object)
{
    return UniqueGObject<T>(object);
}
