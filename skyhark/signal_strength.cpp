// SPDX-License-Identifier: GPL-2.0-or-later
#include "signal_strength.h"

#include <cstdio>

int64_t scale_signal(int32_t signal)
{
    if (signal == 0)
        return 0;
    int64_t magnitude = signal < 0 ? -int64_t(signal) : int64_t(signal);
    int64_t scaled = (magnitude * 255 - 1) / 100;
    return signal < 0 ? -scaled : scaled;
}

int clamp_strength(int64_t value)
{
    if (value <= 0)
        return 1;
    if (value > 100)
        return 100;
    return int(value);
}

int normalise_signal(int32_t type, int32_t signal)
{
    // 64 bits throughout: 2 x (signal + 100) and 100 x scale_signal(signal)
    // leave the 32-bit range for large signals.
    int64_t value;
    switch (type) {
    case SIGNAL_TYPE_NONE:
        std::fputs("Warning: Your wireless ethernet card does not report signal strengths!\n", stdout);
        value = 1;
        break;
    case SIGNAL_TYPE_NORMALISED:
        value = int64_t(signal) / 10;
        break;
    case SIGNAL_TYPE_DBM:
        value = 2 * (int64_t(signal) + 100);
        break;
    case SIGNAL_TYPE_RAW_RSSI:
        value = 100 * scale_signal(signal) / 255;
        break;
    default:
        // The unit is unknown, so nothing can be read from the signal.
        std::printf("Warning: unrecognized signal type value: %d\n", int(type));
        value = 1;
        break;
    }
    return clamp_strength(value);
}
