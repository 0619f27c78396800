// The track processor's pages around the run on a real editor: the filter
// chain page edited as a person does (lines, profiles, repeat counts, the
// duplicate question, moves, one track or all), the pre-processing page's
// record, START running a scanned sox recording through the click filter
// into WAV files whose lengths sox measures, a stopped run that never
// counts down to switching off, a finished one whose count-down is
// cancelled or runs out (the power control is a recording stand-in), the
// editor's close during a run, the filter windows and the progress in the
// program's title, the help buttons, the song-list export, the defaults
// saved and reset, Close on the Done page, and pictures of the pages in both
// languages.
#include "TrackProcessorPowerRecorder.h"
#include "TrackProcessorWindowFixture.h"
#include "trackproc/forms/KlsTrackProcessorCDBurnPage.h"
#include "trackproc/forms/KlsTrackProcessorFilterPage.h"
#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorHelp.h"
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/forms/KlsTrackProcessorPreprocessPage.h"
#include "trackproc/forms/KlsTrackProcessorProcessPage.h"
#include "trackproc/forms/KlsTrackProcessorSessionFiles.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorPreprocess.h"
#include "trackproc/core/KlsTrackProcessorSession.h"

#include "ControlTestSupport.h"
#include "support/Mp3Tools.h"
#include "editor/forms/LoudnessConfigDialog.h"
#include "editor/forms/WavEditor.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsShutdownComputer.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxSpinEditDouble.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "platform/power/PowerOff.h"
#include "FlacTestPlugin.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "wavedata/core/formats/KlsPluginManager.h"
#include "wavedata/core/formats/WavFileTypes.h"
#include "wavedata/core/store/KlsClipBoardManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QRadioButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QWindow>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTabWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include <cmath>

// Named: the test folder builds as one unit with the window's tests.
namespace runpages {

constexpr int Rate = 44100;

bool sox(const QStringList &Arguments)
{
    const bool ok = mp3tools::run(QStringLiteral("sox"), Arguments);
    EXPECT_TRUE(ok) << "sox " << Arguments.join(' ').toStdString();
    return ok;
}

// soxi's frame count of File; -1 when it cannot tell.
qint64 soxFrames(const QString &File)
{
    QByteArray out;
    bool ok = mp3tools::run(QStringLiteral("soxi"), {QStringLiteral("-s"), File}, &out);
    const qint64 n = QString::fromUtf8(out).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

// The RMS level of File in dB of full scale, as sox measures it.
double soxRmsDb(const QString &File)
{
    QProcess p;
    p.start(QStringLiteral("sox"), {File, QStringLiteral("-n"), QStringLiteral("stat")});
    p.waitForFinished(60000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("RMS     amplitude:")))
            return 20 * std::log10(std::max(1e-9, line.section(QLatin1Char(':'), 1).trimmed().toDouble()));
    ADD_FAILURE() << "no RMS from sox for " << File.toStdString();
    return 0;
}

// The sections of an ini file as written on disk (section -> key -> value),
// read line by line, independent of the program's ini class.
QMap<QString, QMap<QString, QString>> readIni(const QString &File)
{
    QMap<QString, QMap<QString, QString>> out;
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QString section;
    for (const QString &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            out[section];
        } else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); eq > 0 && !section.isEmpty()) {
            out[section][line.left(eq)] = line.mid(eq + 1);
        }
    }
    return out;
}

// Records the keys that reach Watched.
class KeyRecorder : public QObject {
public:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease)
            Keys << QStringLiteral("%1 %2")
                        .arg(Event->type() == QEvent::KeyPress ? "down" : "up")
                        .arg(static_cast<QKeyEvent *>(Event)->key());
        return false;
    }
    QStringList Keys;
};

// The program's clock for a count-down: each sleep moves it on at once; at
// sleep ClickAt the red label is clicked, as a person would.
class CountdownClock : public kls::VirtualClock {
public:
    void sleep(qint64 Ms) override
    {
        if (Label && Label->isVisible())
            ++CountingSleeps;
        if (++Sleeps == ClickAt && Label)
            QTest::mouseClick(Label, Qt::LeftButton);
        kls::VirtualClock::sleep(Ms);
    }
    int Sleeps = 0;
    int CountingSleeps = 0; // while the count-down shows
    int ClickAt = -1;
    QLabel *Label = nullptr;
};

class TrackProcessorRunPages : public TrackProcessorWindowFixture {
protected:
    void SetUp() override
    {
        TrackProcessorWindowFixture::SetUp();
        SetComputerShuttingDown(false);
    }
    void TearDown() override
    {
        TrackProcessorWindowFixture::TearDown();
        SetComputerShuttingDown(false);
    }
    // A run takes longer than the window's other steps on a busy machine.
    static constexpr int RunWait = 60000;
    TWavEditor &openEditor()
    {
        open();
        cfg.SavePath = folder.path();
        editor->resize(1000, 680);
        settle();
        return *editor;
    }
    // A session on Recording, scanned into its tracks, on the Track page.
    TTrackProcessorForm &scanned(const QString &Recording)
    {
        TTrackProcessorForm &f = start(1, {Recording});
        f.sedMinTrackLen->SetValue(1);
        f.sedPause->SetValue(1000);
        QTest::mouseClick(f.BtnNext, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return f.TrackCount() > 0 && page() == "TabTrack"; }, RunWait));
        return f;
    }
    // The scanned recording's three tracks on the PreProcessing page, with
    // the RIAA plug-in found.
    TTrackProcessorForm &onPreprocessingWithRiaa()
    {
        ScanFilterPlugins(QString::fromUtf8(klstest::paths::RiaaPluginDir));
        TWavEditor::ResetRiaaPluginCheck();
        const QString recording = makeRecording();
        openEditor();
        TTrackProcessorForm &f = scanned(recording);
        EXPECT_EQ(f.TrackCount(), 3);
        filterPage(f);
        f.GotoPage(tpPreProcessing);
        settle();
        return f;
    }
    // Tones of 3, 5 and 4 s between pauses of 2 s of -70 dB noise, with a
    // click in the middle of each tone.
    QString makeRecording()
    {
        const QString file = folder.file(QStringLiteral("side-a.wav"));
        QStringList parts;
        auto add = [&](const QString &Name, const QStringList &Synth) {
            const QString part = folder.file(Name);
            sox(QStringList{"-n", "-r", QString::number(Rate), "-c", "2", "-b", "16", part, "synth"} + Synth);
            parts << part;
        };
        add("n0.wav", {"1", "whitenoise", "vol", "-70dB"});
        add("t1.wav", {"3", "sine", "440", "sine", "330", "vol", "0.3"});
        add("n1.wav", {"2", "whitenoise", "vol", "-70dB"});
        add("t2.wav", {"5", "sine", "523", "sine", "330", "vol", "0.3"});
        add("n2.wav", {"2", "whitenoise", "vol", "-70dB"});
        add("t3.wav", {"4", "sine", "659", "sine", "330", "vol", "0.3"});
        add("n3.wav", {"1", "whitenoise", "vol", "-70dB"});
        sox(parts + QStringList{file});
        return file;
    }
    // A scanned session of the sox recording writing into outDir.
    TTrackProcessorForm &session()
    {
        const QString recording = makeRecording();
        openEditor();
        TTrackProcessorForm &f = scanned(recording);
        outDir = folder.file(QStringLiteral("out"));
        QDir().mkpath(outDir);
        f.Session.TargetDir = outDir;
        return f;
    }
    // START pressed; true when the run ended on the Done page.
    bool runToDone(TTrackProcessorForm &F)
    {
        QTest::mouseClick(F.BtnStart, Qt::LeftButton);
        return waitFor([&] { return page() == QStringLiteral("TabDone"); }, RunWait);
    }
    // The chain of track N as (name, profile, times) triples.
    static QStringList chain(TTrackProcessorForm &F, int N)
    {
        QStringList out;
        for (const TTrackProcessorFilterEntry &e : F.Track(N)->Filters)
            out << e.Name + QLatin1Char('|') + e.UserProfile + QLatin1Char('|') + QString::number(e.NumTimes);
        return out;
    }
    static QStringList lines(const QListWidget *List)
    {
        QStringList out;
        for (int i = 0; i < List->count(); ++i)
            out << List->item(i)->text();
        return out;
    }
    // The Params page with an empty chain in every track.
    TTrackProcessorFilterPage &filterPage(TTrackProcessorForm &F)
    {
        for (int i = 1; i <= F.TrackCount(); ++i)
            F.Track(i)->Filters.clear();
        F.GotoPage(tpParams);
        settle();
        return *F.FilterPage;
    }

    QString outDir;
};

TEST_F(TrackProcessorRunPages, ChainLinesShowProfileAndRepeatCount)
{
    const QString click = GetFilterText(QStringLiteral("fiClickPop"));
    ASSERT_FALSE(click.isEmpty());
    struct Case {
        QString Name, Profile;
        int Times;
        QString Line;
    };
    const Case cases[] = {
        {QStringLiteral("fiClickPop"), QStringLiteral("Vinyl"), 1, click + QStringLiteral(" [Vinyl]")},
        {QStringLiteral("fiClickPop"), QString(), 3, click + QStringLiteral("(3)")},
        {QStringLiteral("fiClickPop"), QStringLiteral("Vinyl"), 2, click + QStringLiteral(" [Vinyl](2)")},
        {QStringLiteral("My Plugin"), QString(), 1, QStringLiteral("My Plugin")},
        {QString(), QStringLiteral("x"), 4, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TTrackProcessorFilterPage::FilterLine(c.Name, c.Profile, c.Times), c.Line) << c.Line.toStdString();
}

// Add opens the filter chooser: the program's filters as a tree by
// category, made once for the window and kept, so that the second Add
// opens it again on the filter chosen the first time.
TEST_F(TrackProcessorRunPages, TheFilterChooserIsMadeOnceAndKept)
{
    const QString recording = makeRecording();
    openEditor();
    TTrackProcessorForm &f = scanned(recording);
    TTrackProcessorFilterPage &p = filterPage(f);
    const QString click = GetFilterText(QStringLiteral("fiClickPop"));
    QList<QPointer<QWidget>> shown;
    auto choose = [&](bool First) {
        QTimer::singleShot(0, &f, [&, First] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 20000);
            QWidget *chooser = QApplication::activeModalWidget();
            shown.append(chooser);
            auto *tree = chooser->findChild<QTreeWidget *>(QStringLiteral("Tree"));
            auto *ok = chooser->findChild<QPushButton *>(QStringLiteral("BtnOk"));
            if (!tree || !ok) {
                ADD_FAILURE() << "no filter tree in " << chooser->objectName().toStdString();
                chooser->close();
                return;
            }
            if (First) {
                EXPECT_FALSE(ok->isEnabled());
                const auto found = tree->findItems(click, Qt::MatchExactly | Qt::MatchRecursive);
                EXPECT_EQ(found.size(), 1);
                if (!found.isEmpty()) {
                    EXPECT_NE(found.front()->parent(), nullptr); // under its category
                    tree->setCurrentItem(found.front());
                }
            } else {
                EXPECT_EQ(tree->currentItem() ? tree->currentItem()->text(0) : QString(), click);
            }
            if (!ok->isEnabled()) {
                ADD_FAILURE() << "no filter chosen";
                chooser->close();
                return;
            }
            ok->click();
        });
    };
    choose(true);
    QTest::mouseClick(p.BtnAddFilter, Qt::LeftButton);
    dialogs->answer(kls::MsgResult::Yes); // the same filter again
    choose(false);
    QTest::mouseClick(p.BtnAddFilter, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_FALSE(shown[0].isNull());
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(lines(p.lboxFilters), (QStringList{click, click}));
}

TEST_F(TrackProcessorRunPages, FilterChainEditsOneTrackOrAll)
{
    const QString recording = makeRecording();
    openEditor();
    TTrackProcessorForm &f = scanned(recording);
    ASSERT_EQ(f.TrackCount(), 3);
    TTrackProcessorFilterPage &p = filterPage(f);
    const QString click = GetFilterText(QStringLiteral("fiClickPop"));
    const QString dc = GetFilterText(QStringLiteral("fiDCOffs"));
    ASSERT_FALSE(dc.isEmpty());
    QString next;
    p.ChooseFilter = [&] { return next; };

    // With "all tracks" on, track 2's chain becomes every track's.
    ASSERT_TRUE(p.cbOptionsToAllTracks->isChecked());
    f.SelectTrack(2);
    next = click;
    QTest::mouseClick(p.BtnAddFilter, Qt::LeftButton);
    next = dc;
    QTest::mouseClick(p.BtnAddFilter, Qt::LeftButton);
    const QStringList two{QStringLiteral("fiClickPop||1"), QStringLiteral("fiDCOffs||1")};
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(chain(f, n), two) << n;
    EXPECT_EQ(lines(p.lboxFilters), (QStringList{click, dc}));

    // The same filter again asks once; after a Yes it asks no more.
    next = click;
    dialogs->answer(kls::MsgResult::No);
    QTest::mouseClick(p.BtnAddFilter, Qt::LeftButton);
    EXPECT_EQ(chain(f, 2).size(), 2);
    dialogs->answer(kls::MsgResult::Yes);
    QTest::mouseClick(p.BtnAddFilter, Qt::LeftButton);
    QTest::mouseClick(p.BtnAddFilter, Qt::LeftButton);
    EXPECT_EQ(chain(f, 2).size(), 4);
    ASSERT_EQ(dialogs->pending(), 0);

    // A repeat count of 3 and the empty repeat line (stores 1).
    p.lboxFilters->setCurrentRow(0);
    p.coBoxFilterNumTimes->setCurrentIndex(3);
    EXPECT_EQ(p.lboxFilters->item(0)->text(), click + QStringLiteral("(3)"));
    EXPECT_EQ(f.Track(3)->Filters[0].NumTimes, 3);
    p.coBoxFilterNumTimes->setCurrentIndex(0);
    EXPECT_EQ(f.Track(2)->Filters[0].NumTimes, 1);

    // The profile list starts with "---"; a preset shows as "# name #" and
    // is stored bare; "---" clears it.
    ASSERT_GT(p.coboxFilterUserProfile->count(), 1);
    EXPECT_EQ(p.coboxFilterUserProfile->itemText(0), QStringLiteral("---"));
    int preset = -1;
    for (int i = 1; i < p.coboxFilterUserProfile->count() && preset < 0; ++i)
        if (p.coboxFilterUserProfile->itemText(i).startsWith(QStringLiteral("# ")))
            preset = i;
    ASSERT_GT(preset, 0);
    const QString presetItem = p.coboxFilterUserProfile->itemText(preset);
    const QString bare = presetItem.mid(2, presetItem.size() - 4);
    p.coboxFilterUserProfile->setCurrentIndex(preset);
    EXPECT_EQ(f.Track(2)->Filters[0].UserProfile, bare);
    EXPECT_EQ(f.Track(1)->Filters[0].UserProfile, bare);
    EXPECT_EQ(p.lboxFilters->item(0)->text(), click + QStringLiteral(" [") + bare + QLatin1Char(']'));
    p.coboxFilterUserProfile->setCurrentIndex(0);
    EXPECT_EQ(f.Track(2)->Filters[0].UserProfile, QString());

    // Moving the second entry up makes it the first, with its settings.
    p.lboxFilters->setCurrentRow(1);
    p.coBoxFilterNumTimes->setCurrentIndex(2);
    QTest::mouseClick(p.BtnUpFilter, Qt::LeftButton);
    EXPECT_EQ(f.Track(2)->Filters[0], (TTrackProcessorFilterEntry{QStringLiteral("fiDCOffs"), QString(), 2}));
    EXPECT_EQ(p.lboxFilters->currentRow(), 0);
    EXPECT_EQ(chain(f, 1), chain(f, 2));

    // Configuring in the filter's own dialog: Cancel keeps the entry, a
    // profile chosen there and confirmed becomes the entry's.
    {
        TIniFile ini(CfgIniFileName());
        ini.WriteString(QStringLiteral("DCOffsetFilter.Tape"), QStringLiteral("Frequency"), QStringLiteral("30"));
    }
    const auto configure = [&](const char *Button) {
        QTimer::singleShot(0, &f, [Button] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto *profiles = dialog->findChild<QComboBox *>(QStringLiteral("coBoxUserCfg"));
            auto *button = dialog->findChild<TVclxCustomButton *>(QString::fromLatin1(Button));
            ASSERT_NE(profiles, nullptr);
            ASSERT_NE(button, nullptr);
            profiles->setCurrentIndex(profiles->findText(QStringLiteral("Tape")));
            button->Click();
        });
        QTest::mouseClick(p.BtnCfgFilter, Qt::LeftButton);
    };
    configure("BtnCfgCancel");
    EXPECT_EQ(f.Track(2)->Filters[0].UserProfile, QString());
    configure("BtnCfgOk");
    EXPECT_EQ(f.Track(2)->Filters[0].UserProfile, QStringLiteral("Tape"));
    EXPECT_EQ(p.lboxFilters->item(0)->text(), TTrackProcessorFilterPage::FilterLine(dc, QStringLiteral("Tape"), 2));
    EXPECT_EQ(p.coboxFilterUserProfile->currentText(), QStringLiteral("Tape"));

    // With "all tracks" off only the selected track changes.
    p.cbOptionsToAllTracks->click();
    ASSERT_FALSE(p.cbOptionsToAllTracks->isChecked());
    const QStringList before = chain(f, 1);
    f.SelectTrack(2);
    p.lboxFilters->setCurrentRow(0);
    QTest::mouseClick(p.BtnDelFilter, Qt::LeftButton);
    EXPECT_EQ(chain(f, 2).size(), before.size() - 1);
    EXPECT_EQ(chain(f, 1), before);
    EXPECT_EQ(chain(f, 3), before);
    // The Delete key removes too, only on the chain list.
    p.lboxFilters->setCurrentRow(0);
    QTest::keyClick(p.lboxFilters, Qt::Key_Delete);
    EXPECT_EQ(chain(f, 2).size(), before.size() - 2);

    // The volume boxes: the spin edit follows its box; the info names the
    // scaling.
    p.cbVolStart->click();
    EXPECT_TRUE(f.Track(2)->StartScale);
    EXPECT_FALSE(f.Track(1)->StartScale);
    EXPECT_TRUE(p.sedVolStart->isEnabled());
    EXPECT_TRUE(p.VolumeScaleInfoLabel->text().startsWith(p.Text(QStringLiteral("ScalePeak"))));
    // Without filters the chain's panels go.
    p.cbUseFilters->click();
    EXPECT_FALSE(f.Track(2)->UseFilters);
    EXPECT_FALSE(p.FilterParamsListPanel->isVisible());
    // Another track shows its own settings.
    f.SelectTrack(1);
    settle();
    EXPECT_FALSE(p.cbVolStart->isChecked());
    EXPECT_TRUE(p.cbUseFilters->isChecked());
    EXPECT_EQ(lines(p.lboxFilters).size(), before.size());
}

// The "..." button edits the selected track's scaling in the loudness
// dialog, opened under the button (or beside and above it where the screen
// ends): Cancel keeps everything, OK takes the mode flags and the volume
// into the final percentage while final scaling is on, and copies them to
// every track.
TEST_F(TrackProcessorRunPages, VolumeScaleDialogPlacesItselfAndTakesOnlyOk)
{
    const QString recording = makeRecording();
    openEditor();
    TTrackProcessorForm &f = scanned(recording);
    TTrackProcessorFilterPage &p = filterPage(f);
    ASSERT_TRUE(p.cbOptionsToAllTracks->isChecked());
    f.SelectTrack(2);
    settle();
    if (!p.cbVolFinal->isChecked())
        p.cbVolFinal->click();
    if (p.cbVolStart->isChecked())
        p.cbVolStart->click();
    ASSERT_TRUE(p.BtnVolumeScaleConfig->isEnabled());
    p.sedVolStart->SetValue(90);
    p.sedVolFinal->SetValue(80);
    TTrackProcessorTrack &t = *f.Track(2);
    t.MeanScale = t.HumanScale = t.MaintainStereoRatio = false;
    ASSERT_EQ(t.FinalVolume, 80);
    ASSERT_EQ(t.StartVolume, 90);

    const QRect work = p.BtnVolumeScaleConfig->screen()->availableGeometry();
    // The button's place in the window, to put it where the screen ends.
    const QPoint inForm = p.BtnVolumeScaleConfig->mapToGlobal(QPoint(0, 0)) - f.pos();
    const QSize buttonSize = p.BtnVolumeScaleConfig->size();
    struct Where {
        const char *Name;
        QPoint ButtonAt; // the button's top-left on the screen
        bool RightAligned, Above;
    };
    const Where places[] = {
        {"fits", work.topLeft() + QPoint(10, 10), false, false},
        {"right", QPoint(work.right() - buttonSize.width() - 10, work.top() + 10), true, false},
        {"bottom", QPoint(work.left() + 10, work.bottom() - buttonSize.height() - 10), false, true},
    };
    // Act runs on the loudness dialog the next click opens.
    const auto onDialog = [&f](std::function<void(TKlsLoudnessConfigDialogFull *)> Act) {
        QTimer::singleShot(0, &f, [Act = std::move(Act)] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 20000);
            auto *dialog = qobject_cast<TKlsLoudnessConfigDialogFull *>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no loudness dialog";
                QApplication::activeModalWidget()->close();
                return;
            }
            Act(dialog);
        });
    };
    for (const Where &w : places) {
        f.move(w.ButtonAt - inForm);
        settle();
        const QRect button(p.BtnVolumeScaleConfig->mapToGlobal(QPoint(0, 0)), buttonSize);
        ASSERT_EQ(button.topLeft(), w.ButtonAt) << w.Name;
        QRect shown;
        float startVolume = -1;
        onDialog([&](TKlsLoudnessConfigDialogFull *dialog) {
            shown = dialog->frameGeometry();
            startVolume = float(dialog->Panel->sedVolume->Value());
            dialog->Panel->rbScaleMean->click();
            dialog->Panel->cbMaintainRatio->click();
            dialog->Panel->sedVolume->SetValue(40);
            dialog->findChild<QPushButton *>(QStringLiteral("BtnCancel"))->click();
        });
        f.Modified = false;
        QTest::mouseClick(p.BtnVolumeScaleConfig, Qt::LeftButton);
        ASSERT_TRUE(shown.isValid()) << w.Name;
        // The final volume is the one edited while final scaling is on.
        EXPECT_FLOAT_EQ(startVolume, 80.0f) << w.Name;
        if (w.RightAligned)
            EXPECT_EQ(shown.right(), button.right()) << w.Name;
        else
            EXPECT_EQ(shown.left(), button.left()) << w.Name;
        if (w.Above)
            EXPECT_EQ(shown.bottom() + 1, button.top()) << w.Name;
        else
            EXPECT_EQ(shown.top(), button.bottom() + 1) << w.Name;
        // Cancel: nothing taken.
        EXPECT_FALSE(t.MeanScale) << w.Name;
        EXPECT_FALSE(t.MaintainStereoRatio) << w.Name;
        EXPECT_EQ(t.FinalVolume, 80) << w.Name;
        EXPECT_FALSE(f.Modified) << w.Name;
    }

    // OK: mean scaling, stereo ratio kept, 40 % as the final volume, in the
    // spin edit and in every track; the start volume stays.
    onDialog([&](TKlsLoudnessConfigDialogFull *dialog) {
        dialog->Panel->rbScaleMean->click();
        dialog->Panel->cbMaintainRatio->click();
        dialog->Panel->sedVolume->SetValue(40);
        dialog->findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
    });
    f.Modified = false;
    QTest::mouseClick(p.BtnVolumeScaleConfig, Qt::LeftButton);
    EXPECT_TRUE(f.Modified);
    EXPECT_EQ(p.sedVolFinal->Value(), 40);
    EXPECT_EQ(p.sedVolStart->Value(), 90);
    for (int n = 1; n <= f.TrackCount(); ++n) {
        EXPECT_TRUE(f.Track(n)->MeanScale) << n;
        EXPECT_FALSE(f.Track(n)->HumanScale) << n;
        EXPECT_TRUE(f.Track(n)->MaintainStereoRatio) << n;
        EXPECT_EQ(f.Track(n)->FinalVolume, 40) << n;
        EXPECT_EQ(f.Track(n)->StartVolume, 90) << n;
    }
    EXPECT_EQ(p.VolumeScaleInfoLabel->text(), p.Text(QStringLiteral("ScaleMean")) + QStringLiteral(", ")
                                                  + p.Text(QStringLiteral("ScaleLevel")) + QStringLiteral("\r\n")
                                                  + p.Text(QStringLiteral("MaintainStereoRatio")));
}

TEST_F(TrackProcessorRunPages, PreprocessPageKeepsItsRecordAndAsksAboutScaling)
{
    const QString recording = makeRecording();
    openEditor();
    TTrackProcessorForm &f = scanned(recording);
    TTrackProcessorPreprocessPage &p = *f.PreprocessPage;
    bool usable = false;
    p.CheckPlugin = [&](bool ShowErrors) {
        if (ShowErrors && !usable)
            kls::messageBox(QStringLiteral("plug-in missing"), QString(), kls::MsgButtons::Ok, kls::MsgIcon::Error);
        return usable;
    };
    f.GotoPage(tpPreProcessing);
    settle();

    // Without the plug-in, inverse RIAA shows the error and stays off.
    dialogs->answer(kls::MsgResult::Ok);
    p.cbInverseRiaa->click();
    EXPECT_FALSE(p.cbInverseRiaa->isChecked());
    EXPECT_FALSE(f.Session.Preprocess.iRIAA);
    // A record asking for it shows it off too.
    TWavEditorPreProcessSettings asked;
    asked.iRIAA = true;
    asked.Resample = true;
    asked.ResampleIndex = 0;
    asked.ResamplePercentX100 = 9850;
    p.ApplyPreprocessSettings(asked);
    EXPECT_FALSE(p.cbInverseRiaa->isChecked());
    EXPECT_TRUE(p.cbSpeedCorrection->isChecked());
    EXPECT_DOUBLE_EQ(p.sedSpeedCorrectionUser->Value(), 98.5);
    EXPECT_TRUE(p.SpeedCorrectionPanel->isVisible());
    EXPECT_TRUE(p.sedSpeedCorrectionUser->isVisible());
    // A record speed pair hides the user percentage; a user speed of
    // 101.25 % is stored as 10125.
    p.cbxSpeedCorrection->setCurrentIndex(5);
    EXPECT_EQ(f.Session.Preprocess.ResampleIndex, 5);
    EXPECT_FALSE(p.sedSpeedCorrectionUser->isVisible());
    p.cbxSpeedCorrection->setCurrentIndex(0);
    p.sedSpeedCorrectionUser->SetValue(101.25);
    EXPECT_EQ(f.Session.Preprocess.ResamplePercentX100, 10125);

    // With the plug-in: RIAA on; Next asks whether to scale. Yes, then Yes
    // for the final scaling too: every track scales at both ends.
    usable = true;
    p.cbInverseRiaa->click();
    ASSERT_TRUE(f.Session.Preprocess.iRIAA);
    dialogs->answer(kls::MsgResult::Cancel);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    EXPECT_EQ(page(), QStringLiteral("TabPreProcessing"));
    dialogs->answer(kls::MsgResult::Yes);
    dialogs->answer(kls::MsgResult::Yes);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    EXPECT_NE(page(), QStringLiteral("TabPreProcessing"));
    for (int n = 1; n <= f.TrackCount(); ++n) {
        EXPECT_TRUE(f.Track(n)->StartScale);
        EXPECT_TRUE(f.Track(n)->FinalScale);
    }
    // Everything scaled at the start already: nothing is asked.
    f.GotoPage(tpPreProcessing);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    EXPECT_NE(page(), QStringLiteral("TabPreProcessing"));
    // Ticked "don't ask again" with No: later no question and no scaling.
    for (int n = 1; n <= f.TrackCount(); ++n)
        f.Track(n)->StartScale = f.Track(n)->FinalScale = false;
    f.GotoPage(tpPreProcessing);
    dialogs->answer(kls::MsgResult::No, true);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    EXPECT_NE(page(), QStringLiteral("TabPreProcessing"));
    f.GotoPage(tpPreProcessing);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    EXPECT_NE(page(), QStringLiteral("TabPreProcessing"));
    EXPECT_FALSE(f.Track(1)->StartScale);
}

// The PreProcessing page shows the record that will run: the stored
// defaults a new session starts with, a loaded session's own settings, and
// the curve of whatever record it was given last, also when equalisation is
// switched on again afterwards.
TEST_F(TrackProcessorRunPages, ThePreprocessingPageShowsTheSettingsThatWillRun)
{
    ScanFilterPlugins(QString::fromUtf8(klstest::paths::RiaaPluginDir));
    TWavEditor::ResetRiaaPluginCheck();
    const auto shown = [](TTrackProcessorPreprocessPage &P) {
        return QStringLiteral("riaa=%1 %2 speed=%3 %4 eq=%5 %6 %7")
            .arg(P.cbInverseRiaa->isChecked())
            .arg(P.sedInverseRiaaVolume->Value())
            .arg(P.cbSpeedCorrection->isChecked())
            .arg(P.cbxSpeedCorrection->currentIndex())
            .arg(P.cbEqualization->isChecked())
            .arg(P.cbxEqualization->currentIndex())
            .arg(P.sedEqualizationVolume->Value());
    };
    const auto held = [](const TWavEditorPreProcessSettings &S) {
        return QStringLiteral("riaa=%1 %2 speed=%3 %4 eq=%5 %6 %7")
            .arg(bool(S.iRIAA))
            .arg(S.iRIAAvolume)
            .arg(bool(S.Resample))
            .arg(S.ResampleIndex)
            .arg(bool(S.Equalization))
            .arg(S.EqualizationType)
            .arg(S.EqualizationVolume);
    };
    TWavEditorPreProcessSettings stored;
    stored.iRIAA = true;
    stored.iRIAAvolume = -20;
    stored.Resample = true;
    stored.ResampleIndex = 5;
    stored.Equalization = true;
    stored.EqualizationType = 2;
    stored.EqualizationVolume = -10;
    {
        TIniFile ini(CfgIniFileName());
        WritePreprocessOptions(ini, TrackProcessorPreprocessSection(), stored);
        ini.UpdateFile();
    }
    const QString recording = makeRecording();
    const QString file = folder.file(QStringLiteral("own.ktp"));
    openEditor();
    {
        // A new session starts with the stored defaults.
        TTrackProcessorForm &f = scanned(recording);
        f.GotoPage(tpPreProcessing);
        settle();
        EXPECT_EQ(shown(*f.PreprocessPage), QStringLiteral("riaa=1 -20 speed=1 5 eq=1 2 -10"));
        EXPECT_EQ(held(f.Session.Preprocess), QStringLiteral("riaa=1 -20 speed=1 5 eq=1 2 -10"));
        // The session's own: another curve, no speed correction.
        TTrackProcessorPreprocessPage &p = *f.PreprocessPage;
        p.cbxEqualization->setCurrentIndex(4);
        p.cbSpeedCorrection->click();
        p.sedInverseRiaaVolume->SetValue(-7);
        ASSERT_EQ(held(f.Session.Preprocess), QStringLiteral("riaa=1 -7 speed=0 5 eq=1 4 -10"));
        ASSERT_TRUE(f.SessionFiles->SaveSession(file));
    }
    close();

    // Loaded into a window that started with the defaults.
    dialogs->answerFile(file);
    openEditor();
    TTrackProcessorForm &g = start(2);
    g.GotoPage(tpPreProcessing);
    settle();
    TTrackProcessorPreprocessPage &p = *g.PreprocessPage;
    EXPECT_EQ(held(g.Session.Preprocess), QStringLiteral("riaa=1 -7 speed=0 5 eq=1 4 -10"));
    EXPECT_EQ(shown(p), held(g.Session.Preprocess));
    EXPECT_FALSE(p.SpeedCorrectionPanel->isVisibleTo(g.Page(tpPreProcessing)));

    // A record given later (reset defaults, the batch wizard) with curve 1
    // and equalisation off; switched on again, the page shows that curve.
    TWavEditorPreProcessSettings plain;
    plain.EqualizationType = 1;
    p.ApplyPreprocessSettings(plain);
    EXPECT_EQ(shown(p), held(g.Session.Preprocess));
    p.cbEqualization->click();
    ASSERT_TRUE(g.Session.Preprocess.Equalization);
    EXPECT_EQ(p.cbxEqualization->currentIndex(), 1);
    EXPECT_EQ(g.Session.Preprocess.EqualizationType, 1);
}

// A session starts with the stored defaults in the window's controls: in
// the first window of a program's run too (the defaults are read while it
// starts its session), and the log-file box and start number, which only a
// reset of the defaults used to set.
TEST_F(TrackProcessorRunPages, ASessionStartsWithTheStoredDefaults)
{
    struct KeepOptions {
        TTrackProcessorOptions Kept = TrackProcessorOptions();
        ~KeepOptions() { TrackProcessorOptions() = Kept; }
    } keep;
    // As at the program's start: nothing read yet.
    TrackProcessorOptions() = TTrackProcessorOptions();
    {
        TIniFile ini(CfgIniFileName());
        const QString section = QStringLiteral("Trackprocessor");
        ini.WriteString(section, QStringLiteral("TrackPrefix"), QStringLiteral("side"));
        ini.WriteInteger(section, QStringLiteral("TrackStartNr"), 4);
        ini.WriteInteger(section, QStringLiteral("ScanMinTrackLen"), 120);
        ini.WriteInteger(section, QStringLiteral("ScanPause"), 3000);
        ini.WriteInteger(section, QStringLiteral("ScanTriggerDB"), -40);
        ini.WriteBool(section, QStringLiteral("ScanTriggerAuto"), false);
        ini.WriteBool(section, QStringLiteral("LogFile"), true);
        ini.UpdateFile();
    }
    const QString recording = makeRecording();
    openEditor();
    TTrackProcessorForm &f = start(1, {recording});
    EXPECT_EQ(f.edTrackPrefix->text(), QStringLiteral("side"));
    EXPECT_EQ(f.sedTrackStartNr->Value(), 4);
    EXPECT_EQ(f.sedMinTrackLen->Value(), 120);
    EXPECT_EQ(f.sedPause->Value(), 3000);
    EXPECT_EQ(f.sedTrigger->Value(), -40);
    EXPECT_FALSE(f.cbTriggerLevelAuto->isChecked());
    EXPECT_TRUE(f.sedTrigger->isEnabled());
    EXPECT_TRUE(f.ProcessPage->cbLogFile->isChecked());
    EXPECT_EQ(f.SessionForRun().TrackPrefix, QStringLiteral("side"));
}

TEST_F(TrackProcessorRunPages, StartRunsTheSessionIntoWavFilesOfTheTrackLengths)
{
    const QString recording = makeRecording();
    openEditor();
    TTrackProcessorForm &f = scanned(recording);
    ASSERT_EQ(f.TrackCount(), 3);
    TTrackProcessorFilterPage &chainPage = filterPage(f);
    chainPage.ChooseFilter = [] { return GetFilterText(QStringLiteral("fiClickPop")); };
    QTest::mouseClick(chainPage.BtnAddFilter, Qt::LeftButton);
    ASSERT_EQ(f.Track(3)->Filters.size(), 1u);
    const QString out = folder.file(QStringLiteral("out"));
    QDir().mkpath(out);
    f.Session.TargetDir = out;

    TTrackProcessorProcessPage &p = *f.ProcessPage;
    f.GotoPage(tpReadyForStart);
    settle();
    const QStringList targets = p.TargetFilesMemo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[1], QStringLiteral("0002 ") + out + QStringLiteral("/track0002.wav"));

    f.GotoPage(tpProcess);
    settle();
    QStringList memoAtTrack2;
    int gaugeAtTrack2 = -1;
    p.OnTrackStarted = [&](int Index) {
        if (Index != 1)
            return;
        memoAtTrack2 = f.StatusMemo->toPlainText().split(QLatin1Char('\n'));
        gaugeAtTrack2 = p.ProGauge->value();
        EXPECT_TRUE(f.BtnStart->Down());
        EXPECT_FALSE(f.BtnPrev->isEnabled());
        EXPECT_EQ(page(), QStringLiteral("TabProcess"));
    };
    ASSERT_TRUE(runToDone(f));
    EXPECT_TRUE(f.Done);
    EXPECT_FALSE(f.BtnStart->Down());
    // Track 1 was loaded, filtered and saved before track 2 began.
    EXPECT_GE(memoAtTrack2.size(), 3);
    EXPECT_GT(gaugeAtTrack2, 0);
    EXPECT_LT(gaugeAtTrack2, 100);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const QString file = out + QStringLiteral("/track%1.wav").arg(n, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFileInfo::exists(file));
        int32_t start = 0, stop = 0;
        f.GetTrackRange(n, start, stop);
        EXPECT_EQ(soxFrames(file), qint64(stop - start + 1));
    }
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
}

// An enabled codec plug-in that encodes is an output format behind the six
// built-in ones: its tracks are written through the plug-in, with its
// extension, and sox reads them back whole.
TEST_F(TrackProcessorRunPages, ACodecPlugInIsAnOutputFormatAfterTheBuiltInOnes)
{
    const QString program = folder.file(QStringLiteral("program/"));
    ASSERT_TRUE(klstest::MakeProgramFolderWithFlacPlugin(program));
    InitKlsCfg(program + QStringLiteral("klarisonic"));
    FreePluginManager();
    // The next test finds the plug-ins of its own program folder.
    const auto forget = qScopeGuard([] { FreePluginManager(); });
    TTrackProcessorForm &f = session();
    ASSERT_EQ(f.TrackCount(), 3);
    f.GotoPage(tpTarget);
    settle();
    QComboBox *format = f.OutputPages->cboxFormat;
    ASSERT_EQ(format->count(), 7);
    EXPECT_EQ(format->itemText(5), QStringLiteral("KLS PCM"));
    EXPECT_EQ(format->itemText(6), QStringLiteral("FLAC FLAC plug-in"));
    format->setCurrentIndex(6);
    emit format->activated(6);
    EXPECT_EQ(f.Session.TrackFormat, TTrackFormat::FirstPlugin);
    // Its files carry tags as the plug-in writes them: the song-info page applies.
    EXPECT_TRUE(f.OutputPages->TagsSupported());

    f.GotoPage(tpReadyForStart);
    settle();
    const QStringList targets = f.ProcessPage->TargetFilesMemo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[0], QStringLiteral("0001 ") + outDir + QStringLiteral("/track0001.flac"));
    f.GotoPage(tpProcess);
    settle();
    ASSERT_TRUE(runToDone(f));
    EXPECT_TRUE(f.Done);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const QString file = outDir + QStringLiteral("/track%1.flac").arg(n, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFileInfo::exists(file));
        QByteArray type;
        ASSERT_TRUE(mp3tools::run(QStringLiteral("soxi"), {QStringLiteral("-t"), file}, &type));
        EXPECT_EQ(type.trimmed(), QByteArray("flac"));
        int32_t start = 0, stop = 0;
        f.GetTrackRange(n, start, stop);
        EXPECT_EQ(soxFrames(file), qint64(stop - start + 1));
    }
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files).size(), 3);
    close();
}

TEST_F(TrackProcessorRunPages, InverseRiaaRunsThroughThePluginForEveryTrack)
{
    TTrackProcessorForm &f = onPreprocessingWithRiaa();
    ASSERT_EQ(f.TrackCount(), 3);
    const QString recording = folder.file(QStringLiteral("side-a.wav"));
    f.PreprocessPage->cbInverseRiaa->click();
    ASSERT_TRUE(f.Session.Preprocess.iRIAA) << "the plug-in is not usable";
    const QString out = folder.file(QStringLiteral("out"));
    QDir().mkpath(out);
    f.Session.TargetDir = out;
    auto trackFile = [&](int N) { return out + QStringLiteral("/track%1.wav").arg(N, 4, 10, QLatin1Char('0')); };
    // Two runs, the second with the gain 15 dB lower (overwriting the first).
    double level[2][3] = {};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        f.GotoPage(tpPreProcessing);
        f.PreprocessPage->sedInverseRiaaVolume->SetValue(pass == 0 ? -15 : -30);
        f.GotoPage(tpProcess);
        if (pass == 1)
            dialogs->answer(kls::MsgResult::Yes);
        ASSERT_TRUE(runToDone(f));
        EXPECT_TRUE(f.Done);
        EXPECT_EQ(f.StatusMemo->toPlainText().count(TrackProcessorText(QStringLiteral("PreprocessingInverseRiaa"))), 3);
        for (int n = 1; n <= 3; ++n) {
            int32_t start = 0, stop = 0;
            f.GetTrackRange(n, start, stop);
            EXPECT_EQ(soxFrames(trackFile(n)), qint64(stop - start + 1)) << n;
            level[pass][n - 1] = soxRmsDb(trackFile(n));
        }
    }
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // The curve changed the audio: not the recording's range as it was.
        int32_t start = 0, stop = 0;
        f.GetTrackRange(n, start, stop);
        const QString source = folder.file(QStringLiteral("source%1.wav").arg(n));
        ASSERT_TRUE(sox({recording, source, QStringLiteral("trim"), QString::number(start) + QLatin1Char('s'),
                         QString::number(stop - start + 1) + QLatin1Char('s')}));
        EXPECT_GT(std::abs(level[0][n - 1] - soxRmsDb(source)), 1.0);
        // The gain is the page's.
        EXPECT_NEAR(level[0][n - 1] - level[1][n - 1], 15.0, 0.5);
    }
}

// Inverse RIAA and an equalisation curve both on: each is a step of its
// own for every track, the curve's step naming the curve.
TEST_F(TrackProcessorRunPages, InverseRiaaAndEqualisationAreStepsOfTheirOwn)
{
    TTrackProcessorForm &f = onPreprocessingWithRiaa();
    ASSERT_EQ(f.TrackCount(), 3);
    f.PreprocessPage->cbInverseRiaa->click();
    f.PreprocessPage->cbEqualization->click();
    ASSERT_TRUE(f.Session.Preprocess.iRIAA && f.Session.Preprocess.Equalization) << "the plug-in is not usable";
    const QString curve = f.PreprocessPage->cbxEqualization->currentText();
    ASSERT_FALSE(curve.isEmpty());
    const QString out = folder.file(QStringLiteral("out"));
    QDir().mkpath(out);
    f.Session.TargetDir = out;
    f.GotoPage(tpProcess);
    ASSERT_TRUE(runToDone(f));
    EXPECT_TRUE(f.Done);
    const QString memo = f.StatusMemo->toPlainText();
    EXPECT_EQ(memo.count(TrackProcessorText(QStringLiteral("PreprocessingInverseRiaa"))), 3);
    EXPECT_EQ(memo.count(TrackProcessorText(QStringLiteral("PreprocessingEqualization")) + QLatin1Char(' ') + curve),
              3);
    for (int n = 1; n <= 3; ++n) {
        int32_t start = 0, stop = 0;
        f.GetTrackRange(n, start, stop);
        EXPECT_EQ(soxFrames(out + QStringLiteral("/track%1.wav").arg(n, 4, 10, QLatin1Char('0'))),
                  qint64(stop - start + 1))
            << n;
    }
}

// A stopped run ends like a finished one: with "shut down" ticked the
// Done page counts down, and its label cancels it.
TEST_F(TrackProcessorRunPages, AStoppedRunCountsDownToSwitchingOffToo)
{
    PowerRecorder power;
    TTrackProcessorForm &f = session();
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    f.GotoPage(tpProcess);
    p.cbShutDown->setChecked(true);
    // START pressed again during track 2 asks; Yes stops the run.
    p.OnTrackStarted = [&](int Index) {
        if (Index == 1) {
            dialogs->answer(kls::MsgResult::Yes);
            QTest::mouseClick(f.BtnStart, Qt::LeftButton);
        }
    };
    CountdownClock clock;
    clock.Label = p.ShutdownLabel;
    clock.ClickAt = 50;
    kls::Clock *previous = kls::setClock(&clock);
    const bool ended = runToDone(f);
    kls::setClock(previous);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(f.Done);
    EXPECT_GT(clock.CountingSleeps, 0);
    EXPECT_EQ(power.Asked, 0);
    EXPECT_FALSE(ComputerShuttingDown());
    EXPECT_FALSE(p.cbShutDown->isChecked());
    EXPECT_FALSE(p.ShutdownLabel->isVisible());
    EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/track0003.wav")));
}

// Closing the editor while START runs asks whether to stop: No keeps the
// editor and lets the run finish every track; Yes stops the run, keeps the
// editor too (its window is still in use), and the track processor goes
// once the run has ended; then the editor closes.
TEST_F(TrackProcessorRunPages, ClosingTheEditorDuringARunAsksAndNeverClosesUnderIt)
{
    TTrackProcessorForm &f = session();
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    f.GotoPage(tpProcess);
    bool closedDuringRun = true;
    p.OnTrackStarted = [&](int Index) {
        if (Index != 1)
            return;
        dialogs->answer(kls::MsgResult::No);
        closedDuringRun = editor->close();
    };
    ASSERT_TRUE(runToDone(f));
    EXPECT_FALSE(closedDuringRun);
    EXPECT_TRUE(f.Done);
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files).size(), 3);
    ASSERT_FALSE(dialogs->asked().empty());
    EXPECT_EQ(dialogs->asked().back().Text, p.Text(QStringLiteral("AskCancelProcess")));

    // Again, with Yes.
    QDir(outDir).removeRecursively();
    QDir().mkpath(outDir);
    QPointer<TTrackProcessorForm> window(&f);
    f.MarkModified();
    f.GotoPage(tpProcess);
    closedDuringRun = true;
    p.OnTrackStarted = [&](int Index) {
        if (Index != 1)
            return;
        dialogs->answer(kls::MsgResult::Yes);
        // The window's own question about the unsaved session, as it goes.
        dialogs->answer(kls::MsgResult::No);
        closedDuringRun = editor->close();
    };
    ASSERT_TRUE(runToDone(f));
    EXPECT_FALSE(closedDuringRun);
    EXPECT_FALSE(f.Done);
    EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/track0003.wav")));
    // The window goes by itself once the run is over; the editor stays.
    EXPECT_TRUE(waitFor([&] { return window.isNull(); }, RunWait));
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->TrackProcessor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->close());
}

// Cancel during a run asks whether to stop: No lets it finish, Yes stops it
// after the track in hand; either way the window stays, on the Done page.
TEST_F(TrackProcessorRunPages, CancelDuringARunAsksAndTheWindowStays)
{
    TTrackProcessorForm &f = session();
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    QPointer<TTrackProcessorForm> window(&f);
    for (const kls::MsgResult answer : {kls::MsgResult::No, kls::MsgResult::Yes}) {
        SCOPED_TRACE(int(answer));
        QDir(outDir).removeRecursively();
        QDir().mkpath(outDir);
        f.GotoPage(tpProcess);
        const qsizetype before = dialogs->asked().size();
        p.OnTrackStarted = [&](int Index) {
            if (Index != 1)
                return;
            dialogs->answer(answer);
            QTest::mouseClick(f.BtnCancel, Qt::LeftButton);
        };
        ASSERT_TRUE(runToDone(f));
        p.OnTrackStarted = nullptr;
        const auto asked = dialogs->asked();
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_EQ(asked.back().Text, p.Text(QStringLiteral("AskCancelProcess")));
        const bool finished = answer == kls::MsgResult::No;
        EXPECT_EQ(f.Done, finished);
        EXPECT_EQ(QFileInfo::exists(outDir + QStringLiteral("/track0003.wav")), finished);
        settle();
        ASSERT_FALSE(window.isNull());
        ASSERT_FALSE(editor.isNull());
        EXPECT_EQ(editor->TrackProcessor, &f);
        EXPECT_FALSE(f.BtnStart->Down());
    }
}

// While the computer goes off nobody answers: the editor's close asks
// nothing. An idle window agrees at once; during a run the close stops the
// run, the unsaved session goes into one file of its own however often the
// close is asked, and the editor goes once the run has unwound, never under
// it.
TEST_F(TrackProcessorRunPages, ClosingDuringAShutdownAsksNothingAndStopsTheRun)
{
    // Before a run has named its log's folder, the kept session goes home.
    klstest::ScopedEnv home("HOME", folder.path().toUtf8().constData());
    TTrackProcessorForm &f = session();
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    const QStringList ktp{QStringLiteral("*.ktp")};
    const qsizetype before = dialogs->asked().size();
    f.MarkModified();
    SetComputerShuttingDown(true);
    EXPECT_TRUE(editor->CanClose());
    EXPECT_EQ(editor->TrackProcessor, &f);
    EXPECT_EQ(QDir(folder.path()).entryList(ktp).size(), 1);
    SetComputerShuttingDown(false);

    f.GotoPage(tpProcess);
    f.MarkModified();
    QPointer<TTrackProcessorForm> window(&f);
    bool agreed = false, goneUnderTheRun = true;
    p.OnTrackStarted = [&](int Index) {
        if (Index != 1)
            return;
        SetComputerShuttingDown(true);
        agreed = editor->CanClose();
        editor->close();
        goneUnderTheRun = editor.isNull() || window.isNull();
    };
    QTest::mouseClick(f.BtnStart, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return editor.isNull(); }, RunWait));
    EXPECT_TRUE(agreed);
    EXPECT_FALSE(goneUnderTheRun);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(dialogs->asked().size(), before);
    EXPECT_TRUE(QFileInfo::exists(outDir + QStringLiteral("/track0001.wav")));
    EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/track0003.wav")));
    EXPECT_EQ(QDir(folder.path()).entryList(ktp).size(), 2);
}

// During a run the program's title carries the overall percentage (back to
// the bare title after it); with the filter windows on, the running filter
// shows in its own window: hiding it goes on with the run, closing it asks
// whether to stop, and No goes on too.
TEST_F(TrackProcessorRunPages, FilterWindowAndTitleFollowTheRun)
{
    TTrackProcessorForm &f = session();
    TTrackProcessorFilterPage &chainPage = filterPage(f);
    chainPage.ChooseFilter = [] { return GetFilterText(QStringLiteral("fiClickPop")); };
    QTest::mouseClick(chainPage.BtnAddFilter, Qt::LeftButton);
    ASSERT_EQ(f.Track(3)->Filters.size(), 1u);
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    f.GotoPage(tpProcess);
    settle();
    EXPECT_TRUE(p.BtnShowFilterWindows->isVisible());

    // Without filter windows: the title.
    QString titleAtTrack2;
    int gaugeAtTrack2 = -1;
    p.OnTrackStarted = [&](int Index) {
        if (Index == 1) {
            titleAtTrack2 = QGuiApplication::applicationDisplayName();
            gaugeAtTrack2 = p.ProGauge->value();
        }
    };
    ASSERT_TRUE(runToDone(f));
    ASSERT_GT(gaugeAtTrack2, 0);
    ASSERT_LT(gaugeAtTrack2, 100);
    EXPECT_EQ(titleAtTrack2, ProductName() + QStringLiteral("\n%1%").arg(gaugeAtTrack2));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), ProductName());
    EXPECT_EQ(p.CurrentFilter, nullptr);

    // With them: each filter in a window of its own while it works. The
    // first one seen is hidden by the button: the run goes on.
    p.OnTrackStarted = nullptr;
    QStringList seen;
    bool hidden = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!p.CurrentFilter || !p.CurrentFilter->isVisible())
            return;
        seen << p.CurrentFilter->windowTitle();
        if (!hidden) {
            hidden = true;
            QTest::mouseClick(p.BtnShowFilterWindows, Qt::LeftButton);
        }
    });
    dialogs->answer(kls::MsgResult::Yes); // overwrite the files of the first run
    f.GotoPage(tpProcess);
    QTest::mouseClick(p.BtnShowFilterWindows, Qt::LeftButton);
    ASSERT_TRUE(p.BtnShowFilterWindows->Down());
    watch.start();
    ASSERT_TRUE(runToDone(f));
    watch.stop();
    ASSERT_FALSE(seen.isEmpty()) << "no filter window was seen during the run";
    EXPECT_FALSE(seen.first().isEmpty());
    EXPECT_FALSE(p.BtnShowFilterWindows->Down());
    EXPECT_EQ(seen.size(), 1); // hidden from then on
    EXPECT_TRUE(f.Done);
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files).size(), 3);

    // Closing the window asks; No goes on with the run.
    bool asked = false;
    QObject::disconnect(&watch, nullptr, nullptr, nullptr);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (asked || !p.CurrentFilter || !p.CurrentFilter->isVisible())
            return;
        asked = true;
        dialogs->answer(kls::MsgResult::No);
        p.CurrentFilter->close();
        EXPECT_TRUE(p.CurrentFilter && p.CurrentFilter->isVisible());
    });
    dialogs->answer(kls::MsgResult::Yes); // overwrite again
    f.GotoPage(tpProcess);
    QTest::mouseClick(p.BtnShowFilterWindows, Qt::LeftButton);
    watch.start();
    ASSERT_TRUE(runToDone(f));
    watch.stop();
    ASSERT_TRUE(asked);
    EXPECT_EQ(dialogs->asked().back().Text, p.Text(QStringLiteral("AskCancelProcess")));
    EXPECT_TRUE(f.Done);
    EXPECT_EQ(p.CurrentFilter, nullptr);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), ProductName());
}

// Help sends F1 to the window (the help system's key for the window's
// topic); Quick help shows the page's help lines just above its button.
TEST_F(TrackProcessorRunPages, HelpButtonsAskTheHelpSystemAndShowThePagesLines)
{
    openEditor();
    editor->move(0, 300); // room above the bottom bar for the pop-up
    TTrackProcessorForm &f = start(3);
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    ASSERT_TRUE(p.BtnHelp->isVisible());
    ASSERT_TRUE(p.BtnQuickHelp->isVisible());
    // In the bottom bar, behind Cancel.
    EXPECT_EQ(p.BtnHelp->mapTo(&f, QPoint()).y(), f.BtnCancel->mapTo(&f, QPoint()).y());
    EXPECT_EQ(p.BtnQuickHelp->mapTo(&f, QPoint()).y(), f.BtnCancel->mapTo(&f, QPoint()).y());
    EXPECT_GT(p.BtnHelp->mapTo(&f, QPoint()).x(), f.BtnCancel->mapTo(&f, QPoint()).x() + f.BtnCancel->width());
    EXPECT_GT(p.BtnQuickHelp->mapTo(&f, QPoint()).x(), p.BtnHelp->mapTo(&f, QPoint()).x() + p.BtnHelp->width());
    KeyRecorder keys;
    f.installEventFilter(&keys);
    QTest::mouseClick(p.BtnHelp, Qt::LeftButton);
    settle();
    f.removeEventFilter(&keys);
    EXPECT_EQ(keys.Keys, (QStringList{QStringLiteral("down %1").arg(int(Qt::Key_F1)),
                                      QStringLiteral("up %1").arg(int(Qt::Key_F1))}));

    ASSERT_FALSE(f.HelpLines.isEmpty());
    // The pop-up closes itself at the next click or loss of focus: looked
    // at as it opens.
    // (The pop-up's class has no meta object of its own: found by its name.)
    auto popup = [&] {
        return static_cast<TTrackProcessorHelp *>(f.findChild<QWidget *>(QStringLiteral("TTrackProcessorHelp")));
    };
    QTest::mouseClick(p.BtnQuickHelp, Qt::LeftButton);
    QPointer<TTrackProcessorHelp> help = popup();
    ASSERT_FALSE(help.isNull());
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->InfoLabel->text(), f.HelpLines.join(QLatin1Char('\n')));
    const QPoint button = p.BtnQuickHelp->mapToGlobal(QPoint(0, 0));
    ASSERT_GT(button.y() - 4, help->height());
    EXPECT_EQ(help->frameGeometry().bottom() + 1, button.y() - 4);
    help->close();
}

// The tracks' target files go into a song list of the main window: appended
// behind its last entry (a file it holds already, in any letter case, is
// asked about: Yes adds it again, No leaves it out, Cancel writes nothing),
// replacing it, or into a new list.
TEST_F(TrackProcessorRunPages, SongListExportAppendsReplacesOrAsks)
{
    TTrackProcessorForm &f = session();
    ASSERT_EQ(f.TrackCount(), 3);
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    f.GotoPage(tpPrepare);
    settle();
    EXPECT_TRUE(p.BtnSongListExport->isVisible());
    QStringList targets;
    for (int n = 1; n <= 3; ++n)
        targets << outDir + QStringLiteral("/track%1.wav").arg(n, 4, 10, QLatin1Char('0'));
    const QString held = targets[1].toUpper();
    struct Case {
        const char *Name;
        QString List;
        bool NewList, Append;
        std::optional<kls::MsgResult> Answer; // to the question about track 2
        QStringList Expected;                 // the list's entries afterwards
    };
    const QStringList before{QStringLiteral("/music/a.wav"), held, QStringLiteral("/music/c.wav")};
    const Case cases[] = {
        {"append, No", "Side A", false, true, kls::MsgResult::No, before + QStringList{targets[0], targets[2]}},
        {"append, Yes", "Side A", false, true, kls::MsgResult::Yes, before + targets},
        {"append, Cancel", "Side A", false, true, kls::MsgResult::Cancel, before},
        {"replace", "Side A", false, false, std::nullopt, targets},
        {"new list", "Side B", true, true, std::nullopt, targets},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile lists(CfgListFileName());
        ASSERT_TRUE(lists.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        lists.write(QStringLiteral("[Side A]\n_001=%1\n_002=%2\n_003=%3\n").arg(before[0], before[1], before[2]).toUtf8());
        lists.close();
        p.ChooseSongList = [&](QString &Name, bool &NewList, bool &Append) {
            Name = c.List;
            NewList = c.NewList;
            Append = c.Append;
            return true;
        };
        if (c.Answer)
            dialogs->answer(*c.Answer);
        QTest::mouseClick(p.BtnSongListExport, Qt::LeftButton);
        if (c.Answer) {
            EXPECT_TRUE(dialogs->asked().back().Text.contains(targets[1]));
            EXPECT_EQ(dialogs->asked().back().Caption, p.BtnSongListExport->Caption());
        }
        const auto ini = readIni(CfgListFileName());
        QStringList entries;
        for (int i = 1; ini.value(c.List).contains(QStringLiteral("_%1").arg(i, 3, 10, QLatin1Char('0'))); ++i)
            entries << ini.value(c.List).value(QStringLiteral("_%1").arg(i, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(entries, c.Expected);
        EXPECT_EQ(ini.value(c.List).size(), c.Expected.size());
        if (c.NewList) {
            EXPECT_EQ(ini.value(QStringLiteral("Side A")).size(), 3); // the other list untouched
        }
    }
}

// Saving the defaults stores the window's settings, the selected track's
// volume settings and track 1's chain, and the pre-processing; resetting
// (after Yes) erases them and the warnings' answers and shows the built-in
// values, keeping the minimum track length. Leaving the Prepare page with
// "use as default" ticked stores them too.
TEST_F(TrackProcessorRunPages, DefaultsAreSavedFromTheWindowAndReset)
{
    // The record lives for the program's run: the later tests get it back.
    struct KeepOptions {
        TTrackProcessorOptions Kept = TrackProcessorOptions();
        ~KeepOptions() { TrackProcessorOptions() = Kept; }
    } keep;
    TTrackProcessorForm &f = session();
    ASSERT_EQ(f.TrackCount(), 3);
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    f.Track(1)->Filters = {{QStringLiteral("fiClickPop"), QString(), 2}};
    f.Track(2)->Filters = {{QStringLiteral("fiFFTNoise"), QString(), 1}, {QStringLiteral("fiRumpel"), QString(), 1}};
    f.Track(2)->StartVolume = 70;
    f.Track(2)->FinalScale = true;
    f.SelectTrack(2);
    f.edTrackPrefix->setText(QStringLiteral("side"));
    f.sedMinTrackLen->SetValue(120);
    f.Session.Preprocess.iRIAA = true;
    f.GotoPage(tpPrepare);
    settle();
    QTest::mouseClick(p.BtnSaveDefaults, Qt::LeftButton);
    auto ini = readIni(CfgIniFileName());
    const auto options = ini.value(QStringLiteral("Trackprocessor"));
    EXPECT_EQ(options.value(QStringLiteral("TrackPrefix")), QStringLiteral("side"));
    EXPECT_EQ(options.value(QStringLiteral("ScanMinTrackLen")), QStringLiteral("120"));
    EXPECT_EQ(options.value(QStringLiteral("StartVolume")), QStringLiteral("70"));
    EXPECT_EQ(options.value(QStringLiteral("FinalScale")), QStringLiteral("1"));
    EXPECT_EQ(options.value(QStringLiteral("NumFilter")), QStringLiteral("1"));
    EXPECT_EQ(options.value(QStringLiteral("Filter01")), QStringLiteral("fiClickPop"));
    EXPECT_EQ(options.value(QStringLiteral("FilterNumTimes01")), QStringLiteral("2"));
    EXPECT_FALSE(options.contains(QStringLiteral("Filter02")));
    EXPECT_FALSE(ini.value(QStringLiteral("Trackprocessor.Preprocess")).isEmpty());

    // Reset: No keeps everything, Yes brings the built-in values back.
    {
        QFile file(CfgIniFileName());
        ASSERT_TRUE(file.open(QIODevice::Append | QIODevice::Text));
        file.write("[Trackprocessor.Warning]\nSongInfo=0\n");
    }
    dialogs->answer(kls::MsgResult::No);
    QTest::mouseClick(p.BtnResetDefaults, Qt::LeftButton);
    EXPECT_EQ(readIni(CfgIniFileName()).value(QStringLiteral("Trackprocessor")), options);
    dialogs->answer(kls::MsgResult::Yes);
    QTest::mouseClick(p.BtnResetDefaults, Qt::LeftButton);
    EXPECT_EQ(dialogs->asked().back().Text, p.Text(QStringLiteral("AskResetDefaults")));
    ini = readIni(CfgIniFileName());
    EXPECT_TRUE(ini.value(QStringLiteral("Trackprocessor")).isEmpty());
    EXPECT_TRUE(ini.value(QStringLiteral("Trackprocessor.Warning")).isEmpty());
    EXPECT_TRUE(ini.value(QStringLiteral("Trackprocessor.Preprocess")).isEmpty());
    EXPECT_EQ(f.edTrackPrefix->text(), QStringLiteral("track"));
    EXPECT_EQ(f.sedMinTrackLen->Value(), 120);
    EXPECT_FALSE(f.Session.Preprocess.iRIAA);
    EXPECT_EQ(f.Track(2)->StartVolume, 70); // the tracks keep their own settings
    EXPECT_EQ(TrackProcessorOptions().Filters[0], QStringLiteral("fiClickPop"));
    EXPECT_EQ(TrackProcessorOptions().Filters[2], QStringLiteral("fiFFTNoise"));

    // Next on Prepare with unsaved changes asks, with the box; ticked there,
    // the defaults are stored on the way.
    f.edTrackPrefix->setText(QStringLiteral("lp"));
    f.MarkModified();
    f.GotoPage(tpPrepare);
    p.cbUseParamsAsDefault->setChecked(false);
    dialogs->answer(kls::MsgResult::No, true);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    EXPECT_EQ(page(), QStringLiteral("TabReadyForStart"));
    EXPECT_EQ(dialogs->asked().back().Text, p.Text(QStringLiteral("AskSaveSessionBeforeStart")));
    EXPECT_TRUE(p.cbUseParamsAsDefault->isChecked());
    ini = readIni(CfgIniFileName());
    EXPECT_EQ(ini.value(QStringLiteral("Trackprocessor")).value(QStringLiteral("TrackPrefix")), QStringLiteral("lp"));
    EXPECT_EQ(ini.value(QStringLiteral("Trackprocessor")).value(QStringLiteral("UseAsDefault")), QStringLiteral("1"));
    // Cancel stays on the page.
    f.MarkModified();
    f.GotoPage(tpPrepare);
    dialogs->answer(kls::MsgResult::Cancel);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    EXPECT_EQ(page(), QStringLiteral("TabPrepare"));
}

// Close on the Done page: a session that loaded its own recording closes
// its editor too; one started on the editor's document leaves it open.
TEST_F(TrackProcessorRunPages, CloseOnTheDonePageTakesTheSessionsOwnEditorAlong)
{
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own);
        TTrackProcessorForm *f = nullptr;
        if (own) {
            f = &session();
        } else {
            open(4 * Rate);
            cfg.SavePath = folder.path();
            f = &start(0);
            f->SetTrackCount(1);
            outDir = folder.file(QStringLiteral("out-kept"));
            QDir().mkpath(outDir);
            f->Session.TargetDir = outDir;
        }
        EXPECT_EQ(f->KeepRecording, !own);
        f->GotoPage(tpProcess);
        ASSERT_TRUE(runToDone(*f));
        f->Modified = false;
        QTest::mouseClick(f->ProcessPage->BtnClose, Qt::LeftButton);
        settle();
        const bool editorOpen = !editor.isNull() && editor->isVisible();
        EXPECT_EQ(editorOpen, !own);
        if (editorOpen) {
            EXPECT_EQ(editor->TrackProcessor, nullptr);
        }
        close();
    }
}

// From the Prepare page to the end as a user goes: No to saving the changed
// session before START is the answer for it, so Close after the run asks
// nothing more; with burning off the Done page names no CD list.
TEST_F(TrackProcessorRunPages, NoBeforeStartIsNotAskedAgainAndTheDonePageNamesNoCDList)
{
    TTrackProcessorForm &f = session();
    ASSERT_TRUE(f.Modified);
    ASSERT_FALSE(f.CDBurnPage->cbCDBurn->isChecked());
    f.GotoPage(tpPrepare);
    settle();
    dialogs->answer(kls::MsgResult::No);
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    ASSERT_EQ(page(), QStringLiteral("TabReadyForStart"));
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Text, f.ProcessPage->Text(QStringLiteral("AskSaveSessionBeforeStart")));
    QTest::mouseClick(f.BtnNext, Qt::LeftButton);
    ASSERT_EQ(page(), QStringLiteral("TabProcess"));
    ASSERT_TRUE(runToDone(f));
    ASSERT_TRUE(f.Done);
    settle();
    const QString listWord = f.CDBurnPage->Text(QStringLiteral("CDBurnList"));
    for (const QLabel *label : f.Page(tpDone)->findChildren<QLabel *>()) {
        if (label->isVisible()) {
            EXPECT_FALSE(label->text().contains(listWord)) << label->objectName().toStdString();
        }
    }
    EXPECT_FALSE(f.CDBurnPage->BtnCDBurn->isVisible());
    QPointer<TTrackProcessorForm> window = &f;
    QTest::mouseClick(f.ProcessPage->BtnClose, Qt::LeftButton);
    settle();
    EXPECT_EQ(dialogs->asked().size(), 1) << dialogs->asked().last().Text.toStdString();
    EXPECT_TRUE(window.isNull() || window->isHidden());
}

// A missing target folder: a box captioned as the window, and no run. A
// track that fails ends the run: the Done page's header says so (not that
// all tracks are saved), the tracks after it are not written, and no burn
// is offered; a run that finished offers the burn and focuses Burn when
// the session names its CD list.
TEST_F(TrackProcessorRunPages, TheDonePageTellsWhatHappened)
{
    TTrackProcessorForm &f = session();
    ASSERT_EQ(f.TrackCount(), 3);
    f.setWindowTitle(QStringLiteral("Side A"));
    f.Session.TargetDir = folder.file(QStringLiteral("nowhere"));
    f.GotoPage(tpProcess);
    settle();
    dialogs->answer(kls::MsgResult::Ok);
    QTest::mouseClick(f.BtnStart, Qt::LeftButton);
    settle();
    ASSERT_EQ(dialogs->asked().size(), 1);
    EXPECT_EQ(dialogs->asked()[0].Caption, QStringLiteral("Side A"));
    EXPECT_TRUE(dialogs->asked()[0].Text.startsWith(f.Session.TargetDir));
    EXPECT_EQ(page(), QStringLiteral("TabProcess"));
    f.Session.TargetDir = outDir;

    // Burning chosen (without asking the burner), a named list.
    {
        const QSignalBlocker quiet(f.CDBurnPage->cbCDBurn), quiet2(f.CDBurnPage->cbCDBurnAutoStart);
        f.CDBurnPage->cbCDBurn->setChecked(true);
        f.CDBurnPage->cbCDBurnAutoStart->setChecked(false);
    }
    f.CDBurnPage->BtnCDBurn->setVisible(true);
    f.CDBurnPage->CDListFileName = folder.file(QStringLiteral("side.kcd"));
    QWidget *burnPanel = f.findChild<QWidget *>(QStringLiteral("DoneCDBurnPanel"));
    ASSERT_NE(burnPanel, nullptr);

    // Track 2 lies beyond the recording: it fails.
    const int32_t start2 = f.Track(2)->Start, stop2 = f.Track(2)->Stop;
    f.Track(2)->Start = f.Track(2)->Stop = wav.NumSamples + 100;
    ASSERT_TRUE(runToDone(f));
    settle();
    EXPECT_FALSE(f.Done);
    EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/track0003.wav")));
    EXPECT_EQ(f.MTopLabel->text(), TrackProcessorText(QStringLiteral("aborted")));
    EXPECT_NE(f.MTopLabel->text(), f.Text(QStringLiteral("HintStatusPage11")));
    EXPECT_FALSE(burnPanel->isVisible());
    EXPECT_EQ(f.focusWidget(), f.ProcessPage->BtnClose);

    // Finished: the header is the page's, Burn is offered and focused.
    f.Track(2)->Start = start2;
    f.Track(2)->Stop = stop2;
    f.GotoPage(tpProcess);
    settle();
    dialogs->answer(kls::MsgResult::Yes); // the files exist
    ASSERT_TRUE(runToDone(f));
    settle();
    EXPECT_TRUE(f.Done);
    EXPECT_EQ(f.MTopLabel->text(), f.Text(QStringLiteral("HintStatusPage11")));
    EXPECT_TRUE(burnPanel->isVisible());
    EXPECT_EQ(f.focusWidget(), f.CDBurnPage->BtnCDBurn);
    {
        const QSignalBlocker quiet(f.CDBurnPage->cbCDBurn);
        f.CDBurnPage->cbCDBurn->setChecked(false);
    }
    f.CDBurnPage->CDListFileName.clear();
}

// With the filter windows shown, loading, scaling and saving each show a
// progress window of their own; a Cancel in one stops the run.
TEST_F(TrackProcessorRunPages, EveryStepShowsItsProgressWindowWithTheFilterWindows)
{
    TTrackProcessorForm &f = session();
    ASSERT_EQ(f.TrackCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        f.Track(n)->Filters.clear();
        f.Track(n)->FinalScale = true;
        f.Track(n)->StartScale = false;
    }
    f.GotoPage(tpProcess);
    settle();
    f.ProcessPage->BtnShowFilterWindows->SetDown(true);
    QStringList captions;
    bool cancelled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<TProgressBarForm *>(w);
            if (!form || !form->isVisible() || form->objectName() != QStringLiteral("StepProgressForm"))
                continue;
            if (captions.isEmpty() || captions.last() != form->Caption())
                captions << form->Caption();
            // The second track's loading is cancelled by its window's button.
            if (!cancelled && f.GetSelectedTrack() == 2 && form->Caption() == TrackProcessorText(QStringLiteral("Loading"))) {
                cancelled = true;
                QTest::mouseClick(form->BtnCancel, Qt::LeftButton);
            }
        }
    });
    watch.start(0);
    ASSERT_TRUE(runToDone(f));
    watch.stop();
    const QString joined = captions.join(QLatin1Char('|'));
    EXPECT_TRUE(captions.contains(TrackProcessorText(QStringLiteral("Loading")))) << joined.toStdString();
    EXPECT_TRUE(captions.contains(TrackProcessorText(QStringLiteral("finalvolumescale")))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("track0001.wav ..."))) << joined.toStdString();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(f.Done);
    EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/track0002.wav")));
    f.ProcessPage->BtnShowFilterWindows->SetDown(false);
}

// The quick help closes at the next click, and that click does its job:
// one press of Next goes on.
TEST_F(TrackProcessorRunPages, TheClickThatClosesTheQuickHelpStillPressesItsButton)
{
    TTrackProcessorForm &f = session();
    ASSERT_EQ(page(), QStringLiteral("TabTrack"));
    QTest::mouseClick(f.ProcessPage->BtnQuickHelp, Qt::LeftButton);
    QPointer<QWidget> help = f.findChild<QWidget *>(QStringLiteral("TTrackProcessorHelp"));
    ASSERT_FALSE(help.isNull());
    ASSERT_TRUE(help->isVisible());
    // Through the window, as the window system hands a click on: the way
    // an open pop-up would take it.
    QWidget *top = f.BtnNext->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      f.BtnNext->mapTo(top, f.BtnNext->rect().center()));
    settle();
    EXPECT_EQ(page(), QStringLiteral("TabParams"));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull() || !help->isVisible());
}

TEST_F(TrackProcessorRunPages, TheCountDownIsCancelledByItsLabelOrSwitchesOffKeepingTheSession)
{
    PowerRecorder power;
    TTrackProcessorForm &f = session();
    TTrackProcessorProcessPage &p = *f.ProcessPage;
    dialogs->answer(kls::MsgResult::Yes); // the second run overwrites
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        f.GotoPage(tpProcess);
        f.MarkModified();
        p.cbShutDown->setChecked(true);
        CountdownClock clock;
        clock.Label = p.ShutdownLabel;
        clock.ClickAt = cancel ? 50 : -1;
        kls::Clock *previous = kls::setClock(&clock);
        QTest::mouseClick(f.BtnStart, Qt::LeftButton);
        kls::setClock(previous);
        EXPECT_EQ(page(), QStringLiteral("TabDone"));
        EXPECT_EQ(power.Asked, cancel ? 0 : 1);
        // The buttons are back and the box unticked either way.
        EXPECT_FALSE(p.cbShutDown->isChecked());
        EXPECT_FALSE(p.ShutdownLabel->isVisible());
        EXPECT_TRUE(p.cbLogFile->isVisibleTo(f.Page(tpProcess)));
        EXPECT_EQ(ComputerShuttingDown(), !cancel);
    }
    // Before switching off, the unsaved session went into a file of its own,
    // and the status lines say where; it reads back with the tracks.
    const QStringList kept = QDir(folder.path()).entryList({QStringLiteral("*.ktp")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(f.StatusMemo->toPlainText().contains(kept.first()));
    TTrackProcessorSession back;
    QString error;
    ASSERT_TRUE(LoadTrackProcessorSession(folder.file(kept.first()), TTrackProcessorOptions(), QString(), back, error))
        << error.toStdString();
    ASSERT_EQ(int(back.Tracks.size()), f.TrackCount());
    EXPECT_EQ(back.Tracks[1].Start, f.Track(2)->Start);
    EXPECT_EQ(back.Tracks[1].Stop, f.Track(2)->Stop);
    // Nobody can answer the save question now: it keeps, never discards;
    // what was kept already is not written again, an edit since is.
    EXPECT_TRUE(f.QuerySaveSession());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.ktp")}).size(), 1);
    f.MarkModified();
    EXPECT_TRUE(f.QuerySaveSession());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.ktp")}).size(), 2);
}

TEST_F(TrackProcessorRunPages, PicturesOfThePagesInBothLanguages)
{
    const QString recording = makeRecording();
    struct Language {
        int Index;
        const char *Suffix;
    };
    for (const Language &lang : {Language{0, "de"}, Language{1, "en"}}) {
        SCOPED_TRACE(lang.Suffix);
        SetProgramLanguage(lang.Index);
        openEditor();
        TTrackProcessorForm &f = scanned(recording);
        TTrackProcessorFilterPage &chainPage = filterPage(f);
        chainPage.ChooseFilter = [] { return GetFilterText(QStringLiteral("fiClickPop")); };
        QTest::mouseClick(chainPage.BtnAddFilter, Qt::LeftButton);
        chainPage.cbVolFinal->click();
        settle();
        EXPECT_EQ(ctltest::textsThatDoNotFit(f), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(f), QStringList());
        EXPECT_EQ(chainPage.lboxFilters->count(), 1);
        EXPECT_TRUE(chainPage.lboxFilters->isVisible());
        EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-filter-page-%1.png")
                                                      .arg(QLatin1String(lang.Suffix))));
        f.GotoPage(tpPreProcessing);
        f.PreprocessPage->CheckPlugin = [](bool) { return true; };
        f.PreprocessPage->cbSpeedCorrection->click();
        settle();
        EXPECT_TRUE(f.PreprocessPage->cbxSpeedCorrection->isVisible());
        EXPECT_EQ(ctltest::textsThatDoNotFit(f), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(f), QStringList());
        EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-preprocess-page-%1.png")
                                                      .arg(QLatin1String(lang.Suffix))));
        f.GotoPage(tpPrepare);
        settle();
        EXPECT_TRUE(f.ProcessPage->BtnResetDefaults->isVisible());
        EXPECT_EQ(ctltest::textsThatDoNotFit(f), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(f), QStringList());
        EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-prepare-page-%1.png")
                                                      .arg(QLatin1String(lang.Suffix))));
        const QString out = folder.file(QStringLiteral("out-%1").arg(QLatin1String(lang.Suffix)));
        QDir().mkpath(out);
        f.Session.TargetDir = out;
        f.GotoPage(tpProcess);
        settle();
        TTrackProcessorProcessPage &p = *f.ProcessPage;
        QStringList tooLong;
        bool pictured = false;
        p.OnTrackStarted = [&](int Index) {
            if (Index != 1)
                return;
            settle();
            tooLong = ctltest::textsThatDoNotFit(f) + ctltest::textsOfMissingKeys(f);
            pictured = ctltest::savePicture(*editor, QStringLiteral("trackproc-process-page-running-%1.png")
                                                         .arg(QLatin1String(lang.Suffix)));
            EXPECT_TRUE(f.StatusMemo->isVisible());
            EXPECT_FALSE(f.StatusMemo->toPlainText().isEmpty());
        };
        ASSERT_TRUE(runToDone(f));
        EXPECT_TRUE(pictured);
        EXPECT_EQ(tooLong, QStringList());
        settle();
        EXPECT_FALSE(p.DoneLabel->text().trimmed().isEmpty());
        EXPECT_EQ(ctltest::textsThatDoNotFit(f), QStringList());
        EXPECT_EQ(ctltest::textsOfMissingKeys(f), QStringList());
        EXPECT_TRUE(ctltest::savePicture(*editor, QStringLiteral("trackproc-done-page-%1.png")
                                                      .arg(QLatin1String(lang.Suffix))));
        close();
    }
}

} // namespace runpages
