// The burner's main window on a simulated writer: adding tracks (and
// refusing files with the reason), the grid and the track objects in the
// same order whatever moves them, pauses, the CD size, list files in and
// out (damaged ones reported, nothing burnt), the question before a changed
// list is dropped, the disc state, and a burn from the Burn button to the
// result.
#include "BurnerFormFixture.h"

#include "ControlTestSupport.h"
#include "cdengine/core/CDBurnListFile.h"
#include "cdengine/core/CdBurnDevice.h"
#include "cdengine/core/CdBurnTrack.h"
#include "cdburner/forms/CdBurnEraseProcessForm.h"
#include "cdburner/forms/CdBurnForm.h"
#include "cdburner/forms/CdBurnPauseForm.h"
#include "cdburner/forms/CdBurnProcessForm.h"
#include "cdburner/forms/CdBurnStartDialog.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "foundation/core/config/KlsCfg.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/IniFile.h"
#include "platform/qtdialogs/QtDialogService.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace kls::cdrom;
using cdbtest::WaitFor;

namespace {

class MainWindow : public BurnerForms {
protected:
    void SetUp() override
    {
        BurnerForms::SetUp();
        Files = MakeFiles();
    }
    void TearDown() override
    {
        delete Form;
        BurnerForms::TearDown();
    }
    TKlsCDBurnForm *Make(QStringList Arguments = {QStringLiteral("-nosplash")})
    {
        Form = new TKlsCDBurnForm(Arguments);
        Form->show();
        return Form;
    }
    QString Cell(int Row, int Column) const
    {
        QTableWidgetItem *item = Form->grid->item(Row - 1, Column);
        return item ? item->text() : QString();
    }
    // The grid's file column and the track objects, in their orders.
    QStringList GridFiles() const
    {
        QStringList names;
        for (int r = 1; r <= Form->Tracks()->Count(); ++r)
            names << QFileInfo(Cell(r, 3)).completeBaseName();
        return names;
    }
    QStringList TrackNames() const
    {
        QStringList names;
        for (int i = 0; i < Form->Tracks()->Count(); ++i)
            names << Form->Tracks()->Get(i)->Name();
        return names;
    }

    QStringList Files;
    TKlsCDBurnForm *Form = nullptr;
};

TEST_F(MainWindow, AddedTracksFillTheGridAndTheCdSize)
{
    Make();
    EXPECT_EQ(Form->windowTitle(), T("Caption"));
    // The drive by its name and its device, as this system names it (the
    // letter stays only on the command line the main program speaks).
    EXPECT_EQ(Form->cbxDevice->currentText(), "KLSVEND SIM-RW 52X (/dev/sr0)");
    EXPECT_EQ(Form->StatusPanel(0), "CD-R");
    EXPECT_EQ(Form->StatusPanel(1), T("DiskEmpty"));
    EXPECT_EQ(Form->StatusPanel(3), T("NewProject"));
    EXPECT_EQ(Form->FreeTimeMs(), 74 * 60000);
    Dialogs->answerFiles(Files);
    Form->BtnAddClick();
    ASSERT_EQ(Form->Tracks()->Count(), 5);
    ASSERT_EQ(Form->grid->rowCount(), 5);
    EXPECT_EQ(Cell(1, 0), "1");
    EXPECT_EQ(Cell(5, 0), "5");
    EXPECT_EQ(Cell(2, 1), "00:02.00");
    EXPECT_EQ(Cell(1, 2), "00:01.04"); // 78 sectors: 1.04 s
    EXPECT_EQ(Cell(3, 3), "Track 3.wav");
    EXPECT_EQ(Form->grid->horizontalHeaderItem(5)->text(), T("gridArtist"));
    // Five pauses of 2 s and the lengths of 78, 31, 38, 104 and 6 sectors,
    // each in whole milliseconds.
    int total = 5 * 2000;
    for (int sectors : {78, 31, 38, 104, 6})
        total += int(std::lrint(sectors * 1000.0 / 75));
    EXPECT_EQ(Form->TotalMs(), total);
    EXPECT_EQ(Form->CDSizeLabel->text(),
              QString::asprintf("%02d:%02d.%02d", total / 60000, total / 1000 % 60, total % 1000 / 10));
    EXPECT_EQ(Form->CDSizeGauge->value(), 0);
    EXPECT_TRUE(Form->Modified());
    Form->grid->setCurrentCell(2, 3);
    EXPECT_EQ(Form->SelectedTrackLabel->text(), T("Track") + " 3   " + Files[2]);
    Form->resize(900, 500);
    ASSERT_TRUE(WaitFor([this] { return !Form->ResizeTimer->isActive(); }));
    // The file column takes the room that is left, title and artist up to a fifth each.
    EXPECT_GT(Form->grid->columnWidth(3), Form->grid->columnWidth(2));
    EXPECT_GT(Form->grid->columnWidth(4), 100);
    ctltest::saveArtifact(Form, QStringLiteral("cdburner-main-window"));

    // Files the burner cannot take are named, with the reason.
    klstest::writeAll(Dir.file("notes.wav"), "just text");
    Dialogs->answer(kls::MsgResult::Ok);
    Form->AddFiles({Dir.file("notes.wav"), Dir.file("gone.mp3"), Files[0]});
    const kls::ScriptedDialogService::Asked box = Dialogs->asked().last();
    EXPECT_TRUE(box.Text.contains(T("MsgFilesRefused")));
    EXPECT_TRUE(box.Text.contains(Dir.file("notes.wav") + ": " + T("MsgTrackCannotRead")));
    EXPECT_TRUE(box.Text.contains(Dir.file("gone.mp3") + ": " + T("MsgTrackNotFound")));
    EXPECT_EQ(Form->Tracks()->Count(), 6);
}

// The window speaks the main program's language, read from its ini as the
// main program reads it, with the burner's own default: German when none is
// stored or the stored text is no number.
TEST_F(MainWindow, TheLanguageIsTheMainProgramsElseGerman)
{
    const struct {
        const char *Name;
        const char *ProgramIni;
        const char *FileColumn;
    } cases[] = {
        {"English", "[Default]\nLanguage=1\n", "File"},
        {"German", "[Default]\nLanguage=0\n", "Datei"},
        {"none stored", "[Window]\nMaximized=0\n", "Datei"},
        {"no number", "[default]\nlanguage=English\n", "Datei"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(klstest::writeAll(SuiteIniFileName(), c.ProgramIni));
        delete Form;
        Make();
        EXPECT_EQ(Form->grid->horizontalHeaderItem(3)->text(), c.FileColumn);
    }
}

TEST_F(MainWindow, EveryButtonShowsItsWholeCaptionInEitherLanguage)
{
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        TIniFile(CfgFolder() + QStringLiteral("klarisonic.ini"))
            .WriteInteger(QStringLiteral("Default"), QStringLiteral("Language"), language);
        delete Form;
        Make();
        Form->resize(Form->minimumSize()); // the narrowest the user can make it
        ASSERT_TRUE(WaitFor([this] { return Form->width() == Form->minimumWidth(); }));
        QCoreApplication::processEvents();
        // Left to right, each whole: wide enough for its caption, clear of the
        // next, and inside the window.
        const QList<QWidget *> bar = {Form->BtnNew,  Form->BtnLoad, Form->BtnSave, Form->BtnAdd,
                                      Form->BtnRemove, Form->BtnUp, Form->BtnDown, Form->BtnPlay,
                                      Form->cbxDevice, Form->BtnEject, Form->BtnInfo, Form->BtnErase,
                                      Form->BtnBurn};
        int left = 0;
        for (QWidget *w : bar) {
            const QRect at(w->mapTo(Form, QPoint(0, 0)), w->size());
            EXPECT_GE(at.left(), left) << w->objectName().toStdString();
            EXPECT_LE(at.right(), Form->width() - 1) << w->objectName().toStdString();
            left = at.right() + 1;
            if (auto *b = qobject_cast<TVclxButton *>(w)) {
                EXPECT_FALSE(b->Caption().startsWith(QLatin1Char('#'))) << b->objectName().toStdString();
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->Caption()) + 8)
                    << b->objectName().toStdString() << " " << b->Caption().toStdString();
            }
        }
        EXPECT_GE(Form->cbxDevice->width(), 200);
        // The drive box shows its whole text, the device at its end.
        QStyleOptionComboBox box;
        box.initFrom(Form->cbxDevice);
        box.currentText = Form->cbxDevice->currentText();
        const QRect field = Form->cbxDevice->style()->subControlRect(QStyle::CC_ComboBox, &box,
                                                                     QStyle::SC_ComboBoxEditField, Form->cbxDevice);
        EXPECT_TRUE(box.currentText.endsWith(QLatin1Char(')'))) << box.currentText.toStdString();
        EXPECT_GE(field.width(), Form->cbxDevice->fontMetrics().horizontalAdvance(box.currentText))
            << box.currentText.toStdString();
        if (language == 0)
            ctltest::saveArtifact(Form, QStringLiteral("cdburner-main-window-german"));
    }
}

TEST_F(MainWindow, ThePreviewPlaysOnlyWhereASoundOutputOpens)
{
    ASSERT_TRUE(kls::mm::SelectPcmBackend(QStringLiteral("virtual")));
    kls::mm::VirtualPcmBackend::Instance().Reset();
    Make();
    Dialogs->answerFiles(Files);
    Form->BtnAddClick();
    Form->grid->setCurrentCell(0, 3);
    // A device that does not open: no panel whose position never moves.
    kls::mm::VirtualPcmBackend::Instance().FailNextOpen();
    Form->BtnPlayClick();
    EXPECT_FALSE(Form->Previewing());
    EXPECT_FALSE(Form->PlayPanel->isVisibleTo(Form));
    // One that opens: the panel shows the track's length, over the top bar
    // 8 pixels right of the Play button.
    QTest::mouseClick(Form->BtnPlay, Qt::LeftButton);
    EXPECT_TRUE(Form->Previewing());
    EXPECT_TRUE(Form->PlayPanel->isVisibleTo(Form));
    EXPECT_EQ(Form->PlayPanel->parentWidget(), Form->BtnPlay->parentWidget());
    EXPECT_EQ(Form->PlayPanel->x(), Form->BtnPlay->x() + Form->BtnPlay->width() + 8);
    EXPECT_EQ(Form->PlayPanel->y(), Form->BtnPlay->y());
    EXPECT_EQ(Form->PlaySizeLabel->text(), Form->Tracks()->Get(0)->LengthText());
    Form->BtnPlayClick();
    EXPECT_FALSE(Form->Previewing());
    kls::mm::SelectPcmBackend(QStringLiteral("alsa"));
}

TEST_F(MainWindow, TheBurntOrderIsTheShownOrderWhateverMovesTheRows)
{
    Make();
    Form->AddFiles(Files);
    const QStringList start{"Track 1", "Track 2", "Track 3", "Track 4", "Track 5"};
    ASSERT_EQ(TrackNames(), start);
    // Dragging the first row below the third.
    Form->grid->verticalHeader()->moveSection(0, 2);
    EXPECT_EQ(GridFiles(), (QStringList{"Track 2", "Track 3", "Track 1", "Track 4", "Track 5"}));
    EXPECT_EQ(TrackNames(), GridFiles());
    EXPECT_EQ(Cell(3, 0), "3");
    // The grid shows its rows in their own order again, nothing left moved.
    EXPECT_EQ(Form->grid->verticalHeader()->visualIndex(0), 0);
    // The same with the mouse, by the row header the user can see and grab:
    // the third row dragged onto the first.
    QHeaderView *handle = Form->grid->verticalHeader();
    ASSERT_GE(handle->width(), 10);
    const int x = handle->width() / 2;
    const QPoint from(x, handle->sectionViewportPosition(2) + handle->sectionSize(2) / 2);
    QTest::mousePress(handle->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    for (int y = from.y(); y >= handle->sectionViewportPosition(0) + 2; y -= 4)
        QTest::mouseMove(handle->viewport(), QPoint(x, y));
    QTest::mouseRelease(handle->viewport(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(x, handle->sectionViewportPosition(0) + 2));
    EXPECT_EQ(GridFiles(), (QStringList{"Track 1", "Track 2", "Track 3", "Track 4", "Track 5"}));
    EXPECT_EQ(TrackNames(), GridFiles());
    Form->grid->verticalHeader()->moveSection(0, 2);
    EXPECT_EQ(GridFiles(), (QStringList{"Track 2", "Track 3", "Track 1", "Track 4", "Track 5"}));
    // The buttons.
    Form->grid->setCurrentCell(4, 1);
    Form->BtnUpClick();
    EXPECT_EQ(TrackNames(), (QStringList{"Track 2", "Track 3", "Track 1", "Track 5", "Track 4"}));
    EXPECT_EQ(Form->grid->currentRow(), 3);
    Form->grid->setCurrentCell(4, 1);
    Form->BtnDownClick(); // the last row stays
    Form->grid->setCurrentCell(0, 1);
    Form->BtnUpClick(); // the first row stays
    EXPECT_EQ(TrackNames(), GridFiles());
    EXPECT_EQ(TrackNames(), (QStringList{"Track 2", "Track 3", "Track 1", "Track 5", "Track 4"}));
    // Titles typed in travel with their rows.
    Form->grid->item(0, 4)->setText(QStringLiteral("Zwei"));
    Form->MoveRow(1, 5);
    EXPECT_EQ(Cell(5, 4), "Zwei");
    EXPECT_EQ(TrackNames().last(), "Track 2");
    // Removing.
    Form->grid->setCurrentCell(0, 1);
    Form->BtnRemoveClick();
    EXPECT_EQ(TrackNames(), GridFiles());
    EXPECT_EQ(Form->grid->rowCount(), 4);
    EXPECT_EQ(Cell(4, 0), "4");
}

TEST_F(MainWindow, PausesAreEditedFromTheSecondTrackOn)
{
    Make();
    Form->AddFiles(Files);
    ctltest::whenModalShows<TEditPauseForm>([](TEditPauseForm *E) {
        E->sedPause->SetValue(0.5);
        E->cbAllTracks->setChecked(true);
        E->accept();
    });
    Form->EditPause(3);
    for (int r = 2; r <= 5; ++r)
        EXPECT_EQ(Cell(r, 1), "00:00.49") << r; // 37 sectors
    EXPECT_EQ(Cell(1, 1), "00:02.00");
    EXPECT_EQ(Form->Tracks()->Get(3)->PauseSectors(), 37);
    Form->EditPause(1); // nothing opens for the first track
    EXPECT_EQ(Form->Tracks()->Get(0)->Pause(), 2000);
}

TEST_F(MainWindow, ListFilesRoundTripAndDamagedOnesAreReported)
{
    Make();
    Form->AddFiles(Files);
    Form->grid->item(1, 4)->setText(QStringLiteral("Überschrift"));
    Form->grid->item(1, 5)->setText(QStringLiteral("Ærø"));
    const QString list = Dir.file("my list.kcd");
    ASSERT_TRUE(Form->SaveProject(list, false));
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(Form->StatusPanel(3), list);
    TCDBurnList written;
    ASSERT_EQ(ReadCDBurnList(list, written), TCDBurnListError::None);
    EXPECT_EQ(written.Tracks[1].Title, "Überschrift");
    EXPECT_EQ(written.Tracks[1].File, Files[1]);
    EXPECT_EQ(written.Tracks[2].Pause, 2000);

    Form->BtnNewClick();
    EXPECT_EQ(Form->Tracks()->Count(), 0);
    ASSERT_TRUE(Form->LoadProject(list));
    EXPECT_EQ(Form->Tracks()->Count(), 5);
    EXPECT_EQ(Cell(2, 4), "Überschrift");
    EXPECT_EQ(Cell(2, 5), "Ærø");
    // A loaded row's file column shows the list's "File" value, the whole
    // path; an added track shows its file's name. The tip is the path.
    EXPECT_EQ(Cell(2, 3), Files[1]);
    EXPECT_EQ(Form->grid->item(1, 3)->toolTip(), Files[1]);
    Form->BtnNewClick();
    Form->AddFiles({Files[1]});
    EXPECT_EQ(Cell(1, 3), QFileInfo(Files[1]).fileName());
    EXPECT_EQ(Form->grid->item(0, 3)->toolTip(), Files[1]);
    ASSERT_TRUE(Form->LoadProject(list));

    // Damaged lists: a file that is no list leaves the window's list as it
    // is; a list with missing files loads the rest and names what it left.
    klstest::writeAll(Dir.file("binary.kcd"), QByteArray(3000, '\0'));
    Dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(Form->LoadProject(Dir.file("binary.kcd")));
    EXPECT_TRUE(Dialogs->asked().last().Text.contains(T("MsgListNotAList")));
    EXPECT_EQ(Form->Tracks()->Count(), 5);
    klstest::writeAll(Dir.file("holes.kcd"), ("[Track01]\nFile=" + Files[0] + "\n[Track02]\nFile=" +
                                              Dir.file("missing.wav") + "\n[Track03]\nFile=" + Files[2] +
                                              "\nPause=soon\n")
                                                 .toUtf8());
    Dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(Form->LoadProject(Dir.file("holes.kcd")));
    const QString text = Dialogs->asked().last().Text;
    EXPECT_TRUE(text.contains("Track02: " + Dir.file("missing.wav") + ": " + T("MsgTrackNotFound"))) << text.toStdString();
    // A pause that is no number is the default, and no track is lost by it.
    EXPECT_FALSE(text.contains("Track03")) << text.toStdString();
    EXPECT_EQ(Form->Tracks()->Count(), 2);
    EXPECT_EQ(Cell(2, 1), "00:02.00");
}

TEST_F(MainWindow, AChangedListIsNotDroppedWithoutAsking)
{
    Make();
    Form->AddFiles(Files);
    Dialogs->answer(kls::MsgResult::Cancel);
    Form->BtnNewClick();
    EXPECT_EQ(Dialogs->asked().last().Text, T("MsgSaveChanges"));
    EXPECT_EQ(Form->Tracks()->Count(), 5);
    // Yes saves through the save dialog, then the list goes.
    const QString list = Dir.file("kept.kcd");
    Dialogs->answer(kls::MsgResult::Yes);
    Dialogs->answerFile(list);
    Form->BtnNewClick();
    EXPECT_EQ(Form->Tracks()->Count(), 0);
    TCDBurnList kept;
    EXPECT_EQ(ReadCDBurnList(list, kept), TCDBurnListError::None);
    EXPECT_EQ(kept.Tracks.size(), 5);
    // An unchanged list goes without a question; closing asks too.
    Form->BtnNewClick();
    Form->AddFiles({Files[0]});
    Dialogs->answer(kls::MsgResult::Cancel);
    EXPECT_FALSE(Form->close());
    Dialogs->answer(kls::MsgResult::No);
    EXPECT_TRUE(Form->close());
}

TEST_F(MainWindow, ABurnRunsFromTheButtonToItsResult)
{
    Make();
    Form->AddFiles(Files);
    Rig->Writer->HoldAt([](const uint8_t *Cdb) {
        const int lba = int(int32_t(uint32_t(Cdb[2]) << 24 | Cdb[3] << 16 | Cdb[4] << 8 | Cdb[5]));
        return Cdb[0] == 0x2A && lba >= 300;
    });
    ctltest::whenModalShows<TKlsCDBurnStartForm>([](TKlsCDBurnStartForm *S) {
        S->cbxMethod->setCurrentIndex(2);
        S->cbSimulation->setChecked(false);
        S->accept();
    });
    Form->BtnBurnClick();
    TKlsBurnProcessForm *w = Form->BurnWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form->BtnBurn->isEnabled());
    EXPECT_FALSE(Form->grid->isEnabled());
    // Closing the main window while the drive burns is refused.
    Dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(Dialogs->asked().last().Text, T("MsgBusy"));
    ctltest::saveArtifact(w, QStringLiteral("cdburner-progress-window"));
    EXPECT_TRUE(w->Memo->toPlainText().contains(T("btSession") + " 1, " + T("btTrack") + " 1, LBA 0, Track 1"));
    Rig->Writer->Release();
    ASSERT_TRUE(WaitFor([w] { return w->CloseMode(); }));
    EXPECT_EQ(w->FinalError(), TScsiError::Err_None);
    ASSERT_TRUE(WaitFor([this] { return !Form->SelectedDevice()->Busy(); }));
    w->close();
    ASSERT_TRUE(WaitFor([this] { return Form->BtnBurn->isEnabled() || Form->BurnWindow() == nullptr; }));
    EXPECT_EQ(Form->BurnWindow(), nullptr);
    EXPECT_EQ(Rig->Writer->DiscState(), SimulatedCdWriter::State::NoDisc); // ejected
    const cdbtest::ReadBack back = cdbtest::ReadDisc(); // nothing: the tray is open
    EXPECT_FALSE(back.Opened);
    Rig->Writer->CloseTray();
    ASSERT_TRUE(WaitFor([this] { return Form->StatusPanel(1) == "5 " + T("Tracks"); }));
    EXPECT_EQ(cdbtest::ReadDisc().Tracks.size(), 5u);
}

// The start dialog keeps what was chosen in it, within a run and for the
// next one; its title fits it.
// Without switches the start dialog opens on its defaults every time
// (automatic method, burn-underrun protection and burn ticked, no
// simulation), whatever was chosen in it before; its whole title shows.
TEST_F(MainWindow, TheStartDialogOpensOnItsDefaultsAndShowsItsWholeTitle)
{
    Make();
    Form->AddFiles(Files);
    ctltest::whenModalShows<TKlsCDBurnStartForm>([](TKlsCDBurnStartForm *S) {
        EXPECT_EQ(S->cbxMethod->currentIndex(), 0);
        EXPECT_FALSE(S->cbSimulation->isChecked());
        S->cbxMethod->setCurrentIndex(2);
        S->cbSimulation->setChecked(true);
        S->cbBurn->setChecked(false);
        S->cbBUP->setChecked(false);
        S->accept();
    });
    Form->BtnBurnClick();
    TKlsBurnProcessForm *w = Form->BurnWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitFor([w] { return w->CloseMode(); }));
    ASSERT_TRUE(WaitFor([this] { return !Form->SelectedDevice()->Busy(); }));
    EXPECT_NE(Rig->Writer->DiscState(), SimulatedCdWriter::State::Closed); // a simulation
    w->close();
    ASSERT_TRUE(WaitFor([this] { return Form->BurnWindow() == nullptr; }));
    Rig->Writer->CloseTray();
    ASSERT_TRUE(WaitFor([this] { return Form->BtnBurn->isEnabled(); }));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        if (run == 1) {
            delete Form; // a new start of the program
            Make();
            Form->AddFiles(Files);
        }
        bool shown = false;
        ctltest::whenModalShows<TKlsCDBurnStartForm>([&shown](TKlsCDBurnStartForm *S) {
            shown = true;
            EXPECT_EQ(S->cbxMethod->currentIndex(), 0);
            EXPECT_FALSE(S->cbSimulation->isChecked());
            EXPECT_TRUE(S->cbBurn->isChecked());
            EXPECT_TRUE(S->cbBUP->isChecked());
            // The whole title fits beside a window manager's buttons.
            EXPECT_GE(S->width(), QFontMetrics(S->font()).horizontalAdvance(S->windowTitle()) + 100)
                << S->windowTitle().toStdString();
            S->reject();
        });
        Form->BtnBurnClick();
        EXPECT_TRUE(shown);
    }
}

// The file dialogs speak the window's language, Qt's own parts included;
// they start in the user's folder with an empty name field.
TEST_F(MainWindow, TheFileDialogsSpeakTheWindowsLanguageAndStartInTheUsersFolder)
{
    kls::QtDialogService real;
    kls::ScopedDialogService scope(real);
    // Qt's English words that a German dialog must not show.
    // ("Name" is the same word in German.)
    const QStringList english{"Look in:", "File name:", "Files of type:", "Open", "Save", "Cancel", "Size",
                              "Type", "Date Modified", "Back", "Detail View", "List View"};
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        TIniFile(CfgFolder() + QStringLiteral("klarisonic.ini"))
            .WriteInteger(QStringLiteral("Default"), QStringLiteral("Language"), language);
        Texts.SetLanguage(language);
        kls::setMessageBoxLanguage([language] { return language; });
        delete Form;
        Make();
        struct Seen {
            QString Title, Folder, Name;
            QStringList Filters, Words;
        };
        auto look = [](Seen &S) {
            ctltest::whenModalShows<QFileDialog>([&S](QFileDialog *D) {
                S.Title = D->windowTitle();
                S.Folder = D->directory().absolutePath();
                S.Filters = D->nameFilters();
                if (auto *name = D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    S.Name = name->text();
                for (QLabel *l : D->findChildren<QLabel *>())
                    if (l->isVisible())
                        S.Words << l->text().remove(QLatin1Char('&'));
                for (QAbstractButton *b : D->findChildren<QAbstractButton *>())
                    if (b->isVisible())
                        S.Words << b->text().remove(QLatin1Char('&')) << b->toolTip();
                for (QHeaderView *h : D->findChildren<QHeaderView *>())
                    for (int c = 0; h->model() && c < h->model()->columnCount(); ++c)
                        S.Words << h->model()->headerData(c, Qt::Horizontal).toString();
                D->reject();
            });
        };
        Seen open, add, save;
        look(open);
        Form->BtnLoadClick();
        look(add);
        Form->BtnAddClick();
        look(save);
        Form->MnuFileSaveAsClick();
        EXPECT_EQ(open.Title, T("TitleLoadProject"));
        EXPECT_EQ(add.Title, T("TitleLoadAudio"));
        EXPECT_EQ(save.Title, T("TitleSaveProject"));
        EXPECT_EQ(open.Filters, QStringList{T("KcdFilter") + " (*.kcd)"});
        EXPECT_EQ(save.Filters, QStringList{T("KcdFilter") + " (*.kcd)"});
        EXPECT_EQ(add.Filters.value(0), T("AllFormats") + " (*.wav *.mp3 *.kls)");
        for (const Seen *s : {&open, &add, &save}) {
            EXPECT_EQ(s->Folder, QDir::homePath()) << s->Title.toStdString();
            EXPECT_EQ(s->Name, "") << s->Title.toStdString();
            ASSERT_FALSE(s->Words.isEmpty());
            if (language != 0)
                continue;
            for (const QString &w : english)
                EXPECT_FALSE(s->Words.contains(w)) << s->Title.toStdString() << ": " << w.toStdString();
        }
    }
    kls::setMessageBoxLanguage(nullptr);
    delete Form;
    Form = nullptr;
}

// Help > About leaves the main window where it is.
// The about box stands alone: the main window is hidden while it shows and
// comes back after.
TEST_F(MainWindow, AboutHidesTheMainWindowWhileItShows)
{
    Make();
    bool visible = true;
    ctltest::whenModalShows(std::function<bool(QWidget *)>([this, &visible](QWidget *W) {
        if (W == Form)
            return false;
        visible = Form->isVisible();
        W->close();
        return true;
    }));
    Form->MnuHelpAbout->trigger();
    EXPECT_FALSE(visible);
    EXPECT_TRUE(Form->isVisible());
}

// A drive without a disc: the status bar says "NoDisk"; Burn, Erase and
// Info are off, button and menu item; Eject stays on its button (it loads
// the tray) while its menu item goes off with the others.
TEST_F(MainWindow, WithoutADiscOnlyTheEjectButtonOfTheDiscsCommandsStaysOn)
{
    Rig->Writer->RemoveDisc();
    Make();
    ASSERT_EQ(Form->cbxDevice->count(), 1);
    EXPECT_EQ(Form->StatusPanel(0), T("NoDisk"));
    EXPECT_TRUE(Form->BtnEject->isEnabled());
    for (TVclxButton *b : {Form->BtnInfo, Form->BtnErase, Form->BtnBurn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QAction *a : {Form->MnuCdromInfo, Form->MnuCdromEject, Form->MnuCdromEraseQuick, Form->MnuCdromEraseFull,
                       Form->MnuCdromBurn})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

// A disc that cannot be erased (a CD-R, blank or burnt) is refused with a
// word before any erase starts; nothing is sent to the drive.
TEST_F(MainWindow, ADiscThatCannotBeErasedIsRefusedBeforeTheEraseStarts)
{
    for (bool burnt : {false, true}) {
        SCOPED_TRACE(burnt);
        if (burnt) {
            SimDisc d;
            d.Tracks.push_back(SimTrack::FromBytes(std::vector<uint8_t>(2352 * 300)));
            Rig->Writer->InsertWritten(SimMedia::CdR, Sectors74Min, d);
        }
        delete Form;
        Make();
        Rig->Writer->ClearCommands();
        for (auto erase : {&TKlsCDBurnForm::MnuCdromEraseQuickClick, &TKlsCDBurnForm::MnuCdromEraseFullClick}) {
            Dialogs->answer(kls::MsgResult::Ok);
            (Form->*erase)();
            ASSERT_FALSE(Dialogs->asked().isEmpty());
            EXPECT_EQ(Dialogs->asked().last().Text, T("MsgCannotErase"));
            EXPECT_EQ(Form->findChildren<TKlsCDBurnEraseProcessForm *>().size(), 0);
            EXPECT_TRUE(Form->BtnBurn->isEnabled()) << "the window is left idle";
        }
        EXPECT_EQ(Rig->Writer->Count(0xA1), 0);
    }
}

// Without a CD writer the window says so, where the drive is chosen and in
// the status bar, and offers no command that needs a drive; the list can
// still be made and saved.
TEST_F(MainWindow, WithoutAWriterTheWindowSaysSoAndOffersNoDriveCommand)
{
    Rig.reset();
    kls::cdrom::SimulatedCdBus none;
    kls::cdrom::ScopedCdBus scope(none);
    Make();
    Dialogs->answerFiles(Files);
    Form->BtnAddClick();
    ASSERT_EQ(Form->cbxDevice->count(), 0);
    EXPECT_FALSE(Form->cbxDevice->isEnabled());
    EXPECT_EQ(Form->cbxDevice->placeholderText(), T("MsgNoWriter"));
    EXPECT_EQ(Form->StatusPanel(0), T("MsgNoWriter"));
    QCoreApplication::processEvents();
    auto *panel = Form->findChild<QLabel *>(QStringLiteral("StatusPanel0"));
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text())) << "the word is cut";
    for (TVclxButton *b : {Form->BtnEject, Form->BtnInfo, Form->BtnErase, Form->BtnBurn})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QAction *a : {Form->MnuCdromInfo, Form->MnuCdromEject, Form->MnuCdromReset, Form->MnuCdromEraseQuick,
                       Form->MnuCdromEraseFull, Form->MnuCdromBurn})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (TVclxButton *b : {Form->BtnNew, Form->BtnLoad, Form->BtnSave, Form->BtnAdd, Form->BtnPlay})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QCoreApplication::processEvents(); // laid out as shown
    ctltest::saveArtifact(Form, QStringLiteral("cdburner-main-window-no-writer"));
    delete Form;
    Form = nullptr;
}

// Without a writer the drive box says so in either language, its whole
// sentence inside the box at the window's first size (the German one is the
// longer).
TEST_F(MainWindow, WithoutAWriterTheDriveBoxShowsItsWholeSentence)
{
    Rig.reset();
    kls::cdrom::SimulatedCdBus none;
    kls::cdrom::ScopedCdBus scope(none);
    for (const int language : {0, 1}) {
        SCOPED_TRACE(language);
        TIniFile(CfgFolder() + QStringLiteral("klarisonic.ini"))
            .WriteInteger(QStringLiteral("Default"), QStringLiteral("Language"), language);
        TTxtRsc texts;
        texts.SetLanguage(language);
        texts.SetFileName(ProgramFolder() + QStringLiteral("KlarisonicCDBurner.txr"));
        delete Form;
        Make();
        QCoreApplication::processEvents(); // laid out as shown
        ASSERT_EQ(Form->cbxDevice->count(), 0);
        const QString sentence = Form->cbxDevice->placeholderText();
        EXPECT_EQ(sentence, texts.GetText(QStringLiteral("MsgNoWriter")));
        QStyleOptionComboBox box;
        box.initFrom(Form->cbxDevice);
        box.currentText = sentence;
        const QRect field = Form->cbxDevice->style()->subControlRect(QStyle::CC_ComboBox, &box,
                                                                     QStyle::SC_ComboBoxEditField, Form->cbxDevice);
        EXPECT_GE(field.width(), QFontMetrics(Form->cbxDevice->font()).horizontalAdvance(sentence))
            << sentence.toStdString() << " in a box " << Form->cbxDevice->width() << " wide";
        if (language == 0)
            ctltest::saveArtifact(Form, QStringLiteral("cdburner-no-writer-german"));
    }
}

TEST_F(MainWindow, BurnsThatCannotWorkAreRefusedBeforeTheDriveIsAsked)
{
    Make();
    Dialogs->answer(kls::MsgResult::Ok);
    Form->BtnBurnClick();
    EXPECT_EQ(Dialogs->asked().last().Text, T("MsgNoTracks"));
    // A list longer than the disc: refused with the times.
    Rig->Writer->InsertBlank(SimMedia::CdR, 75 * 10); // ten seconds
    ASSERT_TRUE(WaitFor([this] { return Form->FreeTimeMs() == 10000; }));
    Form->AddFiles(Files);
    Dialogs->answer(kls::MsgResult::Ok);
    Form->BtnBurnClick();
    EXPECT_TRUE(Dialogs->asked().last().Text.startsWith(T("MsgDiskTooSmall")));
    EXPECT_EQ(Rig->Writer->Count(0x2A), 0);
    EXPECT_EQ(Form->BurnWindow(), nullptr);
    // The disc going is seen at once.
    Rig->Writer->ForceTrayOpen();
    ASSERT_TRUE(WaitFor([this] { return Form->StatusPanel(0) == T("NoDisk"); }));
    EXPECT_FALSE(Form->BtnBurn->isEnabled());
    EXPECT_TRUE(Form->BtnEject->isEnabled());
}

TEST_F(MainWindow, ADamagedListOnTheCommandLineStartsNoBurn)
{
    klstest::writeAll(Dir.file("damaged.kcd"),
                      ("[Track01]\nFile=" + Files[0] + "\n[Track02]\nFile=" + Dir.file("nowhere.wav") + "\n").toUtf8());
    Dialogs->answer(kls::MsgResult::Ok);
    Make({QStringLiteral("-nosplash"), QStringLiteral("-autostart"), QStringLiteral("-dao"), Dir.file("damaged.kcd")});
    ASSERT_TRUE(WaitFor([this] { return Dialogs->pending() == 0; }, 10000));
    EXPECT_TRUE(Dialogs->asked().last().Text.contains(T("MsgListDamaged")));
    EXPECT_FALSE(Form->AutostartTimer->isActive());
    EXPECT_EQ(Form->BurnWindow(), nullptr);
    EXPECT_EQ(Rig->Writer->Count(0x2A), 0);
}

// A list loads as it was written: the first track keeps its own pause (the
// cue sheet gives the disc's first track its two seconds anyway), a list
// without tracks is an empty list, and a hand-over list of the main program
// is gone after it was read, whatever it held.
TEST_F(MainWindow, AListLoadsAsWrittenAndAHandOverListIsReadOnce)
{
    Make();
    const QString paused = Dir.file("paused.kcd");
    klstest::writeAll(paused, ("[Track01]\nFile=" + Files[0] + "\nPause=0\n[Track02]\nFile=" + Files[1] +
                               "\nPause=4000\n")
                                  .toUtf8());
    ASSERT_TRUE(Form->LoadProject(paused));
    EXPECT_EQ(Cell(1, 1), "00:00.00");
    EXPECT_EQ(Form->Tracks()->Get(0)->Pause(), 0);
    EXPECT_EQ(Cell(2, 1), "00:04.00");
    EXPECT_EQ(Form->Tracks()->Get(1)->Pause(), 4000);

    const QString empty = Dir.file("empty.kcd");
    klstest::writeAll(empty, "[CD]\r\nTitle=\r\nArtist=\r\n");
    const int boxes = int(Dialogs->asked().size());
    ASSERT_TRUE(Form->LoadProject(empty));
    EXPECT_EQ(Dialogs->asked().size(), boxes);
    EXPECT_EQ(Form->Tracks()->Count(), 0);
    EXPECT_EQ(Form->StatusPanel(3), empty);

    const struct {
        const char *Name;
        QByteArray Bytes;
        bool Loads;
    } handOvers[] = {
        {"tracks", ("[CD]\r\n[Track01]\r\nFile=" + Files[2] + "\r\n").toUtf8(), true},
        {"only missing files", ("[Track01]\r\nFile=" + Dir.file("gone.wav") + "\r\n").toUtf8(), false},
        {"no list", QByteArray(64, '\0'), false},
    };
    for (const auto &c : handOvers) {
        SCOPED_TRACE(c.Name);
        const QString file = Dir.file("~kls1F2E~.tmp");
        klstest::writeAll(file, c.Bytes);
        if (!c.Loads)
            Dialogs->answer(kls::MsgResult::Ok);
        EXPECT_EQ(Form->LoadProject(file), c.Loads);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(Dialogs->pending(), 0);
    }
    EXPECT_EQ(Form->StatusPanel(3), T("NewProject"));
}

// Many tracks left out of a list: the box naming them fits the screen, its
// OK button on it, the names scrolled in a field of their own.
TEST_F(MainWindow, TheBoxOfManyLeftOutTracksFitsTheScreen)
{
    Make();
    QByteArray text;
    for (int n = 1; n <= 99; ++n)
        text += QStringLiteral("[Track%1]\r\nFile=%2\r\n")
                    .arg(n, 2, 10, QLatin1Char('0'))
                    .arg(Dir.file(QStringLiteral("a long folder name/missing track number %1.wav").arg(n)))
                    .toUtf8();
    klstest::writeAll(Dir.file("gone.kcd"), text);
    kls::QtDialogService real;
    kls::ScopedDialogService scope(real);
    bool seen = false;
    ctltest::whenModalShows<QMessageBox>([&seen](QMessageBox *B) {
        seen = true;
        const QRect screen = B->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(B->frameGeometry())) << B->frameGeometry().height() << " > " << screen.height();
        QAbstractButton *ok = B->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
        auto *field = B->findChild<QPlainTextEdit *>();
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->toPlainText().contains("missing track number 99.wav"));
        EXPECT_TRUE(field->verticalScrollBar()->maximum() > 0);
        ctltest::saveArtifact(B, QStringLiteral("cdburner-left-out-tracks"));
        ok->click();
    });
    EXPECT_FALSE(Form->LoadProject(Dir.file("gone.kcd")));
    EXPECT_TRUE(seen);
}

} // namespace

namespace {

// A command line that reaches the window while a drive burns (the main
// program asking about a drive) is answered, and leaves the job alone: the
// list stays locked, the burning drive stays the chosen one and hears no
// speed commands, and the disc comes out whole.
TEST_F(MainWindow, ACommandLineDuringABurnLeavesTheJobAlone)
{
    auto second = std::make_shared<SimulatedCdWriter>("KLSVEND", "SIM-RW 52X");
    second->InsertBlank(SimMedia::CdRw, Sectors80Min);
    Rig->Bus.Add("/dev/sr1", second);
    Make();
    ASSERT_EQ(Form->cbxDevice->count(), 2);
    Form->AddFiles(Files);
    Rig->Writer->HoldAt([](const uint8_t *Cdb) {
        const int lba = int(int32_t(uint32_t(Cdb[2]) << 24 | Cdb[3] << 16 | Cdb[4] << 8 | Cdb[5]));
        return Cdb[0] == 0x2A && lba >= 300;
    });
    ctltest::whenModalShows<TKlsCDBurnStartForm>([](TKlsCDBurnStartForm *S) {
        S->cbxMethod->setCurrentIndex(2);
        S->cbSimulation->setChecked(false);
        S->accept();
    });
    Form->BtnBurnClick();
    TKlsBurnProcessForm *w = Form->BurnWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitFor([this] { return Rig->Writer->Held(); }));
    const int speedCommands = Rig->Writer->Count(0xBB);

    struct Case {
        const char *Name;
        QString Device;
        QString TimeAnswer; // empty: whatever the burning drive says
    };
    const Case cases[] = {
        {"the burning drive", QStringLiteral("D: KLSVEND SIM-RW 52X"), QString()},
        {"the other drive", QStringLiteral("E: KLSVEND SIM-RW 52X"), QStringLiteral("80:00.00\r\n")},
    };
    for (const Case &c : cases) {
        const QString time = Dir.file(QStringLiteral("time.txt")), speeds = Dir.file(QStringLiteral("speeds.txt"));
        QFile::remove(time);
        QFile::remove(speeds);
        Form->RemoteCommandLine(TCDBurnCommandLine::JoinCommandLine(
            {QStringLiteral("-device"), c.Device, QStringLiteral("-time"), time, QStringLiteral("-speedlist"), speeds,
             QStringLiteral("-speed"), QStringLiteral("4")}));
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFile::exists(time)) << c.Name;
        if (!c.TimeAnswer.isEmpty()) {
            EXPECT_EQ(klstest::readAll(time), c.TimeAnswer.toLatin1()) << c.Name;
        }
        EXPECT_EQ(Form->cbxDevice->currentIndex(), 0) << c.Name;
        EXPECT_FALSE(Form->grid->isEnabled()) << c.Name;
        EXPECT_FALSE(Form->BtnRemove->isEnabled()) << c.Name;
        EXPECT_FALSE(Form->BtnAdd->isEnabled()) << c.Name;
        EXPECT_FALSE(Form->menuBar()->isEnabled()) << c.Name;
        EXPECT_FALSE(Form->cbxDevice->isEnabled()) << c.Name;
        EXPECT_FALSE(Form->BtnBurn->isEnabled()) << c.Name;
        EXPECT_EQ(Rig->Writer->Count(0xBB), speedCommands) << c.Name;
    }
    // The drive of the job is still the one whose business closing is.
    Dialogs->answer(kls::MsgResult::Ok);
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(Dialogs->asked().last().Text, T("MsgBusy"));

    Rig->Writer->Release();
    ASSERT_TRUE(WaitFor([w] { return w->CloseMode(); }));
    EXPECT_EQ(w->FinalError(), TScsiError::Err_None);
    ASSERT_TRUE(WaitFor([this] { return !Form->SelectedDevice()->Busy(); }));
    w->close();
    ASSERT_TRUE(WaitFor([this] { return Form->BurnWindow() == nullptr; }));
    EXPECT_TRUE(Form->grid->isEnabled());
    Rig->Writer->CloseTray();
    // The disc holds the whole list.
    EXPECT_TRUE(WaitFor([this] { return Form->StatusPanel(1) == "5 " + T("Tracks"); }));
}

} // namespace
