// SPDX-License-Identifier: GPL-2.0-or-later
// Lower-case hexadecimal digits, for the texts made from address and frame bytes.
#pragma once

constexpr char HEX_DIGITS[] = "0123456789abcdef";
