// SPDX-License-Identifier: GPL-2.0-or-later
#include "config.h"

#include <cstring>

#include <glib.h>

#include "common/glib_owners.h"
#include "common/unique_fd.h"
#include "common/user_file_reader.h"
#include "common/user_file_writer.h"

std::array<char, DEVICE_NAME_SIZE> device_name{};

namespace {

// fgets-sized pieces: 2047 bytes of a line and the terminating zero.
constexpr std::size_t RC_LINE_SIZE = 2048;
// Only this many bytes of a key are kept; longer keys can match nothing.
constexpr std::size_t RC_KEY_MAX = 255;
constexpr char BYTE_ORDER_MARK[] = "\xef\xbb\xbf";  // UTF-8's
constexpr std::size_t BYTE_ORDER_MARK_LENGTH = sizeof BYTE_ORDER_MARK - 1;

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
    bool first = true;
    // A read error ends reading like the end of the file.
    while (std::fgets(line.data(), int(line.size()), file)) {
        std::size_t length = std::strlen(line.data());
        if (length > 0 && line[length - 1] == '\n')
            line[--length] = '\0';
        // A byte order mark that an editor put before the text is no part
        // of the header word.
        if (first && std::strncmp(line.data(), BYTE_ORDER_MARK, BYTE_ORDER_MARK_LENGTH) == 0) {
            length -= BYTE_ORDER_MARK_LENGTH;
            std::memmove(line.data(), line.data() + BYTE_ORDER_MARK_LENGTH, length + 1);
        }
        first = false;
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

bool rc_write_file(const std::string &path, const std::string &text)
{
    // A new file gets what opening one for writing would give it; an old
    // one keeps its mode, and a link keeps pointing at the file it names.
    return bool(user_file_replace(path, text, 0666));
}

UniqueFile open_rc_file(const std::string &path)
{
    // No size bound: the file is read line by line, never held whole.
    UniqueFd fd = user_file_open(path.c_str());
    if (!fd)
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
        std::printf("%s\n", RC_SAVE_ERROR);
        std::fflush(stdout);
        return false;
    }
    return true;
}
