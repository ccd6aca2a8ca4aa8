// SPDX-License-Identifier: GPL-2.0-or-later
// Signal and timeout connections whose state belongs to the connection: the
// state is deleted when the handler is disconnected, the instance is
// finalised or the source is removed, so no handler outlives its state.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace signal_detail {
template <class Signature, class Callable>
struct Trampoline;
template <class R, class... Args, class Callable>
struct Trampoline<R(Args...), Callable> {
    static R call(Args... args, gpointer data) { return (*static_cast<Callable *>(data))(args...); }
};
} // namespace signal_detail

// connect<Signature>(instance, "signal", callable): the handler is a callable
// of the signal's C signature without the trailing user data, for example
// connect<void(GtkButton *)>(button, "clicked", [state](GtkButton *) {...}).
// The callable, and what it captured, is destroyed with the connection.
template <class Signature, class Callable>
gulong connect(gpointer instance, const char *signal, Callable callable,
               GConnectFlags flags = GConnectFlags(0))
{
    using Stored = std::decay_t<Callable>;
    using Trampoline = signal_detail::Trampoline<Signature, Stored>;
    return g_signal_connect_data(instance, signal, G_CALLBACK(Trampoline::call),
                                 new Stored(std::move(callable)),
                                 [](gpointer owned, GClosure *) { delete static_cast<Stored *>(owned); },
                                 flags);
}

// interval in milliseconds; the source ends when `function` returns FALSE.
template <class Data>
guint timeout_add_owned(guint interval, GSourceFunc function, std::unique_ptr<Data> data)
{
    return g_timeout_add_full(G_PRIORITY_DEFAULT, interval, function, data.release(),
                              [](gpointer owned) { delete static_cast<Data *>(owned); });
}

// Owner of a main-loop source id: removes the source when it goes, unless
// the source ended itself first (its function returned FALSE), which the
// function reports by calling forget().
class UniqueSourceId {
public:
    UniqueSourceId() = default;
    explicit UniqueSourceId(guint id) : id_(id) {}
    ~UniqueSourceId() { reset(); }
    UniqueSourceId(UniqueSourceId &&other) noexcept : id_(other.forget()) {}
    UniqueSourceId &operator=(UniqueSourceId &&other) noexcept
    {
        if (this != &other) {
            reset();
            id_ = other.forget();
        }
        return *this;
    }
    UniqueSourceId(const UniqueSourceId &) = delete;
    UniqueSourceId &operator=(const UniqueSourceId &) = delete;

    guint get() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    guint forget() { return std::exchange(id_, 0u); }
    void reset(guint id = 0)
    {
        if (id_ != 0)
            g_source_remove(id_);
        id_ = id;
    }

private:
    guint id_ = 0;
};
