// SPDX-License-Identifier: GPL-2.0-or-later
// hdfgen: creates an empty RS-IDE HDF hard-disk image. Prints nothing on
// success; on failure one line on standard error beginning with the name it
// was invoked by, and exit status 1. A partly written file stays as it is.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "command_line.h"
#include "common/unique_fd.h"
#include "image_layout.h"

namespace {

constexpr std::size_t write_buffer_size = 1048576;  // bytes of zeros per write call

const char *program_name = "hdfgen";

[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

void fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}

// Refuses what cannot become a file of the stated size, before anything on
// disk is touched.
void check_geometry(const HdfSettings &settings, uint64_t &data_size)
{
    const struct {
        const char *what;
        long value;
        const char *text;
    } values[] = {
        {"cylinders", settings.cylinders, settings.cylinders_text},
        {"heads", settings.heads, settings.heads_text},
        {"sectors", settings.sectors, settings.sectors_text},
    };
    for (const auto &value : values)
        if (value.value < 0)
            fail("%s: the number of %s must not be negative: '%s'\n", program_name, value.what, value.text);
    if (!data_area_size(settings, data_size))
        fail("%s: a geometry of %ld cylinders, %ld heads and %ld sectors is too large for a file\n",
             program_name, settings.cylinders, settings.heads, settings.sectors);
}

void write_header(int fd, const HdfSettings &settings)
{
    const std::size_t size = header_size(settings.revision);
    std::unique_ptr<uint8_t, decltype(&std::free)> header(static_cast<uint8_t *>(std::calloc(size, 1)), &std::free);
    if (!header)
        fail("%s: out of memory at line %d\n", program_name, 92);
    fill_header(header.get(), settings);
    const ssize_t written = write(fd, header.get(), size);
    if (written < 0 || std::size_t(written) != size)
        fail("%s: could write only %lu header bytes out of %lu to '%s'\n", program_name,
             static_cast<unsigned long>(written < 0 ? 0 : written), static_cast<unsigned long>(size),
             settings.path);
}

void write_zeros(int fd, uint64_t data_size, const char *path)
{
    std::unique_ptr<char, decltype(&std::free)> zeros(static_cast<char *>(std::calloc(write_buffer_size, 1)),
                                                      &std::free);
    if (!zeros)
        fail("%s: out of memory at line %d\n", program_name, 92);
    uint64_t done = 0;
    while (done < data_size) {
        const std::size_t want = data_size - done < write_buffer_size ? std::size_t(data_size - done)
                                                                      : write_buffer_size;
        const ssize_t written = write(fd, zeros.get(), want);
        if (written > 0)
            done += uint64_t(written);
        if (written < 0 || std::size_t(written) != want)
            // This message has always ended without a line break.
            fail("%s: could write only %lu bytes out of %lu to '%s'", program_name,
                 static_cast<unsigned long>(done), static_cast<unsigned long>(data_size), path);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 0 && argv[0])
        program_name = argv[0];

    HdfSettings settings;
    if (!parse_command_line(argc, argv, settings))
        fail("%s: usage: %s [-c] [-s] [-v<version>] <cylinders> <heads> <sectors> <hdf>\n", program_name,
             program_name);

    uint64_t data_size = 0;
    check_geometry(settings, data_size);

    UniqueFd file(creat(settings.path, 0666));
    if (!file)
        fail("%s: error opening '%s': %s\n", program_name, settings.path, std::strerror(errno));

    write_header(file.get(), settings);

    if (settings.extend_without_writing) {
        // The data area reads as zeros without taking disk space.
        const off_t length = off_t(header_size(settings.revision) + data_size);
        if (ftruncate(file.get(), length) != 0)
            fail("%s: error truncating '%s': %s\n", program_name, settings.path, std::strerror(errno));
    } else {
        write_zeros(file.get(), data_size, settings.path);
    }

    // Some file systems (network ones, quotas) report a failed write only here.
    if (file.close() != 0)
        fail("%s: error closing '%s': %s\n", program_name, settings.path, std::strerror(errno));
    return 0;
}
