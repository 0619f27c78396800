// Editing batch filter templates: names refused, accepted or offered a
// cleaned form, chain lines turned into the stored template and read back
// from the ini, and the duplicate check of a chosen filter.
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplateEdit.h"
#include "trackproc/core/KlsTrackProcessorText.h"

#include "platform/core/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// One row of the name table. Cleaned is compared just for Accepted and NeedsCorrection, so the
// empty string in the other rows is a filler and asserts nothing.
struct TTemplateNameCase {
    const char *Name;
    TTemplateNameCheck Check;
    const char *Cleaned;
};

TEST(BatchTemplateEdit, NamesRefusedAcceptedOrCorrected)
{
    // Names shown by a translated program are reserved too: "(benutzer)" is refused because it
    // equals the third entry when case is ignored. "(User)", "(NONE)" and "(default)" are refused
    // although they are absent from this list.
    const QStringList display{QStringLiteral("(kein Filter)"), QStringLiteral("(Vorgabe)"), QStringLiteral("(Benutzer)")};
    // "Live: 1/2" loses the colon and the slash and becomes "Live 12". In "a . b" the dot goes and
    // the two blanks left behind shrink to one. "../.." has nothing left after cleaning, which
    // counts as Invalid, while Empty is the answer for an empty input.
    const TTemplateNameCase cases[] = {
        {"(User)", TTemplateNameCheck::Reserved, ""},
        {"(NONE)", TTemplateNameCheck::Reserved, ""},
        {"(default)", TTemplateNameCheck::Reserved, ""},
        {"(benutzer)", TTemplateNameCheck::Reserved, ""},
        {"", TTemplateNameCheck::Empty, ""},
        {"Live: 1/2", TTemplateNameCheck::NeedsCorrection, "Live 12"},
        {"Vinyl & Tape (A+B) -_!", TTemplateNameCheck::Accepted, "Vinyl & Tape (A+B) -_!"},
        {"Klänge \u00e9t\u00e9", TTemplateNameCheck::Accepted, "Klänge \u00e9t\u00e9"},
        {"a . b", TTemplateNameCheck::NeedsCorrection, "a b"},
        {"../..", TTemplateNameCheck::Invalid, ""},
        {"\"#$%'*,./:;<=>?@[\\]^`{|}~", TTemplateNameCheck::Invalid, ""},
        {"x\ty", TTemplateNameCheck::NeedsCorrection, "xy"},
    };
    for (const TTemplateNameCase &c : cases) {
        QString cleaned;
        EXPECT_EQ(CheckTemplateName(QString::fromUtf8(c.Name), display, cleaned), c.Check) << c.Name;
        if (c.Check == TTemplateNameCheck::Accepted || c.Check == TTemplateNameCheck::NeedsCorrection) {
            EXPECT_EQ(cleaned, QString::fromUtf8(c.Cleaned)) << c.Name;
        }
    }
}

TEST(BatchTemplateEdit, LinesBecomeTheStoredChain)
{
    // The third line is written by hand with surplus blanks around the name, the bracket and the
    // profile. The blanks must go, but the # signs belong to the profile and must survive the ini.
    const QStringList lines{TemplateChainLine(QStringLiteral("Click removal"), QStringLiteral("Strong")),
                            TemplateChainLine(QStringLiteral("My Plugin"), QString()),
                            QStringLiteral("Equalizer  [  # Bass # ]")};
    EXPECT_EQ(lines[0], QStringLiteral("Click removal [Strong]"));
    EXPECT_EQ(lines[1], QStringLiteral("My Plugin"));
    // An empty result means the name is not a known filter. "My Plugin" takes this path and is
    // stored under its own name instead of an id.
    const auto idByName = [](const QString &Name) {
        if (Name == QLatin1String("Click removal"))
            return QStringLiteral("fiClickPop");
        if (Name == QLatin1String("Equalizer"))
            return QStringLiteral("fiEqualizer");
        return QString();
    };
    TTrackProcessorBatchTemplate t;
    TemplateFromLines(lines, idByName, t);
    klstest::TempFolder folder;
    const QString section = BatchTemplates::SectionOf(1);
    {
        // The inner scope ends the writing object before a second one opens the same path, so the
        // values compared below come from a fresh read.
        TIniFile ini(folder.file("klarisonic.ini"));
        t.SaveToIni(ini, section);
    }
    TIniFile ini(folder.file("klarisonic.ini"));
    TTrackProcessorBatchTemplate back;
    back.LoadFromIni(ini, section);
    EXPECT_EQ(back.Filters, (QStringList{"fiClickPop", "My Plugin", "fiEqualizer"}));
    // Filters and Profiles run in parallel by index. The empty profile of "My Plugin" has to keep
    // its place, or "# Bass #" would move to the wrong filter.
    EXPECT_EQ(back.Profiles, (QStringList{"Strong", "", "# Bass #"}));
}

TEST(BatchTemplateEdit, ChosenFilterAlreadyInChain)
{
    const QStringList lines{QStringLiteral("Equalizer [Bass]"), QStringLiteral("Declicker")};
    // The answer is the name as it stands in the chain, without its profile, and not the text that
    // was chosen. Leading blanks and the bracketed ending do not hide the match.
    EXPECT_EQ(SameFilterInChain(lines, QStringLiteral("  Equalizer (parametric)")), QStringLiteral("Equalizer"));
    EXPECT_EQ(SameFilterInChain(lines, QStringLiteral("equalizer")), QStringLiteral("Equalizer"));
    EXPECT_EQ(SameFilterInChain(lines, QStringLiteral("DECLICKER")), QStringLiteral("Declicker"));
    // The start of a name is not enough: "Equal" must not match "Equalizer".
    EXPECT_TRUE(SameFilterInChain(lines, QStringLiteral("Equal")).isEmpty());
    EXPECT_TRUE(SameFilterInChain(lines, QStringLiteral("Noise gate")).isEmpty());
    EXPECT_TRUE(SameFilterInChain({}, QStringLiteral("Equalizer")).isEmpty());
}

} // namespace
