// SPDX-License-Identifier: GPL-2.0-or-later
// Layout of an RS-IDE HDF image: header with its IDENTIFY DEVICE block,
// then the zero-filled data area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_line.h"

// Bytes before the data area: 128 for revision 1.0, 534 for revision 1.1.
std::size_t header_size(int revision);

// Fills `header` (header_size(revision) bytes, zeroed by the caller) with the
// signature, revision, flags, data offset and the geometry words, each the
// low 16 bits of its value.
void fill_header(uint8_t *header, const HdfSettings &settings);

// Data area in bytes, (256 or 512) x cylinders x heads x sectors, computed in
// 64 bits. Returns false when the whole file, header included, would not fit
// in a file offset; a negative value is the caller's to reject first.
bool data_area_size(const HdfSettings &settings, uint64_t &size);
