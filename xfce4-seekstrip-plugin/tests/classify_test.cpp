// SPDX-License-Identifier: GPL-2.0-or-later
// Sorting paths into sections, against real files in the test desktop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "classify.h"
#include "common/glib_owners.h"
#include "tests/fixture.h"

namespace {

class ClassifyTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string home = test_desktop().home;
        const std::string out = test_desktop().outside;
        for (const char *file : {
                 "/Music/song.mp3", "/Music/LOUD.MP3", "/Music/tune.mp+", "/Music/clip.ief", "/Music/old.midi",
                 "/Music/old.mid", "/Music/take.fla", "/Videos/film.MKV", "/Pictures/scan.raw", "/Pictures/logo.svg",
                 "/Apps/editor.desktop", "/Apps/index.desktop.bak", "/Docs/readme", "/Docs/v1.0/notes",
                 "/Music/.secret.mp3", "/Docs/draft.txt~", "/a b 'c' $d;e.ogg",
             })
            write_file(home + file);
        make_dir(home + "/Music/album.mp3");
        make_dir(home + "/Docs/Dir~");
        make_dir(home + "/.cache");
        mkfifo((home + "/Docs/pipe").c_str(), 0644);
        write_file(home + "/\xff\xfe" "BAD.MP3");
        for (const char *file : {"/readme", "/song.wav", "/apps/viewer.desktop", "/v2.mp3/readme"})
            write_file(out + file);
        make_dir(out + "/tools");
        make_dir(out + "/mediafiles");
        write_file(out + "/mediafiles/notes");
    }

    void SetUp() override { state = search_plugin_new(nullptr, nullptr); }
    void TearDown() override { search_plugin_free(state); }

    // The record's patterns, and the rules a search makes of them: both
    // must give the same answer.
    Section classify(const std::string &text)
    {
        std::string line = text, again = text;
        Section section = classify_hit(state, line.data());
        EXPECT_EQ(classify_line(SectionRules(state->section_patterns), again.data()), section) << text;
        return section;
    }

    Section regular(const std::string &path)
    {
        Section section = classify_regular_file(state->section_patterns, path.c_str());
        EXPECT_EQ(SectionRules(state->section_patterns).regular_file(path.c_str()), section) << path;
        return section;
    }

    SearchPlugin *state = nullptr;
};

TEST_F(ClassifyTest, PathsFallIntoTheirSections)
{
    const std::string home = test_desktop().home;
    const std::string out = test_desktop().outside;
    struct Case {
        std::string path;
        Section section;
    } cases[] = {
        {home + "/Music/song.mp3", SECTION_MUSIC},
        {home + "/Music/LOUD.MP3", SECTION_MUSIC},  // lower-cased before matching
        {home + "/Music/tune.mp+", SECTION_MUSIC},
        {home + "/Music/clip.ief", SECTION_MUSIC},
        {home + "/Music/old.midi", SECTION_MUSIC},
        {home + "/Music/old.mid", SECTION_FILES},  // ".mid" is not listed; home makes it a file
        {home + "/Music/take.fla", SECTION_MUSIC},
        {home + "/Videos/film.MKV", SECTION_VIDEOS},
        {home + "/Pictures/scan.raw", SECTION_PICTURES},
        {home + "/Pictures/logo.svg", SECTION_PICTURES},
        {home + "/Apps/editor.desktop", SECTION_APPLICATIONS},
        {home + "/Apps/index.desktop.bak", SECTION_FILES},
        {home + "/Docs/readme", SECTION_FILES},
        {home + "/Docs/v1.0/notes", SECTION_FILES},  // the dot in a folder name matches nothing
        {home + "/a b 'c' $d;e.ogg", SECTION_MUSIC},
        {home + "/\xff\xfe" "BAD.MP3", SECTION_MUSIC},  // not UTF-8: lower-cased as ASCII
        {home + "/Music/album.mp3", SECTION_FOLDERS},
        {home + "/Apps", SECTION_FOLDERS},
        {out + "/tools", SECTION_FOLDERS},  // folders from anywhere
        {out + "/song.wav", SECTION_MUSIC},
        {out + "/apps/viewer.desktop", SECTION_APPLICATIONS},
        {out + "/readme", SECTION_NONE},  // no extension and outside home, /mnt and /media
        {out + "/v2.mp3/readme", SECTION_NONE},
        {home + "/Music/.secret.mp3", SECTION_NONE},  // hidden
        {home + "/Docs/draft.txt~", SECTION_NONE},    // a backup is hidden too
        {home + "/Docs/Dir~", SECTION_FOLDERS},       // but only a regular file is a backup
        {home + "/.cache", SECTION_NONE},
        {home + "/Docs/pipe", SECTION_NONE},
        {home + "/Music/gone.mp3", SECTION_NONE},
        {"Music/song.mp3", SECTION_NONE},
        {"MUSIC", SECTION_NONE},
        {"", SECTION_NONE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(classify(c.path), c.section) << c.path;
        EXPECT_EQ(classify(c.path + "\n"), c.section) << c.path << " with its newline";
    }
    EXPECT_EQ(classify_hit(state, nullptr), SECTION_NONE);
}

TEST_F(ClassifyTest, TheNewlineIsRemovedInPlace)
{
    std::string line = test_desktop().home + "/Music/song.mp3\n";
    classify_hit(state, line.data());
    EXPECT_STREQ(line.c_str(), (test_desktop().home + "/Music/song.mp3").c_str());
    char only_newline[] = "\n";
    strip_newline(only_newline);
    EXPECT_STREQ(only_newline, "");
    char empty[] = "";
    strip_newline(empty);
    EXPECT_STREQ(empty, "");
}

TEST_F(ClassifyTest, PlacesArePrefixesOfThePathAsItStands)
{
    ASSERT_EQ(state->section_patterns[SECTION_FILES],
              (std::vector<std::string>{test_desktop().home, "/mnt", "/media"}));
    // The home folder has capitals: the path is not lower-cased for places.
    UniqueGChar lowered(g_utf8_strdown(test_desktop().home.c_str(), -1));
    EXPECT_NE(test_desktop().home, lowered.get());
    EXPECT_EQ(regular(test_desktop().home + "/x"), SECTION_FILES);
    EXPECT_EQ(regular("/mnt/disk/x"), SECTION_FILES);
    // "/mnt" and "/media" are matched in lower case, the home folder as it stands.
    EXPECT_EQ(regular("/MNT/disk/x"), SECTION_FILES);
    EXPECT_EQ(regular(std::string(lowered.get()) + "/x"), SECTION_NONE);
    EXPECT_EQ(regular("/mediafiles/x"), SECTION_FILES);  // a plain byte prefix
    EXPECT_EQ(regular("/media/disk/x.desktop"), SECTION_APPLICATIONS);
    EXPECT_EQ(regular("/media/disk/x.mp3"), SECTION_MUSIC);
    EXPECT_EQ(regular("/usr/x"), SECTION_NONE);

    // The same on disk, with the place moved into the test tree.
    state->section_patterns[SECTION_FILES] = {test_desktop().outside + "/media"};
    EXPECT_EQ(classify(test_desktop().outside + "/mediafiles/notes"), SECTION_FILES);
    EXPECT_EQ(classify(test_desktop().outside + "/readme"), SECTION_NONE);
}

TEST_F(ClassifyTest, LowerCasingKnowsCharactersBeyondAscii)
{
    // The Kelvin sign (U+212A) is a capital whose lower case is the ASCII
    // "k": only a UTF-8 aware lower-casing finds the ".mka" here.
    struct Case {
        const char *path;
        Section section;
    } cases[] = {
        {"/srv/film.M\xe2\x84\xaa" "A", SECTION_MUSIC},
        {"/srv/film.MKV\xe2\x84\xaa", SECTION_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(regular(c.path), c.section) << c.path;
    EXPECT_EQ(lower_case("/A/\xc3\x89\xe2\x84\xaa"), "/a/\xc3\xa9k");
}

TEST_F(ClassifyTest, AnyBytesAreSafe)
{
    // Truncated and stray UTF-8 sequences at the end, where a UTF-8 walk
    // that trusted the lead byte would read past the line.
    const std::string home = test_desktop().home;
    for (const char *tail : {".MP3\xe2", ".mp3\xc3", ".M\x80P3", ".\xff"}) {
        std::string path = home + "/Music/x" + tail;
        EXPECT_EQ(regular(path), SECTION_FILES) << path;
    }
    EXPECT_EQ(regular(home + "/x\xf0\x9f.MP3"), SECTION_MUSIC);
}

TEST_F(ClassifyTest, RulesMadeOnceAnswerAsThePatternsInTheirOrder)
{
    // Patterns no section has by default: an extension in two sections
    // (the first wins), one in a section after Files (a place comes
    // first), one with a capital (never matched, as the path is lowered),
    // one longer than a name's extension, and an empty one.
    state->section_patterns[SECTION_MUSIC].push_back(".both");
    state->section_patterns[SECTION_PICTURES].push_back(".both");
    state->section_patterns[SECTION_FOLDERS] = {".late", ".Caps", ".muchlongerextension", ""};
    struct Case {
        const char *path;
        Section section;
    } cases[] = {
        {"/srv/x.both", SECTION_MUSIC},
        {"/srv/X.BOTH", SECTION_MUSIC},
        {"/srv/x.late", SECTION_FOLDERS},
        {"/mnt/x.late", SECTION_FILES},
        {"/mnt/x.mp3", SECTION_MUSIC},
        {"/srv/x.caps", SECTION_NONE},
        {"/srv/x.Caps", SECTION_NONE},
        {"/srv/x.muchlongerextension", SECTION_FOLDERS},
        {"/srv/x.muchlongerextensions", SECTION_NONE},
        {"/srv/x.", SECTION_NONE},
        {"/srv/x", SECTION_NONE},
        {"/srv/\xc3\xa9t\xc3\xa9.BOTH", SECTION_MUSIC},  // UTF-8: lowered the UTF-8 way
        {"/srv/\xc3\xa9t\xc3\xa9.late", SECTION_FOLDERS},
        {"/MNT/\xc3\xa9t\xc3\xa9.late", SECTION_FILES},
        {"/srv/\xff.LATE", SECTION_FOLDERS},  // not UTF-8: lowered as ASCII
    };
    for (const Case &c : cases)
        EXPECT_EQ(regular(c.path), c.section) << c.path;
}

}  // namespace
