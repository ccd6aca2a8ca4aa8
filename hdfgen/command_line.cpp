// SPDX-License-Identifier: GPL-2.0-or-later
#include "command_line.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

bool parse_command_line(int argc, char **argv, HdfSettings &settings)
{
    optind = 0;  // 0 makes glibc's getopt start over, also after an earlier parse
    int option;
    while ((option = getopt(argc, argv, "csv:")) != -1) {
        switch (option) {
        case 'c':
            settings.compact = true;
            break;
        case 's':
            settings.extend_without_writing = false;
            break;
        case 'v':
            // Any other text keeps the earlier choice.
            if (std::strcmp(optarg, "1.0") == 0)
                settings.revision = 0;
            else if (std::strcmp(optarg, "1.1") == 0)
                settings.revision = 1;
            break;
        default:
            // getopt has complained; go on as if the option were absent.
            break;
        }
    }
    if (argc - optind < 4)
        return false;

    char **positional = argv + optind;
    settings.cylinders_text = positional[0];
    settings.heads_text = positional[1];
    settings.sectors_text = positional[2];
    settings.path = positional[3];
    // Leading blanks and a sign are accepted, reading stops at the first
    // non-digit, no digits give 0, and no range is enforced.
    settings.cylinders = std::strtol(positional[0], nullptr, 10);
    settings.heads = std::strtol(positional[1], nullptr, 10);
    settings.sectors = std::strtol(positional[2], nullptr, 10);
    return true;
}
