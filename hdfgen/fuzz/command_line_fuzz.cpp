// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the command line: the input, split at NUL bytes, is the argument
// vector; whatever parses is laid out as a header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

#include "command_line.h"
#include "image_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr std::size_t MAX_ARGUMENTS = 32;
    std::vector<std::string> words{"hdfgen"};
    std::string current;
    for (std::size_t i = 0; i < size && words.size() < MAX_ARGUMENTS; ++i) {
        if (data[i] == 0) {
            words.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    if (words.size() < MAX_ARGUMENTS)
        words.push_back(current);

    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    opterr = 0;
    HdfSettings settings;
    if (!parse_command_line(int(argv.size() - 1), argv.data(), settings))
        return 0;
    uint64_t data_size = 0;
    if (!data_area_size(settings, data_size))
        return 0;
    std::vector<uint8_t> header(header_size(settings.revision));
    fill_header(header.data(), settings);
    return 0;
}
