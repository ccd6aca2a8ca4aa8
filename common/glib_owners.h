// SPDX-License-Identifier: GPL-2.0-or-later
// Owners for GLib and GObject handles: each frees its handle exactly once,
// with the function GLib pairs with the call that made it.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <cstdio>
#include <memory>
#include <tuple>
#include <type_traits>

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

// The argument types of a function pointer type, for the element deleters.
template <class F>
struct FunctionArguments;
template <class R, class... Args>
struct FunctionArguments<R (*)(Args...)> {
    using type = std::tuple<Args...>;
};
template <class R, class... Args>
struct FunctionArguments<R (*)(Args...) noexcept> {
    using type = std::tuple<Args...>;
};

template <class T, auto Free>
using Owner = std::unique_ptr<T, FreeWith<Free>>;

using UniqueGChar = Owner<gchar, g_free>;
using UniqueGStrv = Owner<gchar *, g_strfreev>;
using UniqueGError = Owner<GError, g_error_free>;
using UniqueGKeyFile = Owner<GKeyFile, g_key_file_free>;
using UniqueGString = Owner<GString, free_gstring>;

using UniqueFile = Owner<FILE, std::fclose>;

// Lists whose elements are freed with FreeElement, then the list itself;
// with no FreeElement only the list is freed (the elements are borrowed).
template <auto FreeElement>
void free_element(gpointer element)
{
    using Element = std::remove_pointer_t<
        std::tuple_element_t<0, typename FunctionArguments<decltype(FreeElement)>::type>>;
    FreeElement(static_cast<Element *>(element));
}
template <auto FreeElement>
void free_gslist(GSList *list)
{
    if constexpr (std::is_null_pointer_v<decltype(FreeElement)>)
        g_slist_free(list);
    else
        g_slist_free_full(list, free_element<FreeElement>);
}
template <auto FreeElement>
void free_glist(GList *list)
{
    if constexpr (std::is_null_pointer_v<decltype(FreeElement)>)
        g_list_free(list);
    else
        g_list_free_full(list, free_element<FreeElement>);
}
template <auto FreeElement = nullptr>
using UniqueGSList = Owner<GSList, free_gslist<FreeElement>>;
template <auto FreeElement = nullptr>
using UniqueGList = Owner<GList, free_glist<FreeElement>>;

template <class T>
using UniqueGObject = Owner<T, g_object_unref>;

// Takes over a reference that the caller already holds (a "transfer full" result).
template <class T>
UniqueGObject<T> adopt_gobject(T *object)
{
    return UniqueGObject<T>(object);
}
