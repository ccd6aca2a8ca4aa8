// SPDX-License-Identifier: GPL-2.0-or-later
// Stands in for the client: records its working folder and argument vector,
// each followed by a NUL byte, in the file $DESKHOP_STANDIN_RECORD. The file
// appears whole (written aside, then renamed), so a test may poll for it.
// With $DESKHOP_STANDIN_LOG set, each start also adds its arguments, one
// line, to that file, so that a test can count the clients started.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *record = getenv("DESKHOP_STANDIN_RECORD");
    if (!record)
        return 2;
    char aside[4096];
    char folder[4096];
    snprintf(aside, sizeof aside, "%s.%ld", record, (long)getpid());
    FILE *out = fopen(aside, "w");
    if (!out || !getcwd(folder, sizeof folder))
        return 2;
    fprintf(out, "%s%c", folder, 0);
    for (int i = 0; i < argc; i++)
        fprintf(out, "%s%c", argv[i], 0);
    if (fclose(out) != 0 || rename(aside, record) != 0)
        return 2;
    const char *log = getenv("DESKHOP_STANDIN_LOG");
    if (log) {
        char line[4096] = "";
        for (int i = 1; i < argc; i++) {
            strncat(line, argv[i], sizeof line - strlen(line) - 2);
            strncat(line, i + 1 < argc ? " " : "", sizeof line - strlen(line) - 2);
        }
        strcat(line, "\n");
        // One write with O_APPEND: the lines of clients started together do not mix.
        int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (fd < 0 || write(fd, line, strlen(line)) != (ssize_t)strlen(line) || close(fd) != 0)
            return 2;
    }
    return 0;
}
