// SPDX-License-Identifier: GPL-2.0-or-later
#include "config.h"

#include <algorithm>
#include <cerrno>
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
// Bytes; a larger rc file is no one's settings, and a save reads it whole.
constexpr off_t RC_MOST_BYTES = 1024 * 1024;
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

// What one piece of the file is to the reader.
enum class RcPiece {
    SKIPPED,       // a comment, a blank line or a header that opens nothing
    HEADER,        // opens a section
    SECTION_END,   // a "}" in the first column inside a section
    SECTION_LINE,  // a key line inside a section
};

// The reader's state between pieces, so that the reader and the saver,
// which must find the line the reader takes, agree on every file.
struct RcScan {
    bool in_section = false;
    bool first = true;

    // One piece as fgets cuts it, up to its first NUL; its line break is
    // taken off in place. Sets `device` as read_section_line.
    RcPiece take(char *piece, std::optional<std::string> &device)
    {
        std::size_t length = std::strlen(piece);
        if (length > 0 && piece[length - 1] == '\n')
            piece[--length] = '\0';
        const char *line = piece;
        // A byte order mark that an editor put before the text is no part
        // of the header word.
        if (first && std::strncmp(line, BYTE_ORDER_MARK, BYTE_ORDER_MARK_LENGTH) == 0) {
            line += BYTE_ORDER_MARK_LENGTH;
            length -= BYTE_ORDER_MARK_LENGTH;
        }
        first = false;
        if (line[0] == '#')
            return RcPiece::SKIPPED;
        if (!in_section) {
            std::array<char, RC_KEY_MAX + 1> word;
            // Only the first word counts: "general" alone opens the section.
            if (std::sscanf(line, "%255s", word.data()) == 1)
                in_section = std::strcmp(word.data(), "general") == 0;
            return in_section ? RcPiece::HEADER : RcPiece::SKIPPED;
        }
        if (line[0] == '}') {
            in_section = false;
            return RcPiece::SECTION_END;
        }
        read_section_line(line, length, device);
        return RcPiece::SECTION_LINE;
    }
};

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
    RcScan scan;
    // A read error ends reading like the end of the file.
    while (std::fgets(line.data(), int(line.size()), file))
        scan.take(line.data(), device);
    return device;
}

namespace {

// The device line of the file, with its line break.
std::string rc_device_line(const char *device)
{
    std::string text = "\tdevice { ";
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
    text += " }\n";
    return text;
}

}  // namespace

std::string rc_format(const char *device)
{
    return "general {\n" + rc_device_line(device) + "}\n";
}

std::string rc_merge(const std::string &old, const char *device)
{
    constexpr std::size_t NONE = std::string::npos;
    // The pieces as the reader's fgets cuts them: up to a line break or
    // RC_LINE_SIZE - 1 bytes, NUL bytes included.
    RcScan scan;
    std::size_t device_start = NONE, device_end = NONE;  // the device line the reader takes last
    std::size_t section_end = NONE;                       // the last section's closing piece
    bool any_section = false;
    std::string piece;
    for (std::size_t start = 0; start < old.size();) {
        std::size_t end = std::min(old.size(), start + RC_LINE_SIZE - 1);
        const void *line_break = std::memchr(old.data() + start, '\n', end - start);
        if (line_break)
            end = std::size_t(static_cast<const char *>(line_break) - old.data()) + 1;
        piece.assign(old, start, end - start);
        std::optional<std::string> found;
        RcPiece kind = scan.take(piece.data(), found);
        if (kind == RcPiece::HEADER)
            any_section = true;
        else if (kind == RcPiece::SECTION_END)
            section_end = start;
        else if (found) {
            device_start = start;
            device_end = end;
        }
        start = end;
    }
    std::string line = rc_device_line(device);
    std::string text = old;
    if (device_start != NONE) {
        // The line is set whole; a CR before its break stays, as the file
        // has it.
        std::size_t replaced = device_end;
        if (text[replaced - 1] == '\n') {
            --replaced;
            if (replaced > device_start && text[replaced - 1] == '\r')
                --replaced;
        }
        line.pop_back();
        text.replace(device_start, replaced - device_start, line);
        if (replaced == device_end)
            text.insert(device_start + line.size(), "\n");
        return text;
    }
    // No device line: one goes at the end of the section that is read last,
    // or in a section of its own at the file's end.
    if (!text.empty() && text.back() != '\n' && (scan.in_section || section_end == NONE))
        text += '\n';
    if (scan.in_section)
        return text + line;
    if (any_section)
        return text.insert(section_end, line);
    return text + rc_format(device);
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
    // The device line is set in the file's own text, so that what else the
    // user wrote there stays. A file that is there but cannot be read is
    // left as it is, since its content could not be kept.
    std::optional<std::string> old = user_file_read(*path, RC_MOST_BYTES);
    if ((!old && errno != ENOENT) || !rc_write_file(*path, rc_merge(old.value_or(std::string()), device_name.data()))) {
        std::printf("%s\n", RC_SAVE_ERROR);
        std::fflush(stdout);
        return false;
    }
    return true;
}
