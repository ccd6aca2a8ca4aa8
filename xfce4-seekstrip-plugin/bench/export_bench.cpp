// SPDX-License-Identifier: GPL-2.0-or-later
// export_bench QUERY: one "more..." export of QUERY into the overflow folder,
// as the plugin's export worker makes it, for timing against a shell
// pipeline that links the same lines. The file manager it starts at the end
// is whatever `thunar` is on PATH.
#include <stdio.h>

#include "open_results.h"
#include "vfs/thunar-vfs.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: export_bench QUERY\n");
        return 2;
    }
    thunar_vfs_init();
    export_all(argv[1]);
    thunar_vfs_shutdown();
    return 0;
}
