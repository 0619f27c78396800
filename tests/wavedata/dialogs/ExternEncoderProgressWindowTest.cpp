#include "wavedata/forms/dialogs/ExternEncoderProgressWindow.h"

#include "CancellingUser.h"
#include "DocTestSupport.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "support/Mp3Tools.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QFileInfo>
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
