// SPDX-License-Identifier: GPL-2.0-or-later
// Signal and timeout connections whose state belongs to the connection: the
// state is deleted when the handler is disconnected, the instance is
// finalised or the source is removed, so no handler outlives its state.
#pragma once

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace signal_detail {
template <class Signature, class Callable>
struct Trampoline;
template <class R, class... Args, class Callable>
struct Trampoline<R(Args...), Callable> {
    static R call(Args... args, gpointer data) { return (*static_cast<Callable *>(data))(args...); }
};

// How a C type is passed to a handler, to compare with a GType: a handler
// whose argument differs in kind reads the wrong register or garbage.
enum class Kind { none, pointer, int8, int32, int64, float32, float64, unusable };

template <class T>
constexpr Kind kind_of()
{
    if constexpr (std::is_void_v<T>)
        return Kind::none;
    else if constexpr (std::is_pointer_v<T>)
        return Kind::pointer;
    else if constexpr (std::is_same_v<T, bool>)
        return Kind::unusable;  // one byte, where C passes gboolean as an int
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return sizeof(T) == 1 ? Kind::int8 : sizeof(T) == 4 ? Kind::int32 : sizeof(T) == 8 ? Kind::int64 : Kind::unusable;
    else if constexpr (std::is_same_v<T, float>)
        return Kind::float32;
    else if constexpr (std::is_same_v<T, double>)
        return Kind::float64;
    else
        return Kind::unusable;
}

inline Kind kind_of(GType type)
{
    switch (G_TYPE_FUNDAMENTAL(type & ~G_SIGNAL_TYPE_STATIC_SCOPE)) {
    case G_TYPE_NONE:
        return Kind::none;
    case G_TYPE_CHAR:
    case G_TYPE_UCHAR:
        return Kind::int8;
    case G_TYPE_BOOLEAN:
    case G_TYPE_INT:
    case G_TYPE_UINT:
    case G_TYPE_ENUM:
    case G_TYPE_FLAGS:
        return Kind::int32;
    case G_TYPE_LONG:
    case G_TYPE_ULONG:
    case G_TYPE_INT64:
    case G_TYPE_UINT64:
        return sizeof(glong) == 8 ? Kind::int64 : Kind::int32;
    case G_TYPE_FLOAT:
        return Kind::float32;
    case G_TYPE_DOUBLE:
        return Kind::float64;
    default:  // objects, interfaces, boxed types, strings, pointers
        return Kind::pointer;
    }
}

inline const char *kind_name(Kind kind)
{
    static const char *const names[] = {"void", "a pointer", "a char", "an int", "a 64-bit integer",
                                        "a float", "a double", "no C type of a signal"};
    return names[static_cast<int>(kind)];
}

// Aborts when the handler's signature is not the signal's: the count of
// arguments after the instance, each argument's kind and the return's.
inline void check_signature(gpointer instance, const char *signal, Kind result, const Kind *params,
                            guint n_params)
{
    const GType type = G_TYPE_FROM_INSTANCE(instance);
    guint id = 0;
    GQuark detail = 0;
    if (!g_signal_parse_name(signal, type, &id, &detail, FALSE))
        g_error("connect: %s has no signal \"%s\"", g_type_name(type), signal);
    GSignalQuery query;
    g_signal_query(id, &query);
    if (query.n_params != n_params)
        g_error("connect: \"%s\" of %s passes %u arguments after the instance, the handler takes %u", signal,
                g_type_name(type), query.n_params, n_params);
    if (kind_of(query.return_type) != result)
        g_error("connect: \"%s\" of %s returns %s (%s), the handler returns %s", signal, g_type_name(type),
                kind_name(kind_of(query.return_type)), g_type_name(query.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE),
                kind_name(result));
    for (guint i = 0; i < n_params; ++i) {
        const GType param = query.param_types[i] & ~G_SIGNAL_TYPE_STATIC_SCOPE;
        if (kind_of(param) != params[i])
            g_error("connect: argument %u of \"%s\" of %s is %s (%s), the handler takes %s", i + 1, signal,
                    g_type_name(type), kind_name(kind_of(param)), g_type_name(param), kind_name(params[i]));
    }
}

template <class Signature>
struct Check;
template <class R, class Instance, class... Args>
struct Check<R(Instance, Args...)> {
    static_assert(std::is_pointer_v<Instance>, "the handler's first argument is the instance");
    static void run(gpointer instance, const char *signal)
    {
        const Kind params[] = {kind_of<Args>()..., Kind::none};
        check_signature(instance, signal, kind_of<R>(), params, sizeof...(Args));
    }
};
} // namespace signal_detail

// connect<Signature>(instance, "signal", callable): the handler is a callable
// of the signal's C signature without the trailing user data, for example
// connect<void(GtkButton *)>(button, "clicked", [state](GtkButton *) {...}).
// The callable, and what it captured, is destroyed with the connection.
// Test builds (SUITE_CHECK_SIGNALS) abort when Signature is not the
// signal's own, so a handler with wrong arguments fails its first test.
template <class Signature, class Callable>
gulong connect(gpointer instance, const char *signal, Callable callable,
               GConnectFlags flags = GConnectFlags(0))
{
#ifdef SUITE_CHECK_SIGNALS
    signal_detail::Check<Signature>::run(instance, signal);
#endif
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
