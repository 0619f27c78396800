// Settings profiles over a real program ini in a fresh folder: which section
// a load reads, what a save leaves in the file, presets, and the questions.
#include "filters/core/framework/FilterProfileStore.h"

#include "FilterTestSupport.h"
#include "support/ScriptedDialogs.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/IniFile.h"

#include <gtest/gtest.h>

using filtertest::IniLayout;
using filtertest::TSettingsFolder;

namespace {

// A filter with one setting, "Level" (default 3), read from the section a
// load names; the store without a drop-down.
struct TLevelFilter {
    // Both handlers capture this, so an instance has to stay where it was built, neither copied
    // nor moved. The ini name is also fetched here, once, which is why the tests set up their
    // TSettingsFolder before they declare a filter.
    TLevelFilter()
    {
        Store.FileName = CfgIniFileName();
        Store.Section = QStringLiteral("ClickFilter");
        // The fallback 3 is what a missing or non-numeric Level turns into. LoadedFrom records the
        // section because equal levels alone would not show which one was read.
        Store.OnLoad = [this](QObject *, TCustomIniFile &Ini, const QString &Section) {
            Level = Ini.ReadInteger(Section, QStringLiteral("Level"), 3);
            LoadedFrom = Section;
        };
        // Only Level is written here, so a User or Preset entry found in the file after a save was
        // put there by the store itself.
        Store.OnSave = [this](QObject *, TCustomIniFile &Ini, const QString &Section) {
            Ini.WriteInteger(Section, QStringLiteral("Level"), Level);
        };
        // The preset's 7 is set as text and reaches Level through the same OnLoad as values from
        // the file, under the section name ClickFilter.Vinyl, though the ini holds no such
        // section.
        const int vinyl = Store.AddPreset(QStringLiteral("Vinyl"));
        Store.SetPresetValue(vinyl, QStringLiteral("Level"), QStringLiteral("7"));
    }
    TFilterProfileStore Store;
    // Starts at 0 rather than the default 3, so a load that never reached OnLoad would show up.
    int Level = 0;
    QString LoadedFrom;
};

TEST(FilterProfileStore, NamesAreNormalised)
{
    // Blanks and marks are stripped from both ends even when they alternate, so " # # " ends up
    // empty, while a mark between other characters stays, as in "A#B".
    struct Case {
        const char *in, *out;
    } cases[] = {{"  Vinyl 2 ", "Vinyl 2"}, {"# Vinyl #", "Vinyl"}, {"##Tape##", "Tape"}, {" # # ", ""}, {"A#B", "A#B"}};
    for (const Case &c : cases)
        EXPECT_EQ(TFilterProfileStore::NormalizeProfileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(FilterProfileStore, WhichSectionALoadReads)
{
    struct Case {
        const char *name;
        const char *ini;
        const char *loaded; // the section OnLoad was given
        int level;
        const char *profile;
    } cases[] = {
        {"fresh ini", "", "ClickFilter", 3, ""},
        {"settings in S", "[ClickFilter]\nLevel=5\n", "ClickFilter", 5, ""},
        {"S names a user profile", "[ClickFilter]\nUser=Vinyl 2\n[ClickFilter.Vinyl 2]\nLevel=9\n",
         "ClickFilter.Vinyl 2", 9, "Vinyl 2"},
        {"profile name in other case", "[clickfilter]\nUser=vinyl 2\n[CLICKFILTER.Vinyl 2]\nLevel=9\n",
         "ClickFilter.vinyl 2", 9, "vinyl 2"},
        {"S names a missing profile", "[ClickFilter]\nUser=Gone\nLevel=4\n", "ClickFilter", 4, ""},
        {"S names a preset", "[ClickFilter]\nPreset=Vinyl\n", "ClickFilter.Vinyl", 7, "Vinyl"},
        {"S names an unknown preset", "[ClickFilter]\nPreset=Nope\nLevel=6\n", "ClickFilter", 6, ""},
        {"name of marks only", "[ClickFilter]\nUser=##\nLevel=2\n", "ClickFilter", 2, ""},
        {"non-numeric value", "[ClickFilter]\nLevel=lots\n", "ClickFilter", 3, ""},
        {"duplicate key, first wins", "[ClickFilter]\nLevel=1\nLevel=8\n", "ClickFilter", 1, ""},
        {"duplicate section, first wins", "[ClickFilter]\nLevel=1\n[ClickFilter]\nLevel=8\n", "ClickFilter", 1, ""},
        {"lines that are no settings", "garbage\n\x01\x02\xff\n[ClickFilter\nLevel=5\n[ClickFilter]\nLevel=4\n",
         "ClickFilter", 4, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(c.ini));
        TLevelFilter f;
        // With an empty name, the User or Preset entry in [ClickFilter] decides what is loaded. If
        // that entry leads nowhere, the section's own values are read and the profile name ends up
        // empty.
        f.Store.LoadProfile(QString(), true);
        EXPECT_EQ(f.LoadedFrom, QString::fromUtf8(c.loaded));
        EXPECT_EQ(f.Level, c.level);
        EXPECT_EQ(f.Store.UserProfile(), QString::fromUtf8(c.profile));
        EXPECT_FALSE(f.Store.Loading());
    }
}

TEST(FilterProfileStore, UserProfilesAreSectionsBelowS)
{
    TSettingsFolder settings;
    // Sections that must not add a name: ClickFilterX.Y has no dot right after the filter's name,
    // "ClickFilter." has nothing after it, and GapFilter.Tape belongs to another filter. Old and
    // old differ only in case and count once, in the spelling that comes first.
    ASSERT_TRUE(settings.WriteIni("[ClickFilter]\nLevel=1\n[ClickFilterX.Y]\nLevel=1\n[clickfilter.Old]\nLevel=1\n"
                                  "[ClickFilter.Vinyl 2]\nLevel=2\n[ClickFilter.]\nLevel=1\n[ClickFilter.old]\nLevel=4\n"
                                  "[GapFilter.Tape]\nLevel=1\n"));
    TLevelFilter f;
    // The entry already in the list must survive, since ListProfiles appends and leaves clearing
    // to its caller.
    QStringList names{QStringLiteral("first")};
    f.Store.ListProfiles(names, false);
    EXPECT_EQ(names, (QStringList{"first", "Old", "Vinyl 2"}));
    names.clear();
    f.Store.ListProfiles(names, true);
    EXPECT_EQ(names, (QStringList{"# Vinyl #", "Old", "Vinyl 2"}));
}

TEST(FilterProfileStore, WhatASaveLeavesAndTheNextStartLoads)
{
    struct Case {
        const char *name;
        const char *ini;
        void (*act)(TLevelFilter &);
        // A dot sorts before a closing bracket, so [ClickFilter.Vinyl 2] is listed ahead of
        // [ClickFilter].
        QStringList layout; // sorted
        int nextLevel;
        const char *nextProfile;
    } cases[] = {
        {"under a new profile", "[ClickFilter]\nLevel=5\nPreset=Vinyl\n",
         [](TLevelFilter &f) {
             f.Level = 11;
             ASSERT_TRUE(f.Store.SaveProfile(QStringLiteral("Vinyl 2"), false, false, true));
             EXPECT_EQ(f.Store.UserProfile(), QStringLiteral("Vinyl 2"));
             // The filter's own section then holds just the profile's name: its former Level=5 and
             // Preset=Vinyl are gone, and 11 is stored in the profile's section only.
             f.Store.SaveCurrent();
         },
         {"[ClickFilter.Vinyl 2] Level=11", "[ClickFilter] User=Vinyl 2"}, 11, "Vinyl 2"},
        {"with a preset chosen", "[ClickFilter]\nLevel=5\nUser=Old\n[ClickFilter.Old]\nLevel=2\n",
         [](TLevelFilter &f) {
             // The name is passed with its marks, just as ListProfiles returns presets. Saving
             // then replaces User=Old by Preset=Vinyl, writes no Level for the preset and leaves
             // the section of Old alone.
             f.Store.LoadProfile(QStringLiteral("# Vinyl #"), false);
             EXPECT_EQ(f.Level, 7);
             EXPECT_EQ(f.Store.UserProfile(), QStringLiteral("Vinyl"));
             f.Store.SaveCurrent();
         },
         {"[ClickFilter.Old] Level=2", "[ClickFilter] Preset=Vinyl"}, 7, "Vinyl"},
        {"without a profile", "[ClickFilter]\nLevel=5\nPreset=Nope\nUser=Gone\n",
         [](TLevelFilter &f) {
             // Neither Nope nor Gone exists, so no profile is current and the save puts Level=6
             // into [ClickFilter] itself, dropping both stale names.
             f.Store.LoadProfile(QString(), true);
             f.Level = 6;
             f.Store.SaveCurrent();
         },
         {"[ClickFilter] Level=6"}, 6, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(c.ini));
        {
            // This filter is gone before the file is examined, so the next one can learn the level
            // and profile from the ini alone.
            TLevelFilter f;
            c.act(f);
        }
        EXPECT_EQ(IniLayout(), c.layout);
        TLevelFilter next;
        next.Store.LoadProfile(QString(), true);
        EXPECT_EQ(next.Level, c.nextLevel);
        EXPECT_EQ(next.Store.UserProfile(), QString::fromLatin1(c.nextProfile));
    }
}

TEST(FilterProfileStore, DefaultsComeFromAnEmptySource)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[ClickFilter]\nUser=A\n[ClickFilter.A]\nLevel=9\n"));
    TLevelFilter f;
    f.Store.LoadProfile(QString(), true);
    // Makes sure the 9 of profile A really was loaded; otherwise the 3 below would prove nothing
    // about LoadDefaults.
    ASSERT_EQ(f.Level, 9);
    f.Store.LoadDefaults();
    EXPECT_EQ(f.Level, 3);
    EXPECT_TRUE(f.Store.UserProfile().isEmpty());
    EXPECT_FALSE(f.Store.Loading());
}

TEST(FilterProfileStore, NoSavingWhileLoading)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[ClickFilter]\nLevel=5\n"));
    TLevelFilter f;
    // Starts as true so that the check for false also proves that the handler ran.
    bool saved = true;
    // Replaces the handler set by TLevelFilter, so Level is not read in this test.
    f.Store.OnLoad = [&](QObject *, TCustomIniFile &, const QString &) {
        EXPECT_TRUE(f.Store.Loading());
        saved = f.Store.SaveProfile(QStringLiteral("X"), false, false, true);
        f.Store.ClearProfile(); // ignored while loading
    };
    f.Store.LoadProfile(QStringLiteral("Vinyl"), false);
    EXPECT_FALSE(saved);
    EXPECT_EQ(f.Store.UserProfile(), QStringLiteral("Vinyl"));
    // Compared byte for byte: neither the refused save nor the load itself may touch the file.
    EXPECT_EQ(settings.ReadIni(), QByteArray("[ClickFilter]\nLevel=5\n"));
}

TEST(FilterProfileStore, OverwriteIsAskedAndNoKeepsTheProfile)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[ClickFilter.Tape]\nLevel=2\n"));
    TLevelFilter f;
    f.Level = 8;
    {
        klstest::ScriptedDialogs boxes;
        boxes.answer(kls::MsgResult::No);
        // The lower-case name still meets [ClickFilter.Tape], because profile names are matched
        // without regard to case.
        EXPECT_FALSE(f.Store.SaveProfile(QStringLiteral("tape"), true, false, true));
        ASSERT_EQ(boxes.asked().size(), 1);
        EXPECT_TRUE(boxes.asked()[0].Text.contains(QStringLiteral("tape"))) << boxes.asked()[0].Text.toStdString();
        EXPECT_EQ(boxes.asked()[0].Buttons, kls::MsgButtons::YesNo);
    }
    // After a No, Level stays 2 and no User entry appears, so the next start would not pick up
    // Tape either.
    EXPECT_EQ(IniLayout(), (QStringList{"[ClickFilter.Tape] Level=2"}));
    {
        klstest::ScriptedDialogs boxes;
        boxes.answer(kls::MsgResult::Yes);
        EXPECT_TRUE(f.Store.SaveProfile(QStringLiteral("Tape"), true, false, true));
    }
    EXPECT_EQ(IniLayout(), (QStringList{"[ClickFilter.Tape] Level=8", "[ClickFilter] User=Tape"}));
}

} // namespace
