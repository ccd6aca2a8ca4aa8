// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the signal of a capture header into a strength from 1 (weakest) to
// 100 (strongest), by the signal type the driver reports beside it.
#pragma once

#include <cstdint>

// The capture header's signal types.
enum SignalType : int32_t {
    SIGNAL_TYPE_NONE = 0,        // the card reports no strength
    SIGNAL_TYPE_NORMALISED = 1,  // normalised RSSI, 0 to 1000
    SIGNAL_TYPE_DBM = 2,         // dBm, about -100 (weak) to -20 (strong)
    SIGNAL_TYPE_RAW_RSSI = 3,    // raw RSSI, 0 to 255
};

// s x 2.55 truncated toward zero, in this integer form: 0 for 0, otherwise
// sign(s) x ((|s| x 255 - 1) div 100). Multiples of 20 come out one lower
// than the decimal product (20 gives 50, 40 gives 101, 100 gives 254); plain
// double arithmetic, which rounds 20 * 2.55 to 51.0, differs and is not used.
// Taken in 64 bits: no 32-bit signal overflows.
int64_t scale_signal(int32_t signal);

// Strength 1..100 of a signal as received, by its type:
//   0      a warning line on standard output; strength 1;
//   1      signal / 10;
//   2      2 x (signal + 100): -100 dBm and below give 1, -50 dBm and above 100;
//   3      100 x scale_signal(signal) / 255;
//   other  a warning line with the type; strength 1.
// Divisions truncate toward zero; the value is then clamped to 1..100. The
// warnings are printed for every call, that is for every such frame.
int normalise_signal(int32_t type, int32_t signal);

// 1 for values of 0 or less, 100 above 100, the value itself otherwise.
int clamp_strength(int64_t value);
