// The dialogs' built-in text tables.
#include "wavedata/forms/dialogs/WavOpenDialogTxtRsc.h"
#include "wavedata/forms/dialogs/WavSaveDialogTxtRsc.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs both tables through the same checks: a known key gives the text of the set language, an
// unknown one comes back wrapped in ?(...), and a position outside the table gives an empty
// string.
TEST(DialogTexts, LookUpByKeyInEitherLanguage)
{
    struct Case {
        const char *Name;
        std::unique_ptr<TTxtRscAbstract> Table;
        int Count;
        const char *Key, *German, *English;
    };
    Case cases[] = {
        {"save dialog", std::make_unique<TWavSaveDialogTxtRsc>(), 28, "channels", "Kanäle", "Channels"},
        {"open dialog", std::make_unique<TWavOpenDialogTxtRsc>(), 16, "HINTBTNBACKWARD", "Rücklauf", "Rewind"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TTxtRscAbstract &t = *c.Table;
        EXPECT_EQ(t.GetCount(), c.Count);
        EXPECT_EQ(t.GetVersion(), "1.0");
        // Two languages are looked up below, 0 and 1, so this value matches the highest index and
        // not the number of languages.
        EXPECT_EQ(t.GetLanguageCount(), 1);
        t.SetLanguage(0);
        EXPECT_EQ(t.GetText(QString::fromLatin1(c.Key)), QString::fromUtf8(c.German)) << "keys match in any case";
        t.SetLanguage(7);
        EXPECT_EQ(t.Language(), 1) << "languages beyond English read as English";
        EXPECT_EQ(t.GetText(QString::fromLatin1(c.Key)), QString::fromUtf8(c.English));
        EXPECT_EQ(t.GetText("NoSuchKey"), "?(NoSuchKey)");
        EXPECT_EQ(t.GetText("#Folders"), "?(#Folders)") << "the caller gives the key without its mark";
        EXPECT_TRUE(t.GetKey(0).startsWith('#'));
        // With a number, GetText and GetKey go by position: Count - 1 (27 or 15) is the last
        // entry, while Count and -1 lie just outside.
        EXPECT_FALSE(t.GetText(c.Count - 1).isEmpty());
        EXPECT_TRUE(t.GetKey(c.Count).isEmpty());
        EXPECT_TRUE(t.GetText(-1).isEmpty());
    }
    TWavSaveDialogTxtRsc save;
    save.SetLanguage(1);
    EXPECT_EQ(save.GetText("ErrMsgAcmFormat"),
              "Please select a valid Audio Format for the Audio Compression Manager first.");
}

} // namespace
