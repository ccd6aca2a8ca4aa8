// SPDX-License-Identifier: GPL-2.0-or-later
#include "config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>
#include <glib/gstdio.h>

#include "common/glib_owners.h"
#include "common/unique_fd.h"

std::array<char, DEVICE_NAME_SIZE> device_name{};

namespace {

// fgets-sized pieces: 2047 bytes of a line and the terminating zero.
constexpr std::size_t RC_LINE_SIZE = 2048;
// Only this many bytes of a key are kept; longer keys can match nothing.
constexpr std::size_t RC_KEY_MAX = 255;

bool is_key_char(char c)
{
    return g_ascii_isalpha(c) || c == '_';
}

// One line inside the section. Sets `device` when the line's key is
// "device": its first value, or "" when the line opens none.
void read_section_line(const char *line, std::size_t length, std::optional<std::string> &device)
{
    enum { KEY, BETWEEN, VALUE } state = KEY;
    std::string key;
    std::string value;
    std::string first_value;
    int values = 0;
    bool after_backslash = false;  // between values: a "{" right after "\" opens nothing
    bool leading = true;           // blanks right after "{" are skipped
    std::size_t kept = 0;          // value length up to its last significant character

    auto close_value = [&] {
        value.resize(kept);
        if (values == 1)
            first_value = value;
        state = BETWEEN;
        after_backslash = false;
    };

    for (std::size_t i = 0; i < length; ++i) {
        char c = line[i];
        switch (state) {
        case KEY:
            if (c == '\t')
                break;
            if (is_key_char(c)) {
                if (key.size() < RC_KEY_MAX)
                    key += c;
                break;
            }
            // The character ending the key is consumed, whatever it is.
            state = BETWEEN;
            after_backslash = c == '\\';
            break;
        case BETWEEN:
            if (c == '\t')
                break;
            if (c == '{' && !after_backslash) {
                state = VALUE;
                value.clear();
                kept = 0;
                leading = true;
                ++values;
                break;
            }
            after_backslash = c == '\\';
            break;
        case VALUE:
            if (c == '\t')
                break;
            if (leading && g_ascii_isspace(c))
                break;
            leading = false;
            if (c == '\\') {
                // Escaped characters always count; a final backslash adds nothing.
                if (i + 1 < length) {
                    value += line[++i];
                    kept = value.size();
                }
                break;
            }
            if (c == '}') {
                close_value();
                break;
            }
            value += c;
            if (!g_ascii_isspace(c))
                kept = value.size();
            break;
        }
    }
    // A value left open at the end of its line ends there.
    if (state == VALUE)
        close_value();
    if (key == "device")
        device = values > 0 ? first_value : std::string();
}

}  // namespace

void set_device_name(const char *text)
{
    std::size_t length = std::strlen(text);
    if (length >= DEVICE_NAME_SIZE) {
        length = DEVICE_NAME_SIZE - 1;
        const char *end = nullptr;
        // Back off to a character boundary, unless the text is not UTF-8 at all.
        if (g_utf8_validate(text, -1, nullptr)) {
            g_utf8_validate(text, gssize(length), &end);
            length = std::size_t(end - text);
        }
    }
    std::memcpy(device_name.data(), text, length);
    device_name[length] = '\0';
}

void set_default_device()
{
    set_device_name("wlan0");
}

std::optional<std::string> rc_file_path()
{
    const char *home = g_get_home_dir();
    if (!home || !*home)
        return std::nullopt;
    UniqueGChar path(g_strdup_printf("%s/.skyharkrc", home));
    return std::string(path.get());
}

std::optional<std::string> rc_read_device(std::FILE *file)
{
    std::array<char, RC_LINE_SIZE> line;
    std::optional<std::string> device;
    bool in_section = false;
    // A read error ends reading like the end of the file.
    while (std::fgets(line.data(), int(line.size()), file)) {
        std::size_t length = std::strlen(line.data());
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        if (line[0] == '#')
            continue;
        if (!in_section) {
            std::array<char, RC_KEY_MAX + 1> word;
            // Only the first word counts: "general" alone opens the section.
            if (std::sscanf(line.data(), "%255s", word.data()) == 1)
                in_section = std::strcmp(word.data(), "general") == 0;
            continue;
        }
        if (line[0] == '}') {
            in_section = false;
            continue;
        }
        read_section_line(line.data(), length, device);
    }
    return device;
}

std::string rc_format(const char *device)
{
    std::string text = "general {\n\tdevice { ";
    // A line break cannot be held in a value; what follows it would be read
    // as lines of its own, so the name is kept up to it.
    std::size_t length = std::strcspn(device, "\n");
    for (std::size_t i = 0; i < length; ++i) {
        char c = device[i];
        // Blanks at either end would be trimmed by the reader unless escaped.
        bool edge_blank = (i == 0 || i + 1 == length) && g_ascii_isspace(c);
        if (c == '{' || c == '}' || c == '\\' || c == '\t' || edge_blank)
            text += '\\';
        text += c;
    }
    text += " }\n}\n";
    return text;
}

namespace {

// Logs which step of replacing the rc file failed and why; the user sees
// only the program's own message.
bool write_failed(const char *step, const std::string &path, int error)
{
    g_warning("%s for %s: %s", step, path.c_str(), g_strerror(error));
    return false;
}

bool write_all(int fd, const std::string &text)
{
    const char *data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        left -= std::size_t(written);
    }
    return true;
}

}  // namespace

bool rc_write_file(const std::string &path, const std::string &text)
{
    struct stat old;
    bool have_old = lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // A file we may not write is left as it is, as opening it for writing
    // would leave it. A link in its place is replaced, never followed.
    if (have_old && access(path.c_str(), W_OK) != 0)
        return write_failed("access", path, errno);
    std::string temporary = path + ".XXXXXX";
    // Exclusive creation: a link planted at the temporary name is never followed.
    UniqueFd fd(g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0666));
    if (!fd)
        return write_failed("mkstemp", path, errno);
    // Keep the old file's access rights and owner, as rewriting it in place would.
    if (have_old) {
        if (fchmod(fd.get(), old.st_mode & 0777) != 0 || fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
            // Not ours to change: the new file keeps the defaults.
        }
    }
    const char *step = nullptr;
    if (!write_all(fd.get(), text))
        step = "write";
    else if (fsync(fd.get()) != 0)
        step = "fsync";
    else if (fd.close() != 0)
        step = "close";
    else if (rename(temporary.c_str(), path.c_str()) != 0)
        step = "rename";
    if (step) {
        int error = errno;
        fd = UniqueFd();
        g_unlink(temporary.c_str());
        return write_failed(step, path, error);
    }
    return true;
}

// The rc file open for reading, or none when it cannot be opened or is not
// a regular file: a FIFO or a device in its place would block or never end.
UniqueFile open_rc_file(const std::string &path)
{
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status;
    if (!fd || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return UniqueFile();
    UniqueFile file(fdopen(fd.get(), "r"));
    if (file)
        fd.release();
    return file;
}

void load_config()
{
    std::optional<std::string> path = rc_file_path();
    if (!path) {
        set_default_device();
        return;
    }
    UniqueFile file = open_rc_file(*path);
    if (!file) {
        set_default_device();
        save_config();
        return;
    }
    std::optional<std::string> device = rc_read_device(file.get());
    if (device)
        set_device_name(device->c_str());
}

bool save_config()
{
    std::optional<std::string> path = rc_file_path();
    if (!path)
        return false;
    if (!rc_write_file(*path, rc_format(device_name.data()))) {
        std::printf("Error opening .skyharkrc\n");
        std::fflush(stdout);
        return false;
    }
    return true;
}
