// SPDX-License-Identifier: GPL-2.0-or-later
// A UTF-8 text cut short for showing, with an ellipsis where it is cut: a
// widget lays out a text of pages or of thousands of lines slowly, or taller
// than the screen, while what the program keeps stays whole.
#pragma once

#include <glib.h>

#include <string>

// Whether a text shown at p starts a new line there: the line and paragraph
// separators break it as a line feed does.
inline bool text_breaks_line(const gchar *p)
{
    gunichar c = g_utf8_get_char(p);
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

// The valid UTF-8 `text` up to `most_chars` characters and to the break
// that would start line `most_lines + 1`, an ellipsis after a cut.
inline std::string text_cut(const gchar *text, glong most_chars, int most_lines)
{
    glong chars = 0;
    int lines = 1;
    for (const gchar *c = text; *c; c = g_utf8_next_char(c)) {
        bool line_break = text_breaks_line(c);
        if (chars == most_chars || (line_break && lines == most_lines))
            return std::string(text, c) + "\u2026";
        chars++;
        lines += line_break;
    }
    return text;
}
