// SPDX-License-Identifier: GPL-2.0-or-later
// hdfgen: creates an empty RS-IDE HDF hard-disk image. Prints nothing on
// success; on failure one line on standard error beginning with the name it
// was invoked by, and exit status 1, leaving the old file at the path as it
// was and no part of the new image.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "command_line.h"
#include "common/standard_descriptors.h"
#include "image_file.h"
#include "image_layout.h"

namespace {

constexpr std::size_t WRITE_BLOCK_SIZE = 1048576;  // bytes per write call, a multiple of the page size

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

using Buffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

Buffer zeroed_buffer(std::size_t size)
{
    Buffer buffer(static_cast<uint8_t *>(std::calloc(size, 1)), &std::free);
    if (!buffer)
        fail("%s: out of memory at line %d\n", program_name, 92);
    return buffer;
}

[[noreturn]] void fail_header(std::size_t written, const HdfSettings &settings)
{
    fail("%s: could write only %lu header bytes out of %lu to '%s'\n", program_name,
         static_cast<unsigned long>(written), static_cast<unsigned long>(header_size(settings.revision)),
         settings.path);
}

[[noreturn]] void fail_data(uint64_t done, uint64_t data_size, const char *path)
{
    // This message has always ended without a line break. The counts may
    // pass 32 bits, also where a long has 32.
    fail("%s: could write only %llu bytes out of %llu to '%s'", program_name, static_cast<unsigned long long>(done),
         static_cast<unsigned long long>(data_size), path);
}

// The header alone, for an image whose data area is made by lengthening it.
void write_header(int fd, const HdfSettings &settings)
{
    const std::size_t size = header_size(settings.revision);
    Buffer header = zeroed_buffer(size);
    fill_header(header.get(), settings);
    const ssize_t written = write(fd, header.get(), size);
    if (written < 0 || std::size_t(written) != size)
        fail_header(written < 0 ? 0 : std::size_t(written), settings);
}

// The header and the zeros up to the first block boundary in one write, then
// whole blocks: writes that start on page boundaries are the cheap ones.
void write_image(int fd, const HdfSettings &settings, uint64_t data_size)
{
    const std::size_t header = header_size(settings.revision);
    Buffer block = zeroed_buffer(WRITE_BLOCK_SIZE);
    fill_header(block.get(), settings);

    const uint64_t file_size = header + data_size;
    const std::size_t first = file_size < WRITE_BLOCK_SIZE ? std::size_t(file_size) : WRITE_BLOCK_SIZE;
    const ssize_t written = write(fd, block.get(), first);
    if (written < 0 || std::size_t(written) < header)
        fail_header(written < 0 ? 0 : std::size_t(written), settings);
    uint64_t done = uint64_t(written) - header;
    if (std::size_t(written) != first)
        fail_data(done, data_size, settings.path);

    std::memset(block.get(), 0, header);
    while (done < data_size) {
        const std::size_t want = data_size - done < WRITE_BLOCK_SIZE ? std::size_t(data_size - done)
                                                                     : WRITE_BLOCK_SIZE;
        const ssize_t part = write(fd, block.get(), want);
        if (part > 0)
            done += uint64_t(part);
        if (part < 0 || std::size_t(part) != want)
            fail_data(done, data_size, settings.path);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    keep_standard_descriptors_open();
    // Past a file-size limit (ulimit -f) a write or ftruncate fails with
    // EFBIG, which is reported, instead of ending the process unannounced.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc > 0 && argv[0])
        program_name = argv[0];

    HdfSettings settings;
    if (!parse_command_line(argc, argv, settings))
        fail("%s: usage: %s [-c] [-s] [-v<version>] <cylinders> <heads> <sectors> <hdf>\n", program_name,
             program_name);

    uint64_t data_size = 0;
    check_geometry(settings, data_size);

    ImageFile file;
    switch (file.create(settings.path)) {
    case ImageFile::DONE:
        break;
    case ImageFile::NOT_REGULAR:
        fail("%s: error opening '%s': not a regular file\n", program_name, settings.path);
    default:
        fail("%s: error opening '%s': %s\n", program_name, settings.path, std::strerror(errno));
    }

    if (settings.extend_without_writing) {
        write_header(file.fd(), settings);
        // The data area reads as zeros without taking disk space.
        const off_t length = off_t(header_size(settings.revision) + data_size);
        if (ftruncate(file.fd(), length) != 0)
            fail("%s: error truncating '%s': %s\n", program_name, settings.path, std::strerror(errno));
    } else {
        write_image(file.fd(), settings, data_size);
    }

    switch (file.commit()) {
    case ImageFile::DONE:
        return 0;
    case ImageFile::REPLACE:
        fail("%s: error replacing '%s': %s\n", program_name, settings.path, std::strerror(errno));
    case ImageFile::SYNC:
        fail("%s: error syncing '%s': %s\n", program_name, settings.path, std::strerror(errno));
    default:
        // Some file systems (network ones, quotas) report a failed write only here.
        fail("%s: error closing '%s': %s\n", program_name, settings.path, std::strerror(errno));
    }
}
