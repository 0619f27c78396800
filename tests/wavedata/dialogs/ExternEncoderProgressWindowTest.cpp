#include "wavedata/forms/dialogs/ExternEncoderProgressWindow.h"

#include "CancellingUser.h"
#include "DocTestSupport.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace doctest;

// The user presses Cancel in the window while lame runs: the run fails and
// its output is gone; the window showed the caption and goes away.
TEST_F(DocTest, CancelInTheProgressWindowStopsTheOutsideEncoder)
{
    klstest::TempFolder tmp;
    const QString wav = tmp.file("long.wav"), out = tmp.file("out.mp3");
    ASSERT_TRUE(mp3tools::soxTone(wav, 44100, 2, 120.0));
    Doc doc(0);
    TExternEncoderProgressWindow window;
    CancellingUser user({}, 1);
    EXPECT_FALSE(RunExternalMp3Encoder(nullptr, wav, out, doc.Wav, TCfgMP3Extern{}, true, "out.mp3", window.Receiver()));
    EXPECT_EQ(user.Presses, 1);
    ASSERT_FALSE(user.Captions.isEmpty());
    EXPECT_EQ(user.Captions.first(), KlsGeneralText("saving") + " out.mp3 ...");
    EXPECT_EQ(window.Form(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(out));
}

// With the encoder's Visible setting on, a window shows what lame prints
// while it runs (the lines naming the two files, as lame writes them); with it
// off no such window comes. Either way the file is encoded.
TEST_F(DocTest, TheVisibleEncoderShowsItsOutputInAWindow)
{
    klstest::TempFolder tmp;
    const QString wav = tmp.file("tone.wav");
    ASSERT_TRUE(mp3tools::soxTone(wav, 44100, 2, 3.0));
    Doc doc(0);
    for (const bool visible : {false, true}) {
        SCOPED_TRACE(visible ? "Visible" : "hidden");
        const QString out = tmp.file(visible ? "shown.mp3" : "hidden.mp3");
        TCfgMP3Extern settings;
        settings.Visible = visible;
        TExternEncoderProgressWindow window;
        TExternEncoderProgress receiver = window.Receiver();
        bool windowShown = false;
        QString seen;
        const auto look = [&] {
            if (QPlainTextEdit *w = window.OutputWindow()) {
                windowShown = windowShown || w->isVisible();
                seen = w->toPlainText();
            }
        };
        receiver.OnWait = [&, wait = receiver.OnWait] {
            look();
            return wait();
        };
        receiver.OnOutput = [&, output = receiver.OnOutput](const QByteArray &Text) {
            output(Text);
            look();
        };
        EXPECT_TRUE(RunExternalMp3Encoder(nullptr, wav, out, doc.Wav, settings, true, "x.mp3", receiver));
        EXPECT_TRUE(QFileInfo(out).size() > 0);
        EXPECT_EQ(windowShown, visible);
        if (visible) {
            EXPECT_TRUE(seen.contains("Encoding " + wav) && seen.contains("to " + out)) << seen.toStdString();
        }
        EXPECT_EQ(window.OutputWindow(), nullptr) << "the window outlives the run";
    }
}
