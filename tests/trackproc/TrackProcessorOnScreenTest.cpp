// The track processor where a person meets it, on a real editor under the
// offscreen platform at the sizes the main window gives an editor at its
// default size (the editor's own window, and maximised in the document
// area): the track-mode editor showing the recording with its marks in the
// room it has, every page of the window with its buttons inside the window
// and nothing squeezed in German and English, every track named from the
// song-info page, the quick help of every page, and the texts before START
// and beside the burn box.
#include "TrackProcessorWindowFixture.h"
#include "trackproc/forms/KlsTrackProcessorCDBurnPage.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorHelp.h"
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"

#include "ControlTestSupport.h"
#include "editor/core/EditorTrackList.h"
#include "editor/forms/views/WavPaintBox.h"
#include "editor/forms/views/WavSubEditor.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QScrollArea>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The document area of the main window at its default size (about 1000 x
// 750), holding the editor in the window the main window opens for it, or
// maximised.
const QSize DocumentArea(757, 650);
enum TEditorWindow { Opened, Maximised };
const TEditorWindow EditorWindows[] = {Opened, Maximised};

struct TLanguage {
    int Index;
    const char *Suffix;
};
const TLanguage Languages[] = {{0, "de"}, {1, "en"}};

// The pages a person walks for one recording, and those reached from the
// welcome page.
const int WalkedPages[] = {tpWelcome,     tpUser,       tpScan,     tpTrack,          tpParams,
                           tpPreProcessing, tpTarget,   tpSongInfo, tpPrepare,        tpReadyForStart,
                           tpProcess,     tpDone,       tpSessionList, tpSessionListInfo};

bool sox(const QStringList &Arguments)
{
    QProcess p;
    p.start(QStringLiteral("sox"), Arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "sox " << Arguments.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// The visible controls of Root that got less room than they need (a layout
// squeezed below its minimum), each as "name WxH < needed".
QStringList squeezed(const QWidget &Root)
{
    QStringList bad;
    for (const QWidget *w : Root.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&Root) || !w->isVisible())
            continue;
        // The parts of a control (a spin edit's arrows) are its own business.
        bool part = false;
        for (const QWidget *a = w->parentWidget(); a && a != &Root && !part; a = a->parentWidget())
            part = qobject_cast<const QAbstractSpinBox *>(a) || qobject_cast<const TVclxSpinEdit *>(a)
                   || qobject_cast<const QComboBox *>(a);
        if (part)
            continue;
        const QWidget *parent = w->parentWidget();
        const bool control = qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
                             || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
                             || qobject_cast<const TVclxButton *>(w) || qobject_cast<const TVclxSpinEdit *>(w)
                             || qobject_cast<const QLabel *>(w);
        if (!control)
            continue;
        QSize need = w->minimumSizeHint();
        if (const auto *l = qobject_cast<const QLabel *>(w); l && l->wordWrap())
            need = QSize(0, l->heightForWidth(l->width()));
        if (w->height() + 1 < need.height() || w->width() + 1 < need.width())
            bad << QStringLiteral("%1 (%2 in %3) %4x%5 < %6x%7")
                       .arg(w->objectName(), QLatin1String(w->metaObject()->className()),
                            parent ? parent->objectName() : QString())
                       .arg(w->width())
                       .arg(w->height())
                       .arg(need.width())
                       .arg(need.height());
    }
    return bad;
}

// Where Tab goes from W: the next visible control of the focus chain that
// takes the focus by Tab.
QString nextTabStop(QWidget *W)
{
    for (QWidget *n = W->nextInFocusChain(); n && n != W; n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible() && n->isEnabled())
            return n->objectName();
    return {};
}

// Where W lies in Window's co-ordinates.
QRect rectIn(const QWidget *W, const QWidget *Window)
{
    return QRect(W->mapTo(Window, QPoint(0, 0)), W->size());
}

class TrackProcessorOnScreen : public TrackProcessorWindowFixture {
protected:
    // Tones of 3, 5 and 4 s between pauses of 2 s of -70 dB noise: the tones
    // lie at 1..4 s, 6..11 s and 13..17 s of 18 s.
    QString makeRecording()
    {
        const QString file = folder.file(QStringLiteral("side-a.wav"));
        if (QFileInfo::exists(file))
            return file;
        QStringList parts;
        int n = 0;
        auto add = [&](const QStringList &Synth) {
            const QString part = folder.file(QStringLiteral("part%1.wav").arg(n++));
            sox(QStringList{"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", part, "synth"} + Synth);
            parts << part;
        };
        add({"1", "whitenoise", "vol", "-70dB"});
        add({"3", "sine", "440", "sine", "330", "vol", "0.3"});
        add({"2", "whitenoise", "vol", "-70dB"});
        add({"5", "sine", "523", "sine", "330", "vol", "0.3"});
        add({"2", "whitenoise", "vol", "-70dB"});
        add({"4", "sine", "659", "sine", "330", "vol", "0.3"});
        add({"1", "whitenoise", "vol", "-70dB"});
        sox(parts + QStringList{file});
        return file;
    }
    void TearDown() override
    {
        close();
        area.reset();
        TrackProcessorWindowFixture::TearDown();
    }
    // An editor in the document area, as the main window opens it: on an
    // empty document of its own.
    void openInArea(TEditorWindow Window)
    {
        close();
        area.reset();
        area = std::make_unique<QMdiArea>();
        area->resize(DocumentArea);
        area->show();
        settle();
        ReadCfg(cfg);
        clip = new TKlsClipBoard();
        InitWav(wav, folder.file(QStringLiteral("doc.wav")), Rate, 16, true, FileTypeFromNumber(1),
                FileFormatFromNumber(1), true);
        wav.Tmp->Open(QString(), nullptr, true);
        editor = new TWavEditor(area.get());
        editor->Wav = &wav;
        editor->Cfg = &cfg;
        editor->ClipBoard = clip;
        if (Window == Maximised)
            editor->Frame()->showMaximized();
        else
            editor->Frame()->show();
        editor->BindWav(false);
        settle();
    }
    // The part of the document area the editor's window shows in.
    QRect visible() const
    {
        return QRect(QPoint(0, 0), area->viewport()->size());
    }
    QRect inArea(const QWidget *W) const { return QRect(W->mapTo(area->viewport(), QPoint(0, 0)), W->size()); }
    // An editor in its Window on the recording cut into its three tracks by
    // the scan, on the track page.
    TTrackProcessorForm &scannedSession(TEditorWindow Window)
    {
        const QString recording = makeRecording();
        openInArea(Window);
        TTrackProcessorForm &f = start(1, {recording});
        f.sedMinTrackLen->SetValue(1);
        f.sedPause->SetValue(1000);
        QTest::mouseClick(f.BtnNext, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return f.TrackCount() == 3 && page() == "TabTrack"; }));
        settle();
        return f;
    }
    static void choose(QComboBox *Box, int Index)
    {
        Box->setCurrentIndex(Index);
        emit Box->activated(Index);
    }
    static void type(QLineEdit *Edit, const QString &Text)
    {
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, Text);
    }
    // A click on line N (1-based) of the track list, where the list shows.
    static void clickLine(TTrackProcessorForm &F, int N)
    {
        QListWidget *list = F.lboxTrackList;
        const QRect line = list->visualItemRect(list->item(N - 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
        settle();
    }
    // The rows of column X of Picture whose colour differs from the same row
    // of column Other, as a share of the height.
    static double differingRows(const QImage &Picture, int X, int Other)
    {
        int n = 0;
        for (int y = 0; y < Picture.height(); ++y)
            n += Picture.pixel(X, y) != Picture.pixel(Other, y);
        return double(n) / Picture.height();
    }

    std::unique_ptr<QMdiArea> area;
};

// On the editor page the waveform takes what the page control does not
// need; on the track processor's page the window takes it all.
TEST_F(TrackProcessorOnScreen, TheTrackModeEditorShowsTheWaveWithItsMarksInTheRoomItHas)
{
    for (const TEditorWindow window : EditorWindows) {
        SCOPED_TRACE(window == Maximised ? "maximised" : "opened");
        TTrackProcessorForm &f = scannedSession(window);
        for (const QWidget *w : {static_cast<const QWidget *>(&f), static_cast<const QWidget *>(f.BtnNext)}) {
            EXPECT_TRUE(editor->rect().contains(rectIn(w, editor))) << rectIn(w, editor).bottom() << " " << editor->height();
            EXPECT_TRUE(visible().contains(inArea(w))) << inArea(w).bottom() << " " << visible().bottom();
        }

        editor->pgc->setCurrentWidget(editor->TabEditor);
        settle();
        waitFor([&] { return editor->ProcessPeaks(); });
        settle();
        TWavSubEditor *view = editor->SubEditor;
        ASSERT_TRUE(view->isVisible());
        // The page control keeps only the editor page's tool rows.
        EXPECT_GE(view->height(), editor->height() / 2) << "page control " << editor->pgc->height();
        EXPECT_GE(view->LPaintBox->height(), 60);
        // The wave is drawn: within the second track the tone's column
        // differs from the pause's column over a good part of the height.
        const QImage left = view->LPaintBox->grab().toImage();
        const int w = left.width();
        auto column = [w](double Seconds) { return int(Seconds / 18.0 * w); };
        EXPECT_GT(differingRows(left, column(8.4), column(11.6)), 0.2);
        EXPECT_GT(differingRows(left, column(15.4), column(12.6)), 0.2);
        EXPECT_EQ(editor->Tracks->Count(), 3);
        EXPECT_TRUE(ctltest::savePicture(*area, QStringLiteral("trackproc-track-mode-editor-%1.png")
                                                    .arg(QLatin1String(window == Maximised ? "maximised" : "opened"))));
        close();
    }
}

// At the default sizes every page keeps Close, Help, Quick help,
// Back and Next inside the window and squeezes none of its controls (it
// scrolls instead), in both languages.
TEST_F(TrackProcessorOnScreen, EveryPageFitsTheEditorAtTheDefaultSizeInBothLanguages)
{
    for (const TLanguage &lang : Languages) {
        SetProgramLanguage(lang.Index);
        for (const TEditorWindow window : EditorWindows) {
            SCOPED_TRACE(std::string(lang.Suffix) + (window == Maximised ? " maximised" : " opened"));
            TTrackProcessorForm &f = scannedSession(window);
            // A format with tags: the song-info page shows all its fields.
            f.GotoPage(tpTarget);
            choose(f.OutputPages->cboxFormat, 1);
            for (int p : WalkedPages) {
                SCOPED_TRACE(f.Page(p)->objectName().toStdString());
                f.SetPageEnabled(p, true);
                f.GotoPage(p);
                settle();
                for (TVclxButton *b : {f.BtnCancel, f.ProcessPage->BtnHelp, f.ProcessPage->BtnQuickHelp, f.BtnPrev,
                                       f.BtnNext}) {
                    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
                    EXPECT_TRUE(editor->rect().contains(rectIn(b, editor)))
                        << b->objectName().toStdString() << " at " << rectIn(b, editor).bottom() << " of "
                        << editor->height();
                    EXPECT_TRUE(visible().contains(inArea(b)))
                        << b->objectName().toStdString() << " at " << inArea(b).bottom() << " of " << visible().bottom();
                    EXPECT_GE(b->height(), b->minimumSizeHint().height());
                }
                EXPECT_EQ(squeezed(*f.Page(p)), QStringList());
                // Lower than its controls a page may scroll; it never needs
                // to scroll sideways.
                const QWidget *viewport = f.Page(p)->parentWidget();
                EXPECT_LE(f.Page(p)->minimumSizeHint().width(), viewport->width());
                EXPECT_EQ(ctltest::textsThatDoNotFit(*f.Page(p)), QStringList());
            }
            if (window == Opened)
                for (int p : {int(tpParams), int(tpSongInfo)}) {
                    f.GotoPage(p);
                    settle();
                    EXPECT_TRUE(ctltest::savePicture(
                        *area, QStringLiteral("trackproc-default-size-%1-%2.png")
                                     .arg(f.Page(p)->objectName(), QLatin1String(lang.Suffix))));
                }
            close();
        }
    }
}

// An editor window restored at 601 x 545 (the size a small editor keeps)
// holds the whole window: every page without a sideways scroll bar, and the
// Process page with START and "switch off afterwards" in sight.
TEST_F(TrackProcessorOnScreen, EveryPageFitsASmallRestoredEditor)
{
    for (const TLanguage &lang : Languages) {
        SetProgramLanguage(lang.Index);
        SCOPED_TRACE(lang.Suffix);
        TTrackProcessorForm &f = scannedSession(Opened);
        editor->Frame()->resize(601, 545);
        settle();
        for (int p : WalkedPages) {
            SCOPED_TRACE(f.Page(p)->objectName().toStdString());
            f.SetPageEnabled(p, true);
            f.GotoPage(p);
            settle();
            auto *scroll = qobject_cast<QScrollArea *>(f.Page(p)->parentWidget()->parentWidget());
            ASSERT_NE(scroll, nullptr);
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
                << "needs " << f.Page(p)->minimumSizeHint().width() << " of " << scroll->viewport()->width();
            for (TVclxButton *b : {f.BtnCancel, f.BtnPrev, f.BtnNext})
                EXPECT_TRUE(f.rect().contains(rectIn(b, &f))) << b->objectName().toStdString();
        }
        f.GotoPage(tpProcess);
        settle();
        const QWidget *viewport = f.Page(tpProcess)->parentWidget();
        for (QWidget *w : {static_cast<QWidget *>(f.BtnStart), static_cast<QWidget *>(f.ProcessPage->cbShutDown),
                           static_cast<QWidget *>(f.ProcessPage->cbLogFile)}) {
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
            EXPECT_TRUE(viewport->rect().contains(rectIn(w, viewport)))
                << w->objectName().toStdString() << " at " << rectIn(w, viewport).bottom() << " of "
                << viewport->height();
        }
        EXPECT_TRUE(ctltest::savePicture(*area, QStringLiteral("trackproc-small-editor-process-%1.png")
                                                    .arg(QLatin1String(lang.Suffix))));
        close();
    }
}

// Keys alone walk the pages: after the recording is loaded and after the
// scan, Return goes on (Next has the focus), and Tab from Next reaches the
// page's first control.
TEST_F(TrackProcessorOnScreen, ReturnGoesOnAndTabReachesThePage)
{
    const QString recording = makeRecording();
    openInArea(Maximised);
    TTrackProcessorForm &f = start(1, {recording});
    ASSERT_EQ(page(), QStringLiteral("TabScan"));
    EXPECT_EQ(f.window()->focusWidget(), f.BtnNext);
    f.sedMinTrackLen->SetValue(1);
    f.sedPause->SetValue(1000);
    f.BtnNext->setFocus();
    QTest::keyClick(f.BtnNext, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return f.TrackCount() == 3 && page() == "TabTrack"; }));
    EXPECT_EQ(f.window()->focusWidget(), f.BtnNext);
    f.GotoPage(tpTarget);
    settle();
    EXPECT_EQ(nextTabStop(f.BtnNext), f.OutputPages->cboxFormat->objectName());
    choose(f.OutputPages->cboxFormat, 1);
    f.GotoPage(tpSongInfo);
    settle();
    EXPECT_EQ(nextTabStop(f.BtnNext), f.lboxTrackList->objectName());
    EXPECT_EQ(nextTabStop(f.lboxTrackList), f.SongInfoPage->cbSongInfoID3v1->objectName());
    // Ctrl+Tab does not step through the pages behind the wizard's back.
    f.lboxTrackList->setFocus();
    QTest::keyClick(f.lboxTrackList, Qt::Key_Tab, Qt::ControlModifier);
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabSongInfo"));
}

// The song-info page holds the track list; a click on a line shows that
// track, and every track gets its title without leaving the page; the list
// shows the names a template makes of them. On the track
// page a click into a track in the editor's waveform chooses it as well.
TEST_F(TrackProcessorOnScreen, EveryTrackIsNamedFromTheSongInfoPage)
{
    TTrackProcessorForm &f = scannedSession(Maximised);
    f.GotoPage(tpTarget);
    choose(f.OutputPages->cboxFormat, 1); // MP3: tags are written
    f.GotoPage(tpSongInfo);
    settle();
    TTrackProcessorSongInfoPage &s = *f.SongInfoPage;
    ASSERT_TRUE(f.lboxTrackList->isVisible());
    EXPECT_TRUE(f.Page(tpSongInfo)->isAncestorOf(f.lboxTrackList));
    EXPECT_EQ(f.lboxTrackList->count(), 3);
    const QString titles[] = {QStringLiteral("Morning"), QStringLiteral("Noon"), QStringLiteral("Night")};
    for (int n : {2, 1, 3}) {
        SCOPED_TRACE(n);
        clickLine(f, n);
        EXPECT_EQ(f.GetSelectedTrack(), n);
        // The track's ID3v2 tag is switched on where the track is chosen.
        ASSERT_TRUE(s.cbSongInfoID3v2->isEnabled());
        QTest::mouseClick(s.cbSongInfoID3v2, Qt::LeftButton, {}, QPoint(6, s.cbSongInfoID3v2->height() / 2));
        ASSERT_TRUE(s.edSonginfoTitle->isEnabled());
        EXPECT_EQ(s.edSonginfoTitle->text(), QString());
        type(s.edSonginfoTitle, titles[n - 1]);
        // Without a template a line is the prefix and the number: the title
        // names the file only through a template.
        EXPECT_EQ(f.lboxTrackList->item(n - 1)->text(), f.edTrackPrefix->text() + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')));
    }
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(f.Track(n)->ID3v2->Title(), titles[n - 1]);
        EXPECT_FALSE(f.lboxTrackList->item(n - 1)->text().contains(titles[n - 1]));
        clickLine(f, n);
        EXPECT_EQ(s.edSonginfoTitle->text(), titles[n - 1]);
    }
    // A template names the track's file after its title.
    clickLine(f, 2);
    type(s.edSongInfoFileName, QStringLiteral("%N - %T"));
    EXPECT_EQ(f.lboxTrackList->item(1)->text(), QStringLiteral("0002 - Noon"));

    // The marks are edited, and a track chosen in the waveform, from the
    // track page; on the song-info page the list is the way.
    EXPECT_FALSE(editor->pgc->isTabEnabled(editor->pgc->indexOf(editor->TabEditor)));
    f.GotoPage(tpTrack);
    settle();
    ASSERT_TRUE(editor->pgc->isTabEnabled(editor->pgc->indexOf(editor->TabEditor)));
    editor->pgc->setCurrentWidget(editor->TabEditor);
    settle();
    ASSERT_TRUE(editor->SubEditor->isEnabled());
    QWidget *box = editor->SubEditor->LPaintBox;
    const int x = int(15.0 / 18.0 * box->width());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseMove(box, QPoint(x, box->height() / 2));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(x, box->height() / 2));
    EXPECT_TRUE(waitFor([&] { return editor->CurrentTrack == 3; }, 3000));
    editor->pgc->setCurrentWidget(editor->TabTrkPro);
    settle();
    EXPECT_EQ(f.GetSelectedTrack(), 3);
    f.GotoPage(tpSongInfo);
    settle();
    EXPECT_EQ(f.GetSelectedTrack(), 3);
    EXPECT_EQ(s.edSonginfoTitle->text(), titles[2]);
}

// Every page has lines of quick help, in both languages, and the
// pop-up shows them.
TEST_F(TrackProcessorOnScreen, TheQuickHelpOfEveryPageHasItsLines)
{
    for (const TLanguage &lang : Languages) {
        SCOPED_TRACE(lang.Suffix);
        SetProgramLanguage(lang.Index);
        TTrackProcessorForm &f = scannedSession(Maximised);
        for (int p : {int(tpScan), int(tpTrack), int(tpParams), int(tpPreProcessing), int(tpTarget), int(tpSongInfo),
                      int(tpPrepare), int(tpReadyForStart), int(tpProcess), int(tpUser), int(tpSessionList)}) {
            SCOPED_TRACE(f.Page(p)->objectName().toStdString());
            f.SetPageEnabled(p, true);
            f.GotoPage(p);
            settle();
            ASSERT_FALSE(f.HelpLines.isEmpty());
            for (const QString &line : f.HelpLines)
                EXPECT_FALSE(line.startsWith(QLatin1Char('?')) || line.startsWith(QLatin1Char('#')))
                    << line.toStdString();
            // The pop-up closes at the next key, click or loss of focus: it
            // is read as it opens.
            QTest::mouseClick(f.ProcessPage->BtnQuickHelp, Qt::LeftButton);
            QPointer<TTrackProcessorHelp> help =
                static_cast<TTrackProcessorHelp *>(f.findChild<QWidget *>(QStringLiteral("TTrackProcessorHelp")));
            ASSERT_FALSE(help.isNull());
            EXPECT_TRUE(help->isVisible());
            EXPECT_EQ(help->InfoLabel->text(), f.HelpLines.join(QLatin1Char('\n')));
            EXPECT_GT(help->height(), help->fontMetrics().height() * f.HelpLines.size());
            delete help.data();
            settle();
        }
        close();
    }
}

// Before START the process page says to press START (not the
// welcome page's words), and the burn box names the burner program that
// will run.
TEST_F(TrackProcessorOnScreen, TheTextsSayWhatToPressAndWhatRuns)
{
    for (const TLanguage &lang : Languages) {
        SCOPED_TRACE(lang.Suffix);
        SetProgramLanguage(lang.Index);
        for (int typ : {0, 1}) {
            SCOPED_TRACE(typ);
            cfg.CDBurnTyp = typ;
            WriteCfg(cfg);
            TTrackProcessorForm &f = scannedSession(Maximised);
            f.GotoPage(tpProcess);
            settle();
            const QString memo = f.StatusMemo->toPlainText();
            QString start = f.BtnStart->Caption();
            start.remove(QLatin1Char('&'));
            EXPECT_TRUE(memo.contains(start)) << memo.toStdString();
            QString next = f.BtnNext->Caption();
            next.remove(QLatin1Char('>')).remove(QLatin1Char('&'));
            EXPECT_FALSE(memo.contains(next.trimmed())) << memo.toStdString();

            const QString burn = f.CDBurnPage->cbCDBurn->text();
            const QString program = typ == 0 ? QStringLiteral("KlarisonicCDBurner") : QStringLiteral("KlarisonicCDBurn");
            EXPECT_TRUE(burn.contains(QRegularExpression(program + QStringLiteral("\\b")))) << burn.toStdString();
            EXPECT_FALSE(burn.contains(QStringLiteral("intern")) || burn.contains(QStringLiteral("Nero")))
                << burn.toStdString();
            close();
        }
    }
}

} // namespace
