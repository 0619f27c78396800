// The main window's Save and Save as: an edited document saved over its own
// file and reopened equal, a new name and type through the save dialog,
// failures that keep the document modified and the old file whole, a target
// that another editor reads, the tag-only update of an unchanged MP3, and the
// save question while nobody can answer.
#include "MainFormFixture.h"

#include "ControlTestSupport.h"
#include "DocTestSupport.h"

#include "editor/forms/AskSaveDialog.h"
#include "editor/forms/WavEditor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsEndSignal.h"
#include "foundation/core/config/KlsShutdownComputer.h"
#include "foundation/forms/controls/VclxButton.h"
#include "mainwindow/forms/KlsStatusBar.h"
#include "platform/core/IniFile.h"
#include "platform/core/InstalledService.h"
#include "support/Mp3Tools.h"
#include "wavedata/forms/dialogs/WavSaveDialog.h"
#include "wavedata/forms/dialogs/WavSaveDialogMP3.h"
#include "wavedata/forms/dialogs/WavSaveDialogPCM.h"
#include "wavedata/core/formats/WavFile.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace mainformtest;

namespace {


// Scripted answers for every question but the save dialog, which runs as the
// program shows it, so the test works its file types and option pages.
class DialogsWithRealSaveDialog : public klstest::ScriptedDialogs {
public:
    kls::FileDialogAnswer fileDialog(kls::FileDialogKind Kind, const kls::FileDialogRequest &Request) override
    {
        if (Kind == kls::FileDialogKind::Save && Request.Run)
            return Request.Run();
        return ScriptedDialogs::fileDialog(Kind, Request);
    }
};

// Runs Act on the save dialog once it shows.
void whenSaveDialogShows(std::function<void(TWavSaveDialog *)> Act)
{
    ctltest::whenModalShows<TWavSaveDialog>(std::move(Act));
}

// Chooses entry Text of a list as a click into its drop-down does.
void pickText(QComboBox *List, const QString &Text)
{
    const int index = List->findText(Text);
    ASSERT_GE(index, 0) << Text.toStdString();
    List->setCurrentIndex(index);
    emit List->activated(index);
    emit List->textActivated(Text);
}

// Types Name into the dialog's name box, as a click into the box and typing
// do: the file the dialog had chosen in its list is let go.
void typeName(TWavSaveDialog *Dialog, const QString &Name)
{
    auto *edit = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    edit->setFocus();
    Dialog->findChild<QListView *>(QStringLiteral("listView"))->clearSelection();
    edit->setText(Name);
}

// Types Name and presses Save.
void saveAs(TWavSaveDialog *Dialog, const QString &Name)
{
    typeName(Dialog, Name);
    Dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->buttons().first()->click();
}

// The dialog over the main window, as the user sees it, in the artifacts.
bool savePicture(QWidget *Main, QWidget *Dialog, const QString &Name)
{
    const QPixmap main = Main->grab();
    const QPixmap dialog = Dialog->grab();
    QPixmap picture(main.size().expandedTo(dialog.size() + QSize(80, 80)));
    picture.fill(Qt::darkGray);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, main);
    painter.drawPixmap((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 2, dialog);
    painter.end();
    return picture.save(klstest::artifactsFolder() + Name);
}

QString soxiOf(const QString &Path, const char *Option)
{
    QByteArray out;
    if (!mp3tools::run("soxi", {QString::fromLatin1(Option), Path}, &out))
        return QStringLiteral("soxi failed");
    return QString::fromUtf8(out.trimmed());
}

// Fills Disk once this process has the save's new file open in Folder (one
// without a name, or under a hidden one), as another writer taking the last
// room while the save runs.
void fillWhenWriting(klstest::FullDiskFolder &Disk, const QString &Folder)
{
    auto *watch = new QTimer;
    QObject::connect(watch, &QTimer::timeout, [watch, &Disk, Folder] {
        const QString fds = QStringLiteral("/proc/self/fd/");
        const QString folder = QDir(Folder).canonicalPath() + QLatin1Char('/');
        for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::Files)) {
            char linked[4096];
            const ssize_t n = ::readlink(QFile::encodeName(fds + fd).constData(), linked, sizeof linked);
            const QString link = QFile::decodeName(QByteArray(linked, int(std::max<ssize_t>(n, 0))));
            if (link.startsWith(folder)
                && (link.endsWith(QLatin1String(" (deleted)")) || link.mid(folder.size()).startsWith(QLatin1Char('.')))) {
                Disk.fill();
                watch->stop();
                watch->deleteLater();
                return;
            }
        }
    });
    watch->start(0);
}

class Saving : public MainFormTest {
protected:
    // The documents here are off the time grid; its question has its own
    // tests below.
    void SetUp() override
    {
        MainFormTest::SetUp();
        setIni("Audio", "TimeGrid", "0");
    }
    std::vector<TStereoFrame> frames(int Slot)
    {
        const TWav &wav = form->Documents->Wavs[size_t(Slot)];
        std::vector<TStereoFrame> out(size_t(wav.NumSamples));
        wav.Tmp->ReadFrames(0, wav.NumSamples, out.data());
        return out;
    }
    // An MP3 of Seconds of a tone by lame, titled "Old", in songs/, opened
    // for playing (not in an editor).
    QString openLameMp3(double Seconds)
    {
        const QString wav = file("tone.wav");
        const QString mp3 = file("songs/tone.mp3");
        QDir().mkpath(file("songs"));
        EXPECT_TRUE(mp3tools::soxTone(wav, 44100, 2, Seconds));
        EXPECT_TRUE(mp3tools::lame({"-b", "128", "--tt", "Old"}, wav, mp3));
        EXPECT_TRUE(form->OpenFileIntoSlot(mp3, true, false, 1.0f));
        return mp3;
    }
    // A ramp file in its own folder opened in an editor.
    TWavEditor *editRamp(const QString &Path, int Frames)
    {
        QDir().mkpath(QFileInfo(Path).path());
        EXPECT_TRUE(klstest::writeAll(Path, RampWav(Frames)));
        EXPECT_TRUE(form->OpenFileIntoSlot(Path, true, false, 1.0f));
        if (!form->Session->State.EditMode) {
            form->BtnEdit->SetDown(true);
            form->BtnEditClick();
        }
        settle();
        return form->CurrentEditor();
    }
};

TEST_F(Saving, AnEditedDocumentIsSavedOverItsFileAndReopenedEqual)
{
    start();
    const QString path = file("songs/take.wav");
    TWavEditor *editor = editRamp(path, 200000);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(form->BtnSave->isEnabled());
    editor->SetSelection(1000, 70999);
    editor->EditDelete();
    form->UpdateControls(true);
    ASSERT_TRUE(form->Documents->Wavs[0].Modified);
    EXPECT_TRUE(form->BtnSave->isEnabled());
    const std::vector<TStereoFrame> edited = frames(0);
    ASSERT_EQ(edited.size(), size_t(130000));

    dialogs->answer(kls::MsgResult::Yes); // overwrite
    form->BtnSaveClick();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Text,
              "\"" + path + "\" already exists.\n\nOverwrite the file ?");
    EXPECT_FALSE(form->Documents->Wavs[0].Modified);
    EXPECT_FALSE(form->BtnSave->isEnabled());
    EXPECT_EQ(form->Documents->Wavs[0].FileName, path);
    // Read by sox and by our reader: the edited document, frame for frame.
    QByteArray soxi;
    ASSERT_TRUE(mp3tools::run("soxi", {"-s", path}, &soxi));
    EXPECT_EQ(soxi.trimmed().toInt(), 130000);
    EXPECT_TRUE(doctest::SameFrames(FileFrames(path), edited));
    // The store now reads from the new file and still shows the same frames.
    EXPECT_TRUE(doctest::SameFrames(frames(0), edited));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"take.wav"});

    // Closed without a question and opened again: the same document.
    editor->Frame()->close();
    settle();
    ASSERT_TRUE(form->OpenFileIntoSlot(path, true, false, 1.0f));
    form->BtnEdit->SetDown(true);
    form->BtnEditClick();
    settle();
    EXPECT_TRUE(doctest::SameFrames(frames(form->Documents->Active()), edited));
}

// With a time grid of 75 units a second (588 frames at 44.1 kHz) a document
// off the grid asks before the save dialog; one on the grid does not.
TEST_F(Saving, ADocumentOffTheTimeGridAsksBeforeItIsSaved)
{
    setIni("Audio", "TimeGrid", "75");
    struct Case {
        const char *what;
        int frames;
        std::optional<kls::MsgResult> answer; // none: no question expected
        int first, count;                     // the frames written; count 0: nothing
    } cases[] = {
        {"100 units pass without a question", 58800, std::nullopt, 0, 58800},
        {"No saves every frame", 10000, kls::MsgResult::No, 0, 10000},
        // 17 units remain: two frames off the end, then two off the start.
        {"Yes trims alternately to the grid", 10000, kls::MsgResult::Yes, 2, 9996},
        {"Cancel saves nothing", 10000, kls::MsgResult::Cancel, 0, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        TWavEditor *editor = editRamp(file(QStringLiteral("songs/take%1.wav").arg(++n)), c.frames);
        ASSERT_NE(editor, nullptr);
        const std::vector<TStereoFrame> before = frames(0);
        const QString source = form->Documents->Wavs[0].FileName;
        const QString target = file(QStringLiteral("out/grid%1.wav").arg(n));
        QDir().mkpath(file("out"));
        if (c.answer)
            dialogs->answer(*c.answer);
        if (c.count > 0)
            dialogs->answerFile(target, sfRiffPcm);
        form->MnuFileSaveAsClick();

        const auto asked = dialogs->asked();
        ASSERT_EQ(asked.size(), (c.answer ? 1 : 0) + (c.count > 0 ? 1 : 0));
        if (c.answer) {
            EXPECT_EQ(asked[0].Caption, "Time grid");
            EXPECT_TRUE(asked[0].Text.contains("1/75 second")) << asked[0].Text.toStdString();
        }
        if (c.count == 0) {
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            QByteArray soxi;
            ASSERT_TRUE(mp3tools::run("soxi", {"-s", target}, &soxi));
            EXPECT_EQ(soxi.trimmed().toInt(), c.count);
            EXPECT_TRUE(doctest::SameFrames(FileFrames(target),
                                            std::vector<TStereoFrame>(before.begin() + c.first,
                                                                      before.begin() + c.first + c.count)));
        }
        // A trimmed save is a part of the document: the document keeps its
        // own file and every frame.
        if (c.count > 0 && c.count < c.frames) {
            EXPECT_EQ(form->Documents->Wavs[0].FileName, source);
            EXPECT_TRUE(doctest::SameFrames(frames(0), before));
        }
        form.reset();
        dialogs.emplace();
    }
}

TEST_F(Saving, SaveAsTakesTheNameAndTypeFromTheDialog)
{
    start();
    TWavEditor *editor = editRamp(file("songs/take.wav"), 50000);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(0, 999);
    editor->EditDelete();
    const std::vector<TStereoFrame> edited = frames(0);
    const QString target = file("out/take.kls");
    QDir().mkpath(file("out"));
    dialogs->answerFile(target, 7); // "Klarisonic PCM (*.kls)"
    form->MnuFileSaveAsClick();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, "Save file");
    // The seven own types, in the order of their numbers.
    const QStringList filters = dialogs->asked()[0].Filter.split(";;");
    ASSERT_GE(filters.size(), 7);
    EXPECT_EQ(filters.mid(0, 7),
              QStringList({"Microsoft RIFF PCM (*.wav)", "Microsoft Audio Compression Manager (*.wav)",
                           "MPEG Layer III Encoder Intern (*.mp3)", "MPEG Layer III Encoder Extern (*.mp3)",
                           "Klarisonic Audio Compressor (*.kls)", "Klarisonic ADPCM 4-Bit (*.kls)",
                           "Klarisonic PCM (*.kls)"}));
    EXPECT_EQ(form->Documents->Wavs[0].FileName, target);
    EXPECT_EQ(FileTypeNumber(form->Documents->Wavs[0].FileType), 2);
    EXPECT_FALSE(form->Documents->Wavs[0].Modified);
    EXPECT_TRUE(doctest::SameFrames(FileFrames(target), edited));
    // The source file is as it was.
    EXPECT_EQ(FileFrames(file("songs/take.wav")).size(), size_t(50000));
}

// Save as with a selection in the editor asks what to save: the selection
// alone or the whole document (sox counts the frames written), or nothing.
// The editor's own save request saves the whole document without asking;
// Save as asks also when the selection covers the whole document.
TEST_F(Saving, WithASelectionTheRangeQuestionChoosesWhatIsSaved)
{
    QDir().mkpath(file("out"));
    struct Case {
        const char *name;
        TVclxButton *TAskSaveDialog::*button; // none: no question
        bool editorRequest;
        int frames; // written; 0: nothing
        int first;
        bool selectAll = false; // Edit > Select all, else frames 20000 to 29999
    } cases[] = {
        {"the selection", &TAskSaveDialog::BtnRegion, false, 10000, 20000},
        {"the whole document", &TAskSaveDialog::BtnAll, false, 49000, 0},
        {"cancelled", &TAskSaveDialog::Button3, false, 0, 0},
        {"the editor's save request", nullptr, true, 49000, 0},
        {"everything selected", &TAskSaveDialog::BtnAll, false, 49000, 0, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const QString source = file(QStringLiteral("songs/take%1.wav").arg(++n));
        TWavEditor *editor = editRamp(source, 50000);
        ASSERT_NE(editor, nullptr);
        editor->SetSelection(0, 999);
        editor->EditDelete(); // the document is modified
        const std::vector<TStereoFrame> edited = frames(0);
        if (c.selectAll)
            editor->EditSelectAll();
        else
            editor->SetSelection(20000, 29999);
        ASSERT_TRUE(editor->HasSelection());
        const QString target = file(QStringLiteral("out/part%1.wav").arg(n));
        // The question is answered with the case's button, or with "all"
        // where none should come (the last case: the watcher stays until the
        // test ends).
        const auto asked = std::make_shared<bool>(false);
        if (c.button || c.selectAll) {
            TVclxButton *TAskSaveDialog::*answer = c.button ? c.button : &TAskSaveDialog::BtnAll;
            ctltest::whenModalShows(std::function<bool(QWidget *)>([asked, answer](QWidget *W) {
                auto *d = dynamic_cast<TAskSaveDialog *>(W);
                if (d) {
                    *asked = true;
                    (d->*answer)->Click();
                }
                return d != nullptr;
            }));
        }
        if (c.editorRequest)
            dialogs->answer(kls::MsgResult::Yes); // overwrite its own file
        else if (c.frames > 0)
            dialogs->answerFile(target, sfRiffPcm);
        const bool saved = c.editorRequest ? form->SaveDocument(false, true) : form->SaveDocument(true, false);
        EXPECT_EQ(*asked, c.button != nullptr);
        EXPECT_EQ(saved, c.frames > 0);
        const QString written = c.editorRequest ? source : target;
        if (c.frames == 0) {
            EXPECT_FALSE(QFileInfo::exists(target));
            EXPECT_TRUE(dialogs->asked().isEmpty()) << "no save dialog after Cancel";
        } else {
            EXPECT_EQ(soxiOf(written, "-s"), QString::number(c.frames));
            EXPECT_TRUE(doctest::SameFrames(FileFrames(written),
                                            std::vector<TStereoFrame>(edited.begin() + c.first,
                                                                      edited.begin() + c.first + c.frames)));
        }
        // Only the whole document saved is the document saved.
        const bool whole = c.frames == int(edited.size());
        EXPECT_EQ(form->Documents->Wavs[0].Modified, !whole);
        EXPECT_EQ(form->Documents->Wavs[0].FileName, whole ? written : source);
        EXPECT_TRUE(doctest::SameFrames(frames(0), edited));
        form->Documents->Wavs[0].Modified = false;
        form.reset();
        dialogs.emplace();
    }
}

// After Save as in another format the document is that format: a 24-bit
// WAV at 48 kHz makes a document of 24 bits at 48 kHz (its frames read from
// the new file), and the status bar says so as it does for the file opened
// afresh.
TEST_F(Saving, SaveAsAnotherFormatTheDocumentTakesTheFormatSaved)
{
    start();
    TWavEditor *editor = editRamp(file("songs/take.wav"), 44100);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(0, 99);
    editor->EditDelete();
    QDir().mkpath(file("out"));
    const QString target = file("out/take48.wav");
    DialogsWithRealSaveDialog real;
    whenSaveDialogShows([&](TWavSaveDialog *d) {
        ASSERT_NE(d->PCMPage(), nullptr);
        pickText(d->PCMPage()->coboxBits, "24 Bit");
        pickText(d->PCMPage()->coboxFrequency, "48000 Hz");
        saveAs(d, file("out/take48"));
    });
    ASSERT_TRUE(form->SaveDocument(true, false));
    ASSERT_EQ(soxiOf(target, "-b"), "24");
    ASSERT_EQ(soxiOf(target, "-r"), "48000");
    const TWav &doc = form->Documents->Wavs[0];
    EXPECT_EQ(doc.FileName, target);
    EXPECT_EQ(doc.BitsPerSample, 24);
    EXPECT_EQ(doc.Frequency, 48000);
    EXPECT_EQ(QString::number(doc.NumSamples), soxiOf(target, "-s"));
    EXPECT_TRUE(doctest::SameFrames(frames(0), FileFrames(target)));
    EXPECT_EQ(form->Transport->TotalMs, form->SampleToTime(doc.NumSamples));
    EXPECT_FALSE(doc.Modified);
    EXPECT_TRUE(form->StatusBar->PanelText(2).startsWith("48 kHz 24 bit stereo"))
        << form->StatusBar->PanelText(2).toStdString();
    const QString panel1 = form->StatusBar->PanelText(1);
    // The same file opened in player mode shows the same.
    form->BtnEdit->SetDown(false);
    form->BtnEditClick();
    settle();
    ASSERT_TRUE(form->OpenFileIntoSlot(target, true, false, 1.0f));
    EXPECT_EQ(form->StatusBar->PanelText(1), panel1);
    EXPECT_TRUE(form->StatusBar->PanelText(2).startsWith("48 kHz 24 bit stereo"));
}

TEST_F(Saving, AFailedSaveKeepsTheDocumentModifiedAndTheFileWhole)
{
    start();
    const QString path = file("songs/take.wav");
    // The folder's disk fills up while the save runs: the ramp takes 1.2 MB,
    // the edited document as much again, and there is room for both until
    // another writer takes the rest.
    klstest::FullDiskFolder disk(file("songs"), 3 << 20);
    TWavEditor *editor = editRamp(path, 300000);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(0, 999);
    editor->EditDelete();
    const QByteArray before = klstest::readAll(path);
    struct Case {
        const char *name;
        bool saveAs;
        QString target;
        bool diskFills;
        int error;
    };
    const Case cases[] = {
        {"the disk is full", false, path, true, disk.error()},
        {"the folder does not exist", true, file("gone/take.wav"), false, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.saveAs)
            dialogs->answerFile(c.target);
        else
            dialogs->answer(kls::MsgResult::Yes); // overwrite
        dialogs->answer(kls::MsgResult::Ok);
        // A write that fails inside the block loop shows the loop's box,
        // then the driver's.
        if (c.diskFills)
            dialogs->answer(kls::MsgResult::Ok);
        const qsizetype askedBefore = dialogs->asked().size();
        if (c.diskFills)
            fillWhenWriting(disk, file("songs"));
        EXPECT_FALSE(form->SaveDocument(c.saveAs, false));
        disk.unfill();
        // The boxes name the file ("ErrorWhileSaving" + " " + name); the
        // system's reason goes to the log.
        (void)c.error;
        const auto asked = dialogs->asked();
        const QString says = "Error while saving " + c.target;
        EXPECT_EQ(std::count_if(asked.begin() + askedBefore, asked.end(), [&](const auto &A) { return A.Text == says; }),
                  c.diskFills ? 2 : 1);
        EXPECT_EQ(asked.last().Text, says);
        EXPECT_TRUE(form->Documents->Wavs[0].Modified);
        EXPECT_EQ(form->Documents->Wavs[0].FileName, path);
        EXPECT_EQ(klstest::readAll(path), before);
        EXPECT_EQ(QDir(file("songs")).entryList(QDir::Files | QDir::Hidden), QStringList{"take.wav"});
        EXPECT_FALSE(QFileInfo::exists(file("gone")));
    }
    EXPECT_EQ(frames(0).size(), size_t(299000));
    form->Documents->Wavs[0].Modified = false;
}

// A document read from its own file, on a disk without room for a second
// copy: it is written in the temporary folder and then takes the old file's
// place; nothing is left in either folder.
TEST_F(Saving, WithoutRoomBesideItsFileTheDocumentIsWrittenInTheTemporaryFolder)
{
    const QString temp = file("scratch/");
    QDir().mkpath(temp);
    setIni("Path", "Temp", temp);
    start();
    const QString path = file("songs/take.wav");
    // The ramp takes 1.2 MB of the 2 MB: the edited document fits only
    // once the old file is gone.
    klstest::FullDiskFolder disk(file("songs"), 2 << 20);
    if (!disk.ownFileSystem())
        GTEST_SKIP() << "needs a file system of its own for the folder";
    TWavEditor *editor = editRamp(path, 300000);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(0, 999);
    editor->EditDelete();
    const std::vector<TStereoFrame> edited = frames(0);
    ASSERT_EQ(edited.size(), size_t(299000));

    dialogs->answer(kls::MsgResult::Yes); // overwrite
    const qsizetype before = dialogs->asked().size();
    EXPECT_TRUE(form->SaveDocument(false, false));
    EXPECT_EQ(dialogs->asked().size(), before + 1) << dialogs->asked().last().Text.toStdString();
    EXPECT_FALSE(form->Documents->Wavs[0].Modified);
    EXPECT_EQ(form->Documents->Wavs[0].FileName, path);
    QByteArray soxi;
    ASSERT_TRUE(mp3tools::run("soxi", {"-s", path}, &soxi));
    EXPECT_EQ(soxi.trimmed().toInt(), 299000);
    EXPECT_TRUE(doctest::SameFrames(FileFrames(path), edited));
    EXPECT_TRUE(doctest::SameFrames(frames(0), edited)) << "the store reads the new file";
    EXPECT_EQ(QDir(file("songs")).entryList(QDir::Files | QDir::Hidden), QStringList{"take.wav"});
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Save as of an unchanged MP3 under a new name onto a disk that fills up:
// the tagged copy fails with one box that says why, and nothing is left.
TEST_F(Saving, ACopyOntoAFullDiskSaysWhy)
{
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    const QString mp3 = openLameMp3(5.0);
    TWav &doc = form->Documents->Wavs[0];
    doc.ID3v2->SetEnabled(true);
    doc.ID3v2->SetTitle("Renamed");
    doc.TagsModified = true;
    klstest::FullDiskFolder disk(file("out"), 1 << 20);
    const QString target = file("out/renamed.mp3");
    dialogs->answerFile(target);
    dialogs->answer(kls::MsgResult::Ok);
    fillWhenWriting(disk, file("out"));
    EXPECT_FALSE(form->SaveDocument(true, false));
    disk.unfill();
    ASSERT_FALSE(dialogs->asked().isEmpty());
    EXPECT_EQ(dialogs->asked().last().Text, "Error while saving " + target + "\n\n" + disk.reason());
    EXPECT_TRUE(QDir(file("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(form->Documents->Wavs[0].FileName, mp3);
}

TEST_F(Saving, ATargetThatAnotherEditorReadsIsRefused)
{
    start();
    const QString first = file("songs/one.wav");
    ASSERT_NE(editRamp(first, 10000), nullptr);
    TWavEditor *second = editRamp(file("songs/two.wav"), 20000);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(form->Documents->Active(), 1);
    second->SetSelection(0, 999);
    second->EditDelete();
    const klstest::FileSnapshot before = klstest::snapshotOf(first);
    dialogs->answerFile(first);
    dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(form->SaveDocument(true, false));
    EXPECT_EQ(dialogs->asked().last().Text,
              first + "\n\nThe file is open in another editor and cannot be overwritten.");
    EXPECT_EQ(klstest::snapshotOf(first), before);
    EXPECT_TRUE(form->Documents->Wavs[1].Modified);
    form->Documents->Wavs[1].Modified = false;
}

TEST_F(Saving, OnlyTheTagsOfAnUnchangedMp3AreWritten)
{
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    const QString wav = file("tone.wav");
    const QString mp3 = file("songs/tone.mp3");
    QDir().mkpath(file("songs"));
    ASSERT_TRUE(mp3tools::soxTone(wav, 44100, 2, 1.0));
    ASSERT_TRUE(mp3tools::lame({"-b", "128", "--tt", "Old"}, wav, mp3));
    ASSERT_TRUE(form->OpenFileIntoSlot(mp3, true, false, 1.0f));
    ASSERT_FALSE(form->Session->State.EditMode);
    TWav &doc = form->Documents->Wavs[0];
    const QByteArray audioBefore = klstest::readAll(mp3).mid(int(RenderTagBytes(*doc.ID3v2).size()));
    doc.ID3v2->SetEnabled(true);
    doc.ID3v2->SetTitle("New title");
    doc.TagsModified = true;
    form->UpdateControls(true);
    EXPECT_TRUE(form->BtnSave->isEnabled());
    dialogs->answer(kls::MsgResult::Yes);
    form->BtnSaveClick();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_TRUE(dialogs->asked()[0].Text.endsWith("Overwrite the song information in the file ?"));
    EXPECT_TRUE(mp3tools::eyeD3(mp3).contains("New title"));
    EXPECT_FALSE(form->Documents->Wavs[0].TagsModified);
    // The audio frames are the same bytes.
    EXPECT_TRUE(klstest::readAll(mp3).contains(audioBefore.right(audioBefore.size() - 4096)));
}

// Save as of an unchanged MP3 with an edited title: the file is copied byte
// for byte behind the new tag, nothing is encoded again.
TEST_F(Saving, AnUnchangedMp3UnderANewNameIsCopiedWithItsNewTag)
{
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    const QString mp3 = openLameMp3(1.0);
    const QString target = file("out/renamed.mp3");
    QDir().mkpath(file("out"));
    TWav &doc = form->Documents->Wavs[0];
    const QByteArray source = klstest::readAll(mp3);
    const QByteArray audio = source.mid(int(RenderTagBytes(*doc.ID3v2).size()));
    doc.ID3v2->SetEnabled(true);
    doc.ID3v2->SetTitle("Renamed");
    doc.TagsModified = true;
    dialogs->answerFile(target);
    ASSERT_TRUE(form->SaveDocument(true, false));
    EXPECT_TRUE(mp3tools::eyeD3(target).contains("Renamed"));
    const QByteArray copy = klstest::readAll(target);
    // Everything behind the old tag, to the last byte, follows the new tag.
    ASSERT_GT(copy.size(), audio.size());
    EXPECT_EQ(copy.right(audio.size()), audio);
    EXPECT_EQ(klstest::readAll(mp3), source);
    EXPECT_EQ(form->Documents->Wavs[0].FileName, target);
}

// Save as through the save dialog: the file type and the option page the user
// chose decide what is written; sox reads the files back.
TEST_F(Saving, SaveAsWritesTheTypeAndOptionsChosenInTheSaveDialog)
{
    start();
    TWavEditor *editor = editRamp(file("songs/take.wav"), 100000);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(0, 999);
    editor->EditDelete();
    const std::vector<TStereoFrame> edited = frames(0);
    QDir().mkpath(file("out"));
    DialogsWithRealSaveDialog real;

    {
        SCOPED_TRACE("RIFF PCM at 24 bits");
        whenSaveDialogShows([&](TWavSaveDialog *d) {
            EXPECT_EQ(d->windowTitle(), "Save file");
            ASSERT_NE(d->PCMPage(), nullptr) << "a 16-bit WAV document starts on the PCM type";
            EXPECT_EQ(d->PCMPage()->coboxBits->currentText(), "16 Bit");
            pickText(d->PCMPage()->coboxBits, "24 Bit");
            typeName(d, file("out/take24"));
            QApplication::processEvents();
            EXPECT_TRUE(savePicture(form.get(), d, "main-save-dialog-pcm24.png"));
            saveAs(d, file("out/take24"));
        });
        ASSERT_TRUE(form->SaveDocument(true, false));
        const QString target = file("out/take24.wav");
        EXPECT_EQ(soxiOf(target, "-b"), "24");
        EXPECT_EQ(soxiOf(target, "-e"), "Signed Integer PCM");
        EXPECT_EQ(soxiOf(target, "-s"), "99000");
        EXPECT_EQ(soxiOf(target, "-c"), "2");
        EXPECT_TRUE(doctest::SameFrames(FileFrames(target), edited));
        EXPECT_EQ(form->Documents->Wavs[0].FileName, target);
        EXPECT_EQ(FileTypeNumber(form->Documents->Wavs[0].FileType), 1);
        EXPECT_FALSE(form->Documents->Wavs[0].Modified);
    }
    {
        SCOPED_TRACE("MP3 through the encoder library at 96 kbit/s");
        editor->SetSelection(0, 999);
        editor->EditDelete();
        whenSaveDialogShows([&](TWavSaveDialog *d) {
            pickText(d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")), "MPEG Layer III Encoder Intern (*.mp3)");
            ASSERT_NE(d->MP3Page(), nullptr);
            pickText(d->MP3Page()->coboxBitrate, "96 kbps");
            QApplication::processEvents();
            EXPECT_TRUE(savePicture(form.get(), d, "main-save-dialog-mp3.png"));
            saveAs(d, file("out/take"));
        });
        ASSERT_TRUE(form->SaveDocument(true, false));
        const QString target = file("out/take.mp3");
        // eyeD3 and mpg123 read it: 96 kbit/s, and the 98,000 frames (plus
        // the encoder's delay and padding) at the rate the encoder chose.
        const QString info = mp3tools::eyeD3(target);
        EXPECT_TRUE(info.contains("MPEG1, Layer III")) << info.toStdString();
        EXPECT_TRUE(info.contains("[ 96 kb/s @ ")) << info.toStdString();
        const QRegularExpressionMatch rate = QRegularExpression("@ (\\d+) Hz").match(info);
        ASSERT_TRUE(rate.hasMatch()) << info.toStdString();
        const double seconds = double(mp3tools::mpg123Decode(target).size()) / 2 / rate.captured(1).toDouble();
        EXPECT_NEAR(seconds, 98000.0 / 44100, 0.1);
        EXPECT_EQ(form->Documents->Wavs[0].FileName, target);
        EXPECT_EQ(FileTypeNumber(form->Documents->Wavs[0].FileType), 3);
        // The page's settings became the encoder's defaults.
        TIniFile ini(CfgIniFileName());
        EXPECT_EQ(ini.ReadInteger("MP3Encoder", "kbps", 0), 96);
    }
    {
        SCOPED_TRACE("cancelled: nothing is written");
        editor->SetSelection(0, 999);
        editor->EditDelete();
        whenSaveDialogShows([&](TWavSaveDialog *d) { d->reject(); });
        EXPECT_FALSE(form->SaveDocument(true, false));
        EXPECT_TRUE(form->Documents->Wavs[0].Modified);
        EXPECT_EQ(QDir(file("out")).entryList(QDir::Files), (QStringList{"take.mp3", "take24.wav"}));
        form->Documents->Wavs[0].Modified = false;
    }
}

// The end-of-job sound after a save that took more than ten seconds, when the
// setting asks for it. The clock moves eleven seconds whenever the save lets
// events run. The requests are counted where the main window's player would
// take them: whether the sound is still playing when the save returns
// depends on how soon the player's thread gives up on a device that does not
// play (the player itself is tested on its own).
TEST_F(Saving, ALongSavePlaysTheEndOfJobSound)
{
    start();
    struct CountingPlayer : kls::EndSignalPlayer {
        void play() override { ++requests; }
        int requests = 0;
    } player;
    const kls::ScopedService<kls::EndSignalPlayer, kls::setEndSignalPlayer> installed(player);
    TWavEditor *editor = editRamp(file("songs/take.wav"), 300000);
    ASSERT_NE(editor, nullptr);
    struct Case {
        const char *name;
        bool setting;
        int msPerStep;
        bool plays;
    };
    const Case cases[] = {
        {"a long save with the setting on", true, 11000, true},
        {"a quick save", true, 0, false},
        {"a long save with the setting off", false, 11000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form->Cfg.AcousticEndSignal = c.setting;
        editor->SetSelection(0, 9);
        editor->EditDelete();
        QTimer steps;
        steps.setInterval(0);
        QObject::connect(&steps, &QTimer::timeout, [&] { clock.advance(c.msPerStep); });
        dialogs->answer(kls::MsgResult::Yes); // overwrite
        player.requests = 0;
        steps.start();
        EXPECT_TRUE(form->SaveDocument(false, false));
        steps.stop();
        EXPECT_EQ(player.requests, c.plays ? 1 : 0);
    }
}

TEST_F(Saving, NobodyToAnswerKeepsTheModifiedDocument)
{
    start();
    TWavEditor *editor = editRamp(file("songs/take.wav"), 10000);
    ASSERT_NE(editor, nullptr);
    editor->SetSelection(0, 999);
    editor->EditDelete();
    struct Case {
        const char *name;
        bool &(*flag)(TMainForm &);
    };
    const Case cases[] = {
        {"a remote command runs", [](TMainForm &F) -> bool & { return F.Session->RemoteCommandActive; }},
        {"a timer recording runs", [](TMainForm &F) -> bool & { return F.Session->State.TimerRecordingActive; }},
        {"a shutdown was requested", [](TMainForm &F) -> bool & { return F.Session->State.ShutdownRequested; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.flag(*form) = true;
        EXPECT_EQ(form->QuerySaveModified(), int(kls::MsgResult::Cancel));
        editor->Frame()->close();
        settle();
        EXPECT_EQ(form->Editors[0], editor);
        EXPECT_TRUE(form->Documents->Wavs[0].Modified);
        EXPECT_EQ(form->Documents->Wavs[0].NumSamples, 9000);
        c.flag(*form) = false;
    }
    // A finished job's count-down ran out and the computer goes off.
    SetComputerShuttingDown(true);
    EXPECT_EQ(form->QuerySaveModified(), int(kls::MsgResult::Cancel));
    SetComputerShuttingDown(false);
    EXPECT_TRUE(form->Documents->Wavs[0].Modified);
    EXPECT_TRUE(dialogs->asked().isEmpty());
    // Nothing modified: the automatic No stays.
    form->Documents->Wavs[0].Modified = false;
    form->Session->RemoteCommandActive = true;
    EXPECT_EQ(form->QuerySaveModified(), int(kls::MsgResult::No));
    form->Session->RemoteCommandActive = false;
}

} // namespace

namespace {

// A compressed WAV played from its file, unchanged: keeping the compression
// under a new name copies the file byte for byte; not keeping it saves PCM.
TEST_F(Saving, ACompressedWavAsksWhetherToKeepItsCompression)
{
    setIni("Flags", "AutoOpenEditor", "0");
    start();
    const QString source = file("songs/adpcm.wav");
    QDir().mkpath(file("songs"));
    QDir().mkpath(file("out"));
    ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", "22050", "-c", "1", "-e", "ima-adpcm", source, "synth", "1", "sine",
                                      "440"}));
    ASSERT_TRUE(form->OpenFileIntoSlot(source, true, false, 1.0f));
    ASSERT_EQ(FileFormatNumber(form->Documents->Wavs[0].FileFormat), 0x11);
    struct Case {
        const char *name;
        kls::MsgResult answer;
        const char *target;
        bool copied;
        const char *soxEncoding;
    };
    const Case cases[] = {
        {"Yes keeps it: a byte copy", kls::MsgResult::Yes, "out/kept.wav", true, "IMA ADPCM"},
        {"No saves PCM", kls::MsgResult::No, "out/pcm.wav", false, "Signed Integer PCM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->answer(c.answer);
        dialogs->answerFile(file(c.target));
        ASSERT_TRUE(form->SaveDocument(false, false));
        EXPECT_EQ(dialogs->asked().first().Text,
                  "The file is compressed.\n\nSave it in the same format again? (No: PCM)");
        EXPECT_EQ(klstest::readAll(file(c.target)) == klstest::readAll(source), c.copied);
        QByteArray encoding;
        ASSERT_TRUE(mp3tools::run("soxi", {"-e", file(c.target)}, &encoding));
        EXPECT_EQ(encoding.trimmed(), QByteArray(c.soxEncoding));
        // The document is now the file written, played from it.
        EXPECT_EQ(form->Documents->Wavs[0].FileName, file(c.target));
        dialogs.emplace();
        ASSERT_TRUE(form->OpenFileIntoSlot(source, true, false, 1.0f));
    }
}

} // namespace
