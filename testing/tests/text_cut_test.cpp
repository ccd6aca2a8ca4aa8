// SPDX-License-Identifier: GPL-2.0-or-later
// A text is cut for showing at its character and line limits, whole
// characters only, with an ellipsis exactly where it was cut.
#include <gtest/gtest.h>

#include <string>

#include "common/text_cut.h"

namespace {

TEST(TextCut, CutsAtTheCharacterOrLineLimitWithAnEllipsis)
{
    const struct {
        const char *text;
        glong most_chars;
        int most_lines;
        const char *shown;
    } cases[] = {
        {"", 3, 1, ""},
        {"abc", 3, 1, "abc"},
        {"abcd", 3, 1, "abc\u2026"},
        // Characters, not bytes: three of two and three bytes each.
        {"\u00e9\u00e9\u20ac", 3, 1, "\u00e9\u00e9\u20ac"},
        {"\u00e9\u00e9\u20ac\u00e9", 3, 1, "\u00e9\u00e9\u20ac\u2026"},
        {"one\ntwo", 100, 1, "one\u2026"},
        {"one\rtwo", 100, 1, "one\u2026"},
        {"one\u2028two", 100, 1, "one\u2026"},
        {"one\u2029two", 100, 1, "one\u2026"},
        // A line feed is a character too, and a third line is cut before its break.
        {"a\nb\nc", 100, 2, "a\nb\u2026"},
        {"a\nb", 100, 2, "a\nb"},
        {"a\nb\nc", 3, 5, "a\nb\u2026"},
        // Breaks that start no new line.
        {"a\vb\fc\u0085d", 100, 1, "a\vb\fc\u0085d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_cut(c.text, c.most_chars, c.most_lines), std::string(c.shown));
    }
}

}  // namespace
