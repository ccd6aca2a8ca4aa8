// SPDX-License-Identifier: GPL-2.0-or-later
// Argument checks in the GLib manner. They name the function as it is
// written: G_STRFUNC in C++ would give the whole signature instead.
#pragma once

#include <glib.h>

// Stops a function whose precondition is false: it logs a critical message through
// g_return_if_fail_warning and returns at once. The two macros differ only in whether they return
// a value. Because # takes the argument unexpanded, the message shows the condition as typed, such
// as sweeper != NULL. Unlike GLib's own checks, they stay in force when G_DISABLE_CHECKS is
// defined.
#define keysweep_return_if_fail(expr)                                  \
    G_STMT_START                                                       \
    {                                                                  \
        if (G_LIKELY(expr)) {                                          \
        } else {                                                       \
            g_return_if_fail_warning(G_LOG_DOMAIN, __func__, #expr);   \
            return;                                                    \
        }                                                              \
    }                                                                  \
    G_STMT_END

// For functions with a result: val is evaluated only when the check fails, and must convert to the
// return type.
#define keysweep_return_val_if_fail(expr, val)                         \
    G_STMT_START                                                       \
    {                                                                  \
        if (G_LIKELY(expr)) {                                          \
        } else {                                                       \
            g_return_if_fail_warning(G_LOG_DOMAIN, __func__, #expr);   \
            return (val);                                              \
        }                                                              \
    }                                                                  \
    G_STMT_END
