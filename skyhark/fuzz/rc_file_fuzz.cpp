// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the rc file reader: the input is the file's contents. Reading must
// stay inside the input whatever it holds, and a device name taken from the
// input's first line must read back unchanged once the writer has formatted
// it, alone or set into the input as a save sets it into an old file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/glib_owners.h"
#include "config.h"

namespace {

std::optional<std::string> read_device(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    UniqueFile file(fmemopen(const_cast<char *>(text.data()), text.size(), "r"));
    if (!file)
        std::abort();
    return rc_read_device(file.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    if (std::optional<std::string> device = read_device(text)) {
        set_device_name(device->c_str());
        if (std::strlen(device_name.data()) >= DEVICE_NAME_SIZE)
            std::abort();
    }

    std::string name = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
    set_device_name(name.c_str());
    std::optional<std::string> back = read_device(rc_format(device_name.data()));
    if (!back || *back != device_name.data())
        std::abort();
    // Saved into the input as the file's old text, it reads back the same.
    back = read_device(rc_merge(text, device_name.data()));
    if (!back || *back != device_name.data())
        std::abort();
    return 0;
}
