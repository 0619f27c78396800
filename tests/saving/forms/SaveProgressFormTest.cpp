#include "saving/forms/SaveProgressForm.h"

#include "DocTestSupport.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "saving/core/SaveDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"
#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

using namespace doctest;

// A save of type 4 with the save's own progress window: once the blocks are
// written the outside encoder runs (here a program that starts its output,
// notes its process id and waits a minute, long enough for any user to
// cancel it, short enough to end the test where no window asks), and the
// encoder's progress window stands
// in the save's place with the save's caption. Its Cancel stops the encoder,
// the save fails with its error box, the target keeps what it held and the
// encoder's input is gone.
TEST_F(DocTest, CancelInTheEncodersWindowStopsTheEncoderAndTheSaveFails)
{
    klstest::TempFolder tmp, temp;
    const QString pidFile = tmp.file("encoder.pid");
    const QString encoder = tmp.file("slow-encoder");
    ASSERT_TRUE(klstest::writeSlowEncoder(encoder, pidFile));
    const QString target = tmp.file("song.mp3");
    ASSERT_TRUE(klstest::writeAll(target, "old"));

    Doc doc(44100);
    doc.Wav.Modified = true;
    TCfg cfg;
    cfg.TempPath = temp.path();
    cfg.MP3Extern.FileName = encoder;
    TSaveProgressForm progress;
    TSaveWaveFileOptions save;
    save.FileType = TWavFileType::MP3Extern;
    save.FileFormat = TWavFileFormat::MP3;
    save.DisplayName = QStringLiteral("song.mp3");
    save.ProgressWindow = &progress;
    klstest::ScriptedDialogs dialogs;
    dialogs.answer(kls::MsgResult::Ok); // the save failed

    // The user waits for the encoder's window while the encoder runs, then
    // presses its Cancel.
    qint64 pid = 0;
    QString caption;
    bool saveWindowShown = true;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (pid == 0)
            pid = klstest::notedPid(pidFile);
        if (pid == 0)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = dynamic_cast<TProgressBarForm *>(w);
            if (!form || form == progress.Form() || !form->isVisible())
                continue;
            caption = form->Caption();
            saveWindowShown = progress.Form()->isVisible();
            form->BtnCancelClick();
            user.stop();
        }
    });
    user.start();
    EXPECT_FALSE(SaveWaveFile(target, doc.Wav, 0, doc.Wav.NumSamples - 1, cfg, save));
    user.stop();

    ASSERT_GT(pid, 0) << "the encoder never ran";
    EXPECT_EQ(caption, KlsGeneralText("saving") + " song.mp3 ...");
    EXPECT_FALSE(saveWindowShown);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) << "the encoder still runs";
    ASSERT_EQ(dialogs.asked().size(), 1);
    EXPECT_TRUE(dialogs.asked()[0].Text.startsWith(KlsGeneralText("ErrorWhileSaving") + " song.mp3"));
    EXPECT_EQ(klstest::readAll(target), QByteArray("old"));
    EXPECT_TRUE(doc.Wav.Modified);
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // encoder, its pid, the target
}
