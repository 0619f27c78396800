// The named filter templates in the program ini: keys of former steps and
// empty profiles leave no trace, numbers fill the lowest gap, reserved names
// resolve in any letter case; and the per-track data's copy.
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"

#include "foundation/core/config/CacheIniFile.h"
#include "platform/core/MemIniFile.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The list holds key names only, no values; a section without keys gives an empty list, which the
// deletion check below relies on.
QStringList Keys(TCustomIniFile &Ini, const QString &Section)
{
    QStringList keys;
    Ini.ReadSection(Section, keys);
    return keys;
}

// Builds fiStep1 to fiStepN. Odd steps get a profile and even ones an empty string, so Chain(3)
// has the profiles "Profile 1", "" and "Profile 3", and a chain of two or more covers both kinds.
TTrackProcessorBatchTemplate Chain(int Steps)
{
    TTrackProcessorBatchTemplate t;
    for (int i = 1; i <= Steps; ++i)
        t.Add(QStringLiteral("fiStep%1").arg(i), i % 2 ? QStringLiteral("Profile %1").arg(i) : QString());
    return t;
}

TEST(BatchTemplate, ShorterChainLeavesNoKeysOfFormerStepsAndNoEmptyProfiles)
{
    klstest::TempFolder folder;
    const QString file = folder.file("klarisonic.ini");
    const QString section = BatchTemplates::SectionOf(3);
    {
        TCacheIniFile ini(file);
        // The five-step save puts down Filter01 to Filter05 and profiles 01, 03 and 05. The
        // two-step save into the same section then has to remove everything numbered 3 and up, or
        // the key list checked below would be longer than four.
        Chain(5).SaveToIni(ini, section);
        Chain(2).SaveToIni(ini, section);
        ini.UpdateFile();
    }
    // Read back from the file as written.
    const QString text = QString::fromUtf8(klstest::readAll(file));
    EXPECT_TRUE(text.contains("[Trackprocessor.BatchWizard.FilterTemplate.0003]")) << text.toStdString();
    TCacheIniFile ini(file);
    QStringList keys = Keys(ini, section);
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Filter01", "Filter02", "FilterUserProfile01", "NumFilter"}));
    EXPECT_EQ(ini.ReadString(section, "Filter02", ""), "fiStep2");
    TTrackProcessorBatchTemplate back;
    back.LoadFromIni(ini, section);
    EXPECT_EQ(back.Filters, (QStringList{"fiStep1", "fiStep2"}));
    // Step 2 was saved without a profile key, yet it comes back as an empty entry: Profiles stays
    // the same length as Filters, index for index.
    EXPECT_EQ(back.Profiles, (QStringList{"Profile 1", ""}));
}

TEST(BatchTemplate, StepNumbersHaveAtLeastTwoDigits)
{
    TMemIniFile ini("mem");
    // A hundred steps cross from two digits to three: step 1 is Filter01, step 100 is Filter100.
    // The profile of step 99 can be asked for because 99 is odd and so has one.
    Chain(100).SaveToIni(ini, "T");
    for (const char *key : {"Filter01", "Filter09", "Filter10", "Filter99", "Filter100", "FilterUserProfile99"})
        EXPECT_FALSE(ini.ReadString("T", key, "").isEmpty()) << key;
    EXPECT_TRUE(ini.ReadString("T", "Filter1", "").isEmpty());
    TTrackProcessorBatchTemplate back;
    back.LoadFromIni(ini, "T");
    EXPECT_EQ(back.Count(), 100);
    EXPECT_EQ(back.Filters.last(), "fiStep100");
}

TEST(BatchTemplate, AnEmptyStepIsSkippedAndAMissingSectionIsEmpty)
{
    TMemIniFile ini("mem");
    // NumFilter counts positions, not the steps present: with Filter02 missing, loading must still
    // go on to 03, and the profile "Strong" must stay with fiHiss when that moves up to index 1.
    ini.WriteString("T", "NumFilter", "3");
    ini.WriteString("T", "Filter01", "fiClickPop");
    ini.WriteString("T", "Filter03", "fiHiss");
    ini.WriteString("T", "FilterUserProfile03", "Strong");
    TTrackProcessorBatchTemplate t;
    // A step already in the object, to show that loading replaces the old chain instead of adding
    // to it.
    t.Add("left", "over");
    t.LoadFromIni(ini, "T");
    EXPECT_EQ(t.Filters, (QStringList{"fiClickPop", "fiHiss"}));
    EXPECT_EQ(t.Profiles, (QStringList{"", "Strong"}));
    t.LoadFromIni(ini, "Missing");
    EXPECT_EQ(t.Count(), 0);
    EXPECT_TRUE(t.Profiles.isEmpty());
}

TEST(BatchTemplate, NewTemplatesTakeTheLowestFreeNumber)
{
    TMemIniFile ini("mem");
    for (int n : {0, 1, 3})
        ini.WriteString(BatchTemplates::SectionOf(n), "Name", QStringLiteral("T%1").arg(n));
    // Not templates: no name, not a number, another prefix.
    ini.WriteString(BatchTemplates::SectionOf(2), "NumFilter", "1");
    ini.WriteString("Trackprocessor.BatchWizard.FilterTemplate.00x4", "Name", "odd");
    ini.WriteString("Trackprocessor.BatchWizard.Window", "Name", "no");
    EXPECT_EQ(BatchTemplates::List(ini).size(), 3u);
    // A number beyond the four digits the program gives is still a number.
    ini.WriteString("Trackprocessor.BatchWizard.FilterTemplate.12345", "Name", "Wide");
    ASSERT_EQ(BatchTemplates::List(ini).size(), 4u);
    EXPECT_EQ(BatchTemplates::List(ini).back().Number, 12345);
    // Section 2 holds a NumFilter but no Name, so it counts as free: with 0, 1, 3 and 12345 taken
    // the lowest gap is 2. After that 0 to 3 are taken and the next is 4; the far-off 12345 does
    // not push new numbers up.
    EXPECT_EQ(BatchTemplates::Store(ini, "Fresh", Chain(1)), 2);
    EXPECT_EQ(ini.ReadString("Trackprocessor.BatchWizard.FilterTemplate.0002", "Name", ""), "Fresh");
    EXPECT_EQ(BatchTemplates::FreeNumber(ini), 4);
    BatchTemplates::Delete(ini, 1);
    EXPECT_TRUE(Keys(ini, BatchTemplates::SectionOf(1)).isEmpty());
    EXPECT_EQ(BatchTemplates::FreeNumber(ini), 1);
}

TEST(BatchTemplate, WhenAllNumbersAreTakenNothingIsStored)
{
    TMemIniFile ini("mem");
    for (int n = 0; n <= BatchTemplates::MaxNumber; ++n)
        ini.WriteString(BatchTemplates::SectionOf(n), "Name", "x");
    // The sections are counted before and after, since a result of -1 alone would not show that
    // none was added.
    QStringList before;
    ini.ReadSections(before);
    EXPECT_EQ(BatchTemplates::Store(ini, "One too many", Chain(1)), -1);
    QStringList after;
    ini.ReadSections(after);
    EXPECT_EQ(after.size(), before.size());
}

TEST(BatchTemplate, ChoicesResolveToTheirChains)
{
    TMemIniFile ini("mem");
    BatchTemplates::Store(ini, "Vinyl", Chain(3));
    TMemIniFile user("user");
    TTrackProcessorBatchTemplate userChain;
    userChain.Add("fiDeclick", "Soft");
    userChain.SaveToIni(user, BatchTemplates::UserSection);

    struct Case {
        const char *Choice;
        QStringList Filters;
        QStringList Profiles;
    };
    // An unknown name gives an empty chain just as (none) does; (default) gives one step that is
    // the marker itself, in both lists; (user) is read from the second ini.
    const Case cases[] = {
        {"(none)", {}, {}},
        {"(NONE)", {}, {}},
        {"(Default)", {"(default)"}, {"(default)"}},
        {"(DEFAULT)", {"(default)"}, {"(default)"}},
        {"(user)", {"fiDeclick"}, {"Soft"}},
        {"(User)", {"fiDeclick"}, {"Soft"}},
        {"Vinyl", {"fiStep1", "fiStep2", "fiStep3"}, {"Profile 1", "", "Profile 3"}},
        // A session stores the name in lower case: it is the same template.
        {"vinyl", {"fiStep1", "fiStep2", "fiStep3"}, {"Profile 1", "", "Profile 3"}},
        {"VINYL", {"fiStep1", "fiStep2", "fiStep3"}, {"Profile 1", "", "Profile 3"}},
        {"Unknown", {}, {}},
    };
    for (const Case &c : cases) {
        TTrackProcessorBatchTemplate t;
        // Each case starts with a stale step, so a choice that resolves to nothing has to clear
        // the target.
        t.Add("stale", "stale");
        BatchTemplates::Resolve(c.Choice, ini, &user, t);
        EXPECT_EQ(t.Filters, c.Filters) << c.Choice;
        EXPECT_EQ(t.Profiles, c.Profiles) << c.Choice;
    }
    EXPECT_TRUE(BatchTemplates::IsReserved("(Default)"));
    EXPECT_FALSE(BatchTemplates::IsReserved("Vinyl"));
}

TEST(BatchTrackData, AssignCopiesNameRangeAndTagsFromATrackOnly)
{
    TTrackProcessorTrackData a;
    EXPECT_EQ(a.Start, -1);
    EXPECT_EQ(a.Stop, -1);
    a.FileName = "01 Intro";
    a.Start = 588;
    a.Stop = 44099;
    a.ID3v1->SetEnabled(true);
    a.ID3v1->SetTitle("Intro");
    a.ID3v2->SetEnabled(true);
    TTrackProcessorTrackData b;
    b.Assign(&a);
    EXPECT_EQ(b.FileName, "01 Intro");
    EXPECT_EQ(b.Start, 588);
    EXPECT_EQ(b.Stop, 44099);
    EXPECT_EQ(b.ID3v1->Title(), "Intro");
    EXPECT_TRUE(b.ID3v2->Enabled());
    // The tag objects are separate: Assign copies their contents, not the pointers.
    EXPECT_NE(b.ID3v1, a.ID3v1);
    QObject other;
    // A source of another class, or null, leaves the earlier values as they were.
    b.Assign(&other);
    b.Assign(nullptr);
    EXPECT_EQ(b.FileName, "01 Intro");
    EXPECT_EQ(b.Start, 588);
}

} // namespace
