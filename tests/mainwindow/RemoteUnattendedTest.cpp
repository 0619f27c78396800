// Remote commands in the states where the user would be asked something: an
// odd bit depth, all 100 slots in editors, a recording nobody saved, a play
// range too short, a save or a filter that fails. Each command is answered
// with its code while it runs; no question reaches the dialog service (the
// scripted one fails the test on any), no modal window opens, the next
// command is taken, and what the user holds is kept.
#include "MainFormFixture.h"
#include "RecordPattern.h"

#include "devices/core/WavOut.h"
#include "editor/forms/WavEditor.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace mainformtest;

// A stereo PCM WAV of Bits significant bits in whole bytes (13 bits in two),
// the container's low bits zero, as a recorder of that depth writes it.
QByteArray OddBitsWav(int Bits, int Frames, int Rate = 44100)
{
    const int bytes = (Bits + 7) / 8;
    QByteArray data;
    for (int i = 0; i < Frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const int level = ((i * 37 + c * 1000) % 4000) - 2000; // a saw of 4000 steps
            const qint32 sample = qint32(level) << (bytes * 8 - 12);
            for (int b = 0; b < bytes; ++b)
                data.append(char((sample >> (8 * b)) & 0xFF));
        }
    QByteArray fmt(16, '\0');
    qToLittleEndian<quint16>(1, fmt.data());
    qToLittleEndian<quint16>(2, fmt.data() + 2);
    qToLittleEndian<quint32>(quint32(Rate), fmt.data() + 4);
    qToLittleEndian<quint32>(quint32(Rate * 2 * bytes), fmt.data() + 8);
    qToLittleEndian<quint16>(quint16(2 * bytes), fmt.data() + 12);
    qToLittleEndian<quint16>(quint16(Bits), fmt.data() + 14);
    QByteArray wav("RIFF");
    QByteArray size(4, '\0');
    qToLittleEndian<quint32>(quint32(4 + 8 + fmt.size() + 8 + data.size()), size.data());
    wav += size + "WAVEfmt ";
    qToLittleEndian<quint32>(quint32(fmt.size()), size.data());
    wav += size + fmt + "data";
    qToLittleEndian<quint32>(quint32(data.size()), size.data());
    return wav + size + data;
}

class RemoteUnattendedTest : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        setIni("Default", "FileType", "0");
        setIni("Flags", "QueryRecord", "0");
        setIni("Recorder", "WaveFormDisplay", "0");
        setIni("Path", "Recorder", folder.path());
        // A recording into a new document stays in player mode.
        setIni("Flags", "NewOpenEditor", "0");
        vb().SetInputGenerator(recordtest::PatternGenerator(2));
    }

    // Runs a command and what it posted; a modal window that opens meanwhile
    // fails the test and is closed.
    qint64 send(const QByteArray &Text)
    {
        QStringList modal;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&modal] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                modal << w->metaObject()->className() + QStringLiteral(" ") + w->windowTitle();
                w->close();
            }
        });
        watch.start();
        const qint64 result = form->ExecuteRemoteCommand(Text);
        settle();
        watch.stop();
        EXPECT_TRUE(modal.isEmpty()) << Text.toStdString() << " opened " << modal.join(", ").toStdString();
        return result;
    }

    TWav &wav() { return form->Documents->ActiveWav(); }
    int editors() const
    {
        int n = 0;
        for (TWavEditor *e : form->Editors)
            n += e ? 1 : 0;
        return n;
    }
    void editMode()
    {
        form->MnuEditOpenClick();
        settle();
        ASSERT_TRUE(form->Session->State.EditMode);
    }
    // Every slot holds a document in an editor; the current one is a file.
    void fillAllSlots()
    {
        ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("doc.wav", RampWav(22050)), false, false, 1.0f));
        editMode();
        while (editors() < 100) {
            const int before = editors();
            form->BtnNewClick();
            settle();
            ASSERT_EQ(editors(), before + 1);
        }
        form->SelectSlot(0);
    }
    // A recording into the document, stopped and never saved.
    void unsavedRecording()
    {
        ASSERT_EQ(send("RECORD BUFFER"), 100);
        for (int ms = 0; ms < 500; ms += 20) {
            vb().Advance(20);
            clock.advance(20);
            settle();
            form->RecordProcTimerTimer();
        }
        ASSERT_EQ(send("STOP"), 100);
        ASSERT_GT(wav().NumSamples, 0);
        ASSERT_TRUE(wav().Modified);
        ASSERT_FALSE(form->Session->State.EditMode);
    }
};

TEST_F(RemoteUnattendedTest, CommandsThatWouldAskAnswerAtOnceAndKeepTheDocuments)
{
    start();
    holdTimers();
    const QString thirteen = writeFile("thirteen.wav", OddBitsWav(13, 22050));
    const QString eight = writeFile("eight.wav", WavBytes(44100, 2, 8, QByteArray(44100, char(0x90))));
    const QString mono = writeFile("mono.wav", RampWav(44100, 44100, false));
    const QString ramp = writeFile("ramp.wav", RampWav(44100));
    auto quoted = [](const QString &File) { return "\"" + File.toUtf8() + "\""; };

    // What the current document was before the command.
    struct TKept {
        QString Name;
        int32_t Frames = 0;
        int Bits = 0;
        bool Modified = false;
        int Editors = 0;
    } before;

    struct TCase {
        const char *What;
        std::function<void()> Prepare;
        std::function<QByteArray()> Command;
        qint64 Result;
        std::function<void(const TKept &)> Check;
    };
    const std::vector<TCase> cases = {
        {"a 13-bit file loaded in edit mode asks about 16 bits; No keeps it",
          [&]() {
              ASSERT_TRUE(form->OpenFileIntoSlot(ramp, false, false, 1.0f));
              editMode();
              dialogs->answer(kls::MsgResult::No);
          },
          [&]() { return "LOAD " + quoted(thirteen); }, 100,
         [&](const TKept &b) {
             EXPECT_EQ(editors(), b.Editors + 1) << "a new document with its own editor";
             EXPECT_EQ(wav().FileName, thirteen);
             ASSERT_EQ(dialogs->asked().size(), 1);
             EXPECT_EQ(dialogs->asked()[0].Text, form->Text(QStringLiteral("AskCvtTo16Bit")) + " ?");
             EXPECT_EQ(wav().BitsPerSample, 13);
             EXPECT_FALSE(wav().Modified);
         }},
        {"an 8-bit file opened into its editor by EDIT asks about 16 bits; Yes converts",
          [&]() {
              ASSERT_TRUE(form->OpenFileIntoSlot(eight, false, false, 1.0f));
              dialogs->answer(kls::MsgResult::Yes);
          },
          [&]() { return QByteArray("EDIT"); }, 100,
         [&](const TKept &) {
             EXPECT_TRUE(form->Session->State.EditMode);
             EXPECT_NE(form->CurrentEditor(), nullptr);
             ASSERT_EQ(dialogs->asked().size(), 1);
             EXPECT_EQ(dialogs->asked()[0].Text, form->Text(QStringLiteral("AskCvtTo16Bit")) + " ?");
             EXPECT_EQ(wav().BitsPerSample, 16);
             EXPECT_TRUE(wav().Modified);
         }},
        {"a copy with one channel left out asks the editor's question; Yes takes both",
          [&]() {
              ASSERT_TRUE(form->OpenFileIntoSlot(ramp, false, false, 1.0f));
              editMode();
              ASSERT_EQ(send("EDIT SELECT 0 1000"), 100);
              form->CurrentEditor()->SubEditor->SetChannelSelected(1, false);
              ASSERT_FALSE(form->CurrentEditor()->IsChannelSelected(1));
              dialogs->answer(kls::MsgResult::Yes);
          },
          [&]() { return QByteArray("EDIT COPY"); }, 100,
         [&](const TKept &) {
             EXPECT_EQ(dialogs->asked().size(), 1);
             EXPECT_TRUE(form->CurrentEditor()->IsChannelSelected(0));
             EXPECT_TRUE(form->CurrentEditor()->IsChannelSelected(1));
         }},
        {"a load with all 100 slots in editors fails",
          [&]() { fillAllSlots(); },
          [&]() { return "LOAD " + quoted(ramp); }, 111,
         [&](const TKept &b) {
             EXPECT_EQ(editors(), 100);
             EXPECT_EQ(wav().FileName, b.Name);
             EXPECT_EQ(wav().NumSamples, b.Frames);
         }},
        {"a recording with all 100 slots in editors is refused",
          [&]() { fillAllSlots(); },
          [&]() { return QByteArray("RECORD BUFFER"); }, 0,
         [&](const TKept &b) {
             EXPECT_FALSE(form->IsRecording());
             EXPECT_EQ(wav().FileName, b.Name) << "no document was recorded over";
             EXPECT_EQ(wav().NumSamples, b.Frames);
         }},
        {"a load over a recording nobody saved is refused",
          [&]() { unsavedRecording(); },
          [&]() { return "LOAD " + quoted(ramp); }, 0,
         [&](const TKept &b) {
             EXPECT_EQ(wav().NumSamples, b.Frames);
             EXPECT_TRUE(wav().Modified);
         }},
        {"a recording over a recording nobody saved is refused",
          [&]() { unsavedRecording(); },
          [&]() { return QByteArray("RECORD BUFFER"); }, 0,
         [&](const TKept &b) {
             EXPECT_FALSE(form->IsRecording());
             EXPECT_EQ(wav().NumSamples, b.Frames);
             EXPECT_TRUE(wav().Modified);
         }},
        {"playing a selection shorter than 100 ms does not start",
          [&]() {
              ASSERT_TRUE(form->OpenFileIntoSlot(ramp, false, false, 1.0f));
              ASSERT_EQ(send("EDIT SELECT 0 100"), 100);
          },
          [&]() { return QByteArray("PLAY"); }, 100,
         [&](const TKept &) {
             EXPECT_FALSE(form->Session->Playing());
             EXPECT_FALSE(form->BtnPlay->Down());
         }},
        {"a save into a folder that does not exist fails",
          [&]() { ASSERT_TRUE(form->OpenFileIntoSlot(ramp, false, false, 1.0f)); },
          [&]() { return "SAVE " + quoted(file("no/such/folder/x.wav")); }, 112,
         [&](const TKept &) { EXPECT_FALSE(QFile::exists(file("no/such/folder/x.wav"))); }},
        {"the stereo expander on a mono document is run and changes nothing",
          [&]() {
              ASSERT_TRUE(form->OpenFileIntoSlot(mono, false, false, 1.0f));
              ASSERT_EQ(send("EDIT SELECT 0 10000"), 100);
          },
          [&]() { return QByteArray("EDIT PROCESS FILTER STEREOEXPANDER"); }, 100,
         [&](const TKept &) { EXPECT_FALSE(wav().Modified); }},
        {"a recording into an MP3 file at a rate the encoder refuses is refused",
          [&]() { form->Cfg.Frequency = 22050; },
          [&]() { return "RECORD FILE " + quoted(file("take.mp3")); }, 0,
         [&](const TKept &) {
             EXPECT_FALSE(form->IsRecording());
             EXPECT_FALSE(QFile::exists(file("take.mp3")));
             form->Cfg.Frequency = 44100;
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        form.reset();
        start();
        holdTimers();
        dialogs.emplace();
        c.Prepare();
        if (HasFatalFailure())
            return;
        before = {wav().FileName, wav().NumSamples, wav().BitsPerSample, wav().Modified, editors()};
        EXPECT_EQ(send(c.Command()), c.Result);
        c.Check(before);
        EXPECT_EQ(send("STOP"), 100) << "the next command is taken";
    }
}

// The document's file loses its audio behind the program's back (a disk
// pulled out): the store cannot read it, and nobody is there to answer its
// Abort/Retry/Ignore box. The command stops as after Abort and says it
// failed; no box waits, and the next command is taken.
TEST_F(RemoteUnattendedTest, AStoreThatCannotReadItsFileStopsTheCommandWithoutABox)
{
    start();
    holdTimers();
    const QString source = writeFile("long.wav", RampWav(30 * 44100));
    ASSERT_TRUE(form->OpenFileIntoSlot(source, false, false, 1.0f));
    editMode();
    ASSERT_TRUE(QFile::resize(source, 44));
    EXPECT_EQ(send("SAVE \"" + file("copy.wav").toUtf8() + "\""), 112);
    EXPECT_TRUE(dialogs->asked().isEmpty()) << "a box waited for a user nobody is";
    EXPECT_FALSE(QFile::exists(file("copy.wav"))) << "no copy of silence stands for the document";
    EXPECT_EQ(send("STOP"), 100) << "the next command is taken";
}

// The words of a command that starts with "@" are shown to the sender's user
// before the command runs.
TEST_F(RemoteUnattendedTest, TheDebugBoxComesBeforeTheCommand)
{
    start();
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_EQ(form->ExecuteRemoteCommand("@SEEK 0:01"), 100);
    ASSERT_EQ(dialogs->asked().size(), 1) << "shown while the command was taken";
    EXPECT_EQ(dialogs->asked()[0].Caption, "Klarisonic Remote - Debug - Command");
    EXPECT_TRUE(dialogs->asked()[0].Text.startsWith("SEEK\n0:01\n"));
}

// The editor's selection leads the commands that follow it: the cursor and
// the time go to its start, REWIND returns there, SAVE in edit mode writes
// only it (under exactly the name given, as RIFF PCM whatever the
// extension), EDIT 0 closes the editor and SAVE then writes the whole
// document; PLAY with a time plays from that frame.
TEST_F(RemoteUnattendedTest, TheSelectionLeadsRewindAndSave)
{
    start();
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("ramp.wav", RampWav(3 * 44100)), false, false, 1.0f));
    EXPECT_EQ(send("EDIT"), 100);
    EXPECT_EQ(editors(), 1);
    EXPECT_EQ(send("EDIT SELECT 44100 88199"), 100);
    EXPECT_EQ(send("STATUS PLAY POSITION"), 44100);
    EXPECT_EQ(send("STATUS PLAY TIME"), 1000);
    EXPECT_EQ(send("SEEK 0"), 100);
    EXPECT_EQ(send("REWIND"), 100);
    EXPECT_EQ(send("STATUS PLAY POSITION"), 44100) << "back to the selection's start";

    // sox reads what was written: which frames, in which container.
    auto frames = [](const QString &File) {
        QProcess sox;
        sox.start("sox", {"-t", "wav", File, "-t", "raw", "-e", "signed", "-b", "16", "-"});
        EXPECT_TRUE(sox.waitForFinished(60000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();
        return RampIndices(sox.readAllStandardOutput());
    };
    const QString part = file("part.snd");
    EXPECT_EQ(send("SAVE \"" + part.toUtf8() + "\""), 100);
    ASSERT_TRUE(QFile::exists(part));
    std::vector<int> got = frames(part);
    ASSERT_EQ(got.size(), 44100u);
    EXPECT_EQ(got.front(), 44100);
    EXPECT_EQ(got.back(), 88199);

    EXPECT_EQ(send("EDIT 0"), 100);
    EXPECT_EQ(editors(), 0);
    EXPECT_FALSE(form->Session->State.EditMode);
    const QString whole = file("whole.wav");
    EXPECT_EQ(send("SAVE \"" + whole.toUtf8() + "\""), 100);
    got = frames(whole);
    ASSERT_EQ(got.size(), 3u * 44100u);
    EXPECT_EQ(got.front(), 0);
    EXPECT_EQ(got.back(), 3 * 44100 - 1);

    EXPECT_EQ(send("PLAY 0:02"), 100);
    EXPECT_TRUE(form->Session->Playing());
    EXPECT_EQ(send("STATUS PLAY"), 1);
    EXPECT_GE(send("STATUS PLAY POSITION"), 2 * 44100);
    EXPECT_EQ(send("REWIND"), 100);
    EXPECT_TRUE(form->Session->Playing()) << "a rewind while playing plays on from the start";
    EXPECT_LT(send("STATUS PLAY POSITION"), 2 * 44100);
    EXPECT_EQ(send("STOP"), 100);
    EXPECT_EQ(send("STATUS PLAY"), 0);
}

} // namespace

// Watches every event of the program: a widget that was not there before and
// receives one was made while watching.
class TNewWidgetWatch final : public QObject {
public:
    TNewWidgetWatch()
    {
        for (QWidget *w : QApplication::allWidgets())
            FBefore.insert(w);
        qApp->installEventFilter(this);
    }
    ~TNewWidgetWatch() override { qApp->removeEventFilter(this); }
    QStringList Made;

protected:
    bool eventFilter(QObject *Watched, QEvent *) override
    {
        if (Watched->isWidgetType() && !FBefore.contains(Watched) && !Seen.contains(Watched)) {
            Seen.insert(Watched);
            Made << QString::fromLatin1(Watched->metaObject()->className()) + QStringLiteral(" ") + Watched->objectName() + QStringLiteral(" in ") + (Watched->parent() ? QString::fromLatin1(Watched->parent()->metaObject()->className()) + QStringLiteral(" ") + Watched->parent()->objectName() : QStringLiteral("-"));
        }
        return false;
    }

private:
    QSet<QObject *> FBefore, Seen;
};

// EDIT PROCESS FILTER runs the filter from its stored settings without any
// window: a high pass at 2 kHz, set in its section, takes the 200 Hz tone of
// the selection away and keeps the 5 kHz one; nothing outside the selection
// changes.
TEST_F(RemoteUnattendedTest, AFilterRunsFromItsStoredSettingsWithoutAWindow)
{
    setIni("HighPassFilter", "FrequencyLo", "2000");
    setIni("HighPassFilter", "Filtergrad", "4");
    // The undo copy shows a progress window of its own; the filter's part is
    // what is watched here.
    setIni("Flags", "Undo", "0");
    start();
    holdTimers();
    constexpr int Rate = 44100, Frames = 3 * Rate;
    QByteArray data;
    for (int i = 0; i < Frames; ++i) {
        const double s = 0.3 * std::sin(2 * M_PI * 200.0 * i / Rate) + 0.3 * std::sin(2 * M_PI * 5000.0 * i / Rate);
        const qint16 v = qint16(std::lround(s * 32767));
        for (int c = 0; c < 2; ++c) {
            data.append(char(v & 0xFF));
            data.append(char((v >> 8) & 0xFF));
        }
    }
    ASSERT_TRUE(form->OpenFileIntoSlot(writeFile("tones.wav", WavBytes(Rate, 2, 16, data)), false, false, 1.0f));
    // The editor exists before: the command's own part is watched.
    editMode();
    ASSERT_EQ(send("EDIT SELECT 44100 88199"), 100);

    qint64 result = 0;
    QStringList made;
    {
        TNewWidgetWatch watch;
        result = form->ExecuteRemoteCommand("EDIT PROCESS FILTER HIPASS");
        made = watch.Made;
    }
    settle();
    EXPECT_EQ(result, 100);
    EXPECT_TRUE(made.isEmpty()) << "made " << made.join(", ").toStdString();
    EXPECT_TRUE(wav().Modified);

    std::vector<TStereoFrame> frames(size_t(wav().NumSamples));
    ASSERT_EQ(wav().NumSamples, Frames);
    wav().Tmp->ReadFrames(0, Frames, frames.data());
    const std::vector<float> left = [&] {
        std::vector<float> l;
        for (const TStereoFrame &f : frames)
            l.push_back(f.Left);
        return l;
    }();
    // Half a second into the selection the filter has settled.
    const float *inside = left.data() + Rate + Rate / 2;
    EXPECT_LT(dsptest::ToneAmplitude(inside, Rate / 4, 1, 200.0, Rate), 0.3 * 0.01) << "the low tone is 40 dB down";
    EXPECT_NEAR(dsptest::ToneAmplitude(inside, Rate / 4, 1, 5000.0, Rate), 0.3, 0.03) << "the high tone stays";
    const float *before = left.data() + Rate / 2;
    EXPECT_NEAR(dsptest::ToneAmplitude(before, Rate / 4, 1, 200.0, Rate), 0.3, 0.01) << "before the selection";
}
