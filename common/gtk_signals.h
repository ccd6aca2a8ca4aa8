// SPDX-License-Identifier: GPL-2.0-or-later
// Signal and timeout connections whose user data belongs to the connection:
// the data is deleted when the handler is disconnected, the instance is
// finalised or the source is removed, so no handler outlives its state.
#pragma once

#include <glib-object.h>

#include <memory>

template <class Data>
gulong connect_owned(gpointer instance, const char *signal, GCallback handler,
                     std::unique_ptr<Data> data, GConnectFlags flags = GConnectFlags(0))
{
    return g_signal_connect_data(instance, signal, handler, data.release(),
                                 [](gpointer owned, GClosure *) { delete static_cast<Data *>(owned); },
                                 flags);
}

// interval in milliseconds; the source ends when `function` returns FALSE.
template <class Data>
guint timeout_add_owned(guint interval, GSourceFunc function, std::unique_ptr<Data> data)
{
    return g_timeout_add_full(G_PRIORITY_DEFAULT, interval, function, data.release(),
                              [](gpointer owned) { delete static_cast<Data *>(owned); });
}
