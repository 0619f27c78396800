// The player window in this process: a station from the loopback server
// played with its changing titles, the station editor writing the settings
// file, the choice among a playlist's streams and the faults around it, and
// pictures of the window and its dialogs in English and German.
#include "StreamerTestStreams.h"

#include "streamer/core/KlarisonicStreamerBase.h"
#include "streamer/core/KlarisonicStreamerFFT.h"
#include "streamer/core/KlarisonicStreamerShoutCast.h"
#include "streamer/forms/KlarisonicStreamerAbout.h"
#include "streamer/forms/KlarisonicStreamerEdit.h"
#include "streamer/forms/KlarisonicStreamerMain.h"
#include "streamer/forms/KlarisonicStreamerSelect.h"
#include "streamer/forms/KlarisonicStreamerSkin.h"
#include "streamer/forms/KlarisonicStreamerUrlLabel.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/MenuStylerXP.h"
#include "platform/alsa/MMPcm.h"
#include "platform/alsa/VirtualPcm.h"
#include "platform/core/Clock.h"
#include "platform/core/IniFile.h"
#include "platform/qtdialogs/QtDialogService.h"
#include "platform/ipc/IpcClient.h"
#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/IpcSocket.h"
#include "platform/ipc/IpcWindow.h"
#include "streamer/link/StreamerLinkCodes.h"

#include "HttpTestServer.h"
#include "IcecastServer.h"

#include "foundation/forms/controls/VclxButton.h"
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QMessageBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <sys/socket.h>

using namespace streamertest;

namespace {

constexpr int Interval = 4000;

// One window with its own settings file in a fresh data folder.
struct Rig {
    klstest::TempFolder Data;
    klstest::ScopedEnv Env{"XDG_DATA_HOME", nullptr};
    klstest::HttpTestServer Server;
    std::unique_ptr<TMainForm> Form;
    QString IniPath;

    // Language: the main program's setting (-1: it has none stored yet).
    explicit Rig(int Language = 1) : Env("XDG_DATA_HOME", Data.path().toUtf8().constData())
    {
        InitKlsCfg(klstest::programFile());
        QDir().mkpath(Data.path() + "Klarisonic/Streamer");
        IniPath = Data.path() + "Klarisonic/Streamer/KlarisonicStreamer.ini";
        TIniFile suite(Data.path() + "Klarisonic/klarisonic.ini");
        if (Language >= 0)
            suite.WriteInteger("Default", "Language", Language);
        // No sound card here: the window plays into the link and the spectrum.
        Ini().WriteBool("Audio", "Sound", false);
    }
    TIniFile Ini() { return TIniFile(IniPath); }
    void AddStation(int Number, const QString &Name, const QString &Url)
    {
        TIniFile ini(IniPath);
        const QString section = QString::number(Number).rightJustified(4, '0');
        ini.WriteString(section, "Name", Name);
        ini.WriteString(section, "URL", Url);
    }
    TMainForm &Open(int StreamerId, bool Remote = false)
    {
        TStreamerParams p;
        p.StreamerId = StreamerId;
        p.RemoteMode = Remote;
        Form = std::make_unique<TMainForm>(p, "KlarisonicStreamer");
        // The window shows what the probe found for a second before it
        // opens the stream; here that second passes at once.
        EXPECT_EQ(Form->StreamTypeQueryCheckedTimer->interval(), 1000);
        Form->StreamTypeQueryCheckedTimer->setInterval(1);
        Form->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Form->StartupDone(); }, 5000));
        return *Form;
    }
    QStringList StationSections()
    {
        QStringList sections, stations;
        Ini().ReadSections(sections);
        for (const QString &s : sections)
            if (!s.isEmpty() && s.toInt() > 0)
                stations << s;
        return stations;
    }
};

// Runs Act on the next modal dialog of type T once it is shown.
template <class T> void OnModal(std::function<void(T &)> Act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [Act, poll] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            if (auto *t = dynamic_cast<T *>(d)) {
                Act(*t);
                return;
            }
        QTimer::singleShot(20, *poll);
    };
    QTimer::singleShot(20, *poll);
}

bool Fits(const QLabel *Label)
{
    return Label->fontMetrics().horizontalAdvance(Label->text()) <= Label->contentsRect().width();
}

QString Artifact(const QString &Name)
{
    return klstest::artifactsFolder() + "streamer-" + Name + ".png";
}

// A minute of tone with a title every quarter second, sent as a real
// station sends it.
klstest::HttpRoute Station(klstest::TempFolder &Folder, const QByteArray &Title = {})
{
    const TMp3Stream s = MakeMp3(Folder, 60.0);
    const QByteArray audio = s.Bytes.left(s.Bytes.size() / Interval * Interval);
    return StationRoute(IcyHead(Interval), Title.isEmpty() ? Interleave(audio, Interval)
                                                           : klstest::IcyInterleave(audio, Interval, Title));
}

// The real clock, moved on by the test: a drop-out lasts as long as the
// test says, at once, and so do the wall clock's seconds.
struct SkippingClock : kls::Clock {
    QElapsedTimer Timer;
    std::atomic<qint64> Offset{0}, WallOffset{0};
    // While 0 or more, the time stands there.
    std::atomic<qint64> FrozenAt{-1};
    SkippingClock() { Timer.start(); }
    qint64 now() override { return FrozenAt >= 0 ? FrozenAt.load() : 1'000'000 + Timer.elapsed() + Offset; }
    void sleep(qint64 ms) override { QThread::msleep(ulong(std::max<qint64>(ms, 0))); }
    qint64 wallNow() override { return QDateTime::currentMSecsSinceEpoch() + WallOffset; }
};

// The real clock whose waits pass at once, moving it on by their length.
struct InstantSleepClock : SkippingClock {
    void sleep(qint64 ms) override
    {
        Offset += std::max<qint64>(ms, 0);
        WallOffset += std::max<qint64>(ms, 0);
    }
};

// Whether the screen shows the mini spectrum at the levels it has now: 24
// columns of 3 pixels and a gap, 13 rows, row i (from the bottom) one line
// at height - 2i - 1, white below the band's level, else RGB(100, 100, 220),
// the rest dark. The screen's picture is what the repaints left, not a
// fresh rendering. Lit: at least one column must show a level above 1.
bool SpectrumShows(TMainForm &Form, QString &Mismatch, bool Lit)
{
    const QRect box = Form.FFTPaintBox->geometry();
    const QImage shot = Form.screen()->grabWindow(Form.winId()).toImage().copy(box);
    const QRgb white = qRgb(255, 255, 255), blue = qRgb(100, 100, 220), dark = qRgb(16, 20, 48);
    const int h = box.height();
    bool high = false;
    for (int j = 0; j < TKlarisonicStreamerFFT::BandCount; ++j) {
        const int level = std::clamp(Form.Spectrum().GetLevel(j), 0, 13);
        high |= level > 1;
        for (int x = 4 * j; x < 4 * j + 4; ++x)
            for (int y = 0; y < h; ++y) {
                const int fromBottom = h - 1 - y;
                const bool cell = x < 4 * j + 3 && fromBottom % 2 == 0 && fromBottom / 2 < 13;
                const QRgb want = !cell ? dark : fromBottom / 2 < level ? white : blue;
                if (shot.pixel(x, y) != want) {
                    Mismatch = QStringLiteral("column %1 (level %2) at %3,%4: %5 instead of %6")
                                   .arg(j).arg(level).arg(x).arg(y)
                                   .arg(shot.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'))
                                   .arg(want & 0xffffff, 6, 16, QLatin1Char('0'));
                    return false;
                }
            }
    }
    Mismatch = Lit && !high ? QStringLiteral("no column above level 1") : QString();
    return Mismatch.isEmpty();
}

// Without sound the window shows the stream's format once it has played for
// three seconds of the wall clock: they pass at once.
bool ShowsTheFormat(TMainForm &Form, SkippingClock &Clock)
{
    Clock.WallOffset += 4000;
    return QTest::qWaitFor([&] { return Form.lblBitrate->isVisible(); }, 10000);
}

} // namespace

// A station plays from the selected entry: titles arrive in order while the
// audio runs, and a title with markup shows as the text it is.
// The window speaks the main program's language: its setting when stored,
// else the main program's own default (English), never a language of its own.
TEST(StreamerWindow, SpeaksTheMainProgramsLanguage)
{
    const struct {
        int Stored;
        const char *Title;
    } cases[] = {{-1, "Klarisonic Audio Streamer"}, {1, "Klarisonic Audio Streamer"}, {0, "Klarisonic Audio-Streamer"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored);
        Rig r(c.Stored);
        TMainForm &f = r.Open(9300 + c.Stored + 1);
        EXPECT_EQ(f.windowTitle(), c.Title);
    }
}

// The streamer's buttons use the later behaviour: down at the press,
// Enter and Space toggle at once.
TEST(StreamerWindow, ItsButtonsToggleAtThePress)
{
    TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour::PendingToggle);
    {
        Rig r(1);
        r.Open(9320);
        EXPECT_EQ(TVclxCustomButton::Behaviour(), TVclxButtonBehaviour::ToggleAtPress);
    }
    TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour::PendingToggle);
}

// The options menu looks like the suite's other menus: drawn by the menu
// styler, with a mark in front of a checked item and none in front of an
// unchecked one.
TEST(StreamerWindow, TheOptionsMenuHasTheSuitesLookAndItsMarks)
{
    Rig r;
    TMainForm &f = r.Open(9310);
    ASSERT_TRUE(f.MenuStyler);
    EXPECT_EQ(f.OptionsPopupMenu->style(), f.MenuStyler->Style());
    EXPECT_EQ(f.MnuSoundcard->style(), f.MenuStyler->Style());
    f.MnuAutoVolume->setChecked(true);
    f.MnuTopMost->setChecked(false);
    f.OptionsPopupMenu->adjustSize();
    const QImage shot = f.OptionsPopupMenu->grab().toImage();
    EXPECT_TRUE(shot.save(Artifact("options-menu")));
    // Dark pixels of the mark, in the item's first 20 pixels.
    auto markPixels = [&](QAction *Item) {
        const QRect r = f.OptionsPopupMenu->actionGeometry(Item);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x < r.left() + 20; ++x)
                n += qGray(shot.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(markPixels(f.MnuAutoVolume), 5) << "checked";
    EXPECT_EQ(markPixels(f.MnuTopMost), 0) << "not checked";
}

TEST(StreamerWindow, PlaysAStationAndShowsItsChangingTitles)
{
    SkippingClock clock;
    kls::ScopedClock useClock{clock};
    for (int language : {1, 0}) {
        SCOPED_TRACE(language);
        Rig r(language);
        r.Server.Route("/radio", Station(r.Data));
        r.Server.Route("/markup", Station(r.Data, "<b>Bold</b> & <i>Blue</i>"));
        r.AddStation(1, "Loopback One", r.Server.Url("/radio"));
        r.AddStation(2, "Markup FM", r.Server.Url("/markup"));
        r.Ini().WriteInteger("Current", "Section", 1);
        TMainForm &f = r.Open(9100 + language);
        EXPECT_EQ(f.coboxURL->count(), 2);
        EXPECT_EQ(f.coboxURL->currentText(), "Loopback One");

        QTest::mouseClick(f.BtnStart, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 20000)) << f.lblStatus->text().toStdString();
        QStringList seen;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QString t = f.lblStreamTitle->text();
                if (!t.isEmpty() && (seen.isEmpty() || seen.last() != t))
                    seen << t;
                return seen.size() >= 4;
            },
            20000))
            << seen.join(", ").toStdString();
        for (int i = 1; i < seen.size(); ++i)
            EXPECT_GT(seen[i].mid(5).toInt(), seen[i - 1].mid(5).toInt()) << "titles in stream order";
        EXPECT_EQ(f.lblTitle->text(), "Loopback Radio") << "the station's own name once it plays";
        EXPECT_EQ(f.lblStreamURL->text(), "SHOUTcast Stream = " + r.Server.Url("/radio"));
        ASSERT_TRUE(ShowsTheFormat(f, clock));
        EXPECT_EQ(f.lblBitrate->text(), "128 kbps       44100 Hz");
        EXPECT_TRUE(f.lblStatus->text().startsWith(language ? "playing " : "Spielt "))
            << f.lblStatus->text().toStdString();
        int lit = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                lit = 0;
                for (int b = 0; b < TKlarisonicStreamerFFT::BandCount; ++b)
                    lit += f.Spectrum().GetLevel(b) > 0;
                return lit > 0;
            },
            5000))
            << "the spectrum follows the decoded tone";
        // What the tick's repaints left on screen, column by column as the
        // levels stand: lit cells white, unlit ones blue, the gaps dark.
        QString mismatch;
        EXPECT_TRUE(QTest::qWaitFor([&] { return SpectrumShows(f, mismatch, true); }, 10000))
            << mismatch.toStdString();
        for (QLabel *l : {f.lblTitle, f.lblStreamTitle, f.lblStatus, f.lblBitrate})
            EXPECT_TRUE(Fits(l)) << l->objectName().toStdString() << ": " << l->text().toStdString();
        EXPECT_TRUE(f.grab().save(Artifact(language ? "playing-en" : "playing-de")));

        // Another station: the connection ends at once and the new one plays.
        f.coboxURL->setCurrentIndex(1);
        f.coboxURLChange();
        EXPECT_FALSE(f.Playing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return SpectrumShows(f, mismatch, false); }, 10000))
            << "the spectrum cleared: " << mismatch.toStdString();
        EXPECT_EQ(f.lblStreamTitle->text(), "");
        EXPECT_EQ(r.Ini().ReadInteger("Current", "Section", 0), 2);
        f.BtnStartClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.lblStreamTitle->text().isEmpty(); }, 20000))
            << f.lblStatus->text().toStdString() << " " << f.lblURL->text().toStdString();
        EXPECT_EQ(f.lblStreamTitle->text(), "<b>Bold</b> & <i>Blue</i>");
        EXPECT_EQ(f.lblStreamTitle->textFormat(), Qt::PlainText);

        QTest::mouseClick(f.BtnDisconnect, Qt::LeftButton);
        EXPECT_FALSE(f.Playing());
        EXPECT_EQ(f.Source(), nullptr);
        EXPECT_EQ(f.lblStatus->text(), language ? "offline" : "nicht verbunden");
    }
}

// Windows Media stations: an ASX playlist is read and its first entry
// played; a stream the probe does not know by its first reply but which
// answers a Windows Media request as one is played directly. Both through
// the reader library, with the file's format and its title or the
// playlist's.
TEST(StreamerWindow, PlaysWindowsMediaStations)
{
    SkippingClock clock;
    kls::ScopedClock useClock{clock};
    Rig r;
    const TWmaStream &wma = WmaStream();
    r.Server.Route("/live.wma", klstest::HttpRoute::Ok(wma.Bytes, "application/octet-stream"));
    const QByteArray asx = "<asx version=\"3.0\"><title>Loopback Media</title><entry><title>Morning Show</title>"
                           "<ref href=\"" + r.Server.Url("/live.wma").toUtf8() + "\"/></entry></asx>";
    r.Server.Route("/list.asx", klstest::HttpRoute::Ok(asx, "video/x-ms-asf"));
    r.AddStation(1, "Media List", r.Server.Url("/list.asx"));
    r.AddStation(2, "Media Direct", r.Server.Url("/live.wma"));
    r.Ini().WriteInteger("Current", "Section", 1);
    TMainForm &f = r.Open(9140);
    struct Case {
        int Index;
        const char *Title;
    };
    for (const Case &c : {Case{0, "Morning Show"}, Case{1, WmaTitle}}) {
        SCOPED_TRACE(c.Index);
        f.coboxURL->setCurrentIndex(c.Index);
        f.coboxURLChange();
        f.BtnStartClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
        EXPECT_EQ(f.lblStreamURL->text(), "ASX Stream = " + r.Server.Url("/live.wma"));
        EXPECT_EQ(f.lblTitle->text(), c.Title);
        ASSERT_TRUE(ShowsTheFormat(f, clock));
        EXPECT_EQ(f.lblBitrate->text(), "128 kbps       44100 Hz");
        f.BtnDisconnectClick();
        EXPECT_FALSE(f.Playing());
        EXPECT_EQ(f.Source(), nullptr);
    }
}

// The editor's actions on copies; OK writes them as sections "0001"… with
// Name and URL, Remove and Clear take stations away, and Cancel keeps all.
TEST(StreamerWindow, StationEditorAddsEditsRemovesAndClears)
{
    for (int language : {1, 0}) {
        SCOPED_TRACE(language);
        Rig r(language);
        r.AddStation(7, "Seven", "http://127.0.0.1:9/seven");
        r.AddStation(3, "Three", "http://127.0.0.1:9/three");
        TIniFile(r.IniPath).WriteString("Notes", "Keep", "yes");
        TMainForm &f = r.Open(9110 + language);
        ASSERT_EQ(f.coboxURL->count(), 2);

        OnModal<TEditForm>([&](TEditForm &e) {
            EXPECT_EQ(e.ListBox->count(), 2);
            e.ListBox->setCurrentRow(-1);
            e.BtnNew->click(); // "Stream 3": two stations are there, appended without a selection
            e.BtnNew->click(); // "Stream 4", before the selected "Stream 3", renamed below
            EXPECT_EQ(e.ListBox->currentRow(), 2);
            QTest::keyClicks(e.edName, "  Jazz  ");
            e.edName->selectAll();
            QTest::keyClicks(e.edName, "  Jazz Lounge ");
            e.edURL->selectAll();
            QTest::keyClicks(e.edURL, " http://127.0.0.1:9/jazz ");
            e.ListBox->setCurrentRow(0);
            e.BtnRemove->click(); // "Seven"
            EXPECT_EQ(e.ListBox->currentRow(), 0);
            EXPECT_EQ(e.edName->text(), "Three");
            e.BtnDown->click();
            e.BtnDown->click();
            e.BtnDown->click(); // at the end already: nothing
            QStringList names;
            for (int i = 0; i < e.ListBox->count(); ++i)
                names << e.ListBox->item(i)->text();
            EXPECT_EQ(names, QStringList({"Jazz Lounge", "Stream 3", "Three"}));
            e.adjustSize();
            for (int i = 0; i < e.ListBox->count(); ++i)
                EXPECT_TRUE(e.ListBox->viewport()->rect().contains(e.ListBox->visualItemRect(e.ListBox->item(i))))
                    << "the list shows every station";
            EXPECT_TRUE(e.grab().save(Artifact(language ? "editor-en" : "editor-de")));
            e.BtnOk->click();
        });
        f.BtnEditClick();
        EXPECT_EQ(r.StationSections(), QStringList({"0001", "0002", "0003"}));
        TIniFile ini = r.Ini();
        EXPECT_EQ(ini.ReadString("0001", "Name", "?"), "Jazz Lounge");
        EXPECT_EQ(ini.ReadString("0001", "URL", "?"), "http://127.0.0.1:9/jazz");
        EXPECT_EQ(ini.ReadString("0002", "Name", "?"), "Stream 3");
        EXPECT_EQ(ini.ReadString("0002", "URL", "?"), QLatin1String(DefaultStationUrl));
        EXPECT_EQ(ini.ReadString("0003", "Name", "?"), "Three");
        EXPECT_EQ(ini.ReadString("0003", "CMD", "none"), "none");
        EXPECT_EQ(ini.ReadInteger("Current", "Section", 0), 3) << "the editor's selection";
        EXPECT_EQ(f.coboxURL->count(), 3);
        EXPECT_EQ(f.coboxURL->currentText(), "Three");

        // Cancel changes nothing; Clear then OK empties the list.
        OnModal<TEditForm>([](TEditForm &e) {
            e.BtnClear->click();
            EXPECT_EQ(e.ListBox->count(), 0);
            e.BtnCancel->click();
        });
        f.BtnEditClick();
        EXPECT_EQ(r.StationSections().size(), 3);
        OnModal<TEditForm>([](TEditForm &e) {
            e.BtnClear->click();
            e.BtnRemove->click(); // nothing left to remove
            e.BtnOk->click();
        });
        f.BtnEditClick();
        EXPECT_TRUE(r.StationSections().isEmpty());
        EXPECT_EQ(r.Ini().ReadString("Notes", "Keep", ""), "yes");
        EXPECT_EQ(f.coboxURL->count(), 0);
        EXPECT_EQ(r.Ini().ReadInteger("Current", "Section", 0), 0);
    }
}

// The init command's button opens a file dialog with the three program
// filters in the window's language; the file chosen lands in the field (in
// quotes when its path has blanks, so it stays one program) and in the
// station's settings. The next opening starts in that file's folder on the
// filter chosen last; Cancel leaves the field as it is.
TEST(StreamerWindow, TheInitCommandIsChosenInAFileDialog)
{
    kls::QtDialogService qtDialogs;
    kls::ScopedDialogService useQtDialogs(qtDialogs);
    struct Case {
        int Language;
        QString Caption;
        QStringList Filters;
    };
    const Case cases[] = {
        {1, "Command before connecting",
         {"All programs (*.exe *.bat *.cmd)", "Programs (*.exe)", "Batch files (*.bat *.cmd)"}},
        {0, "Befehl vor dem Verbinden",
         {"Alle Programme (*.exe *.bat *.cmd)", "Programme (*.exe)", "Stapeldateien (*.bat *.cmd)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Language);
        Rig r(c.Language);
        r.AddStation(1, "One", "http://127.0.0.1:9/one");
        QDir(r.Data.path()).mkpath("my tools");
        const QString tools = QDir(r.Data.path() + "my tools").canonicalPath();
        const QString chosen = tools + "/go.bat";
        for (const QString &name : {chosen, tools + "/other.exe", tools + "/notes.txt"}) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        TMainForm &f = r.Open(9140 + c.Language);

        struct Shown {
            QString Title;
            QStringList Filters;
            QString Filter;
            QString Folder;
        };
        QList<Shown> shown;
        // Answers the next file dialog: picks File on filter Filter, or cancels.
        auto answerDialog = [&](const QString &File, int Filter) {
            auto poll = std::make_shared<std::function<void()>>();
            *poll = [&, File, Filter, poll] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    ADD_FAILURE() << "the file dialog refused: " << box->text().toStdString();
                    box->reject();
                }
                if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                    shown.append({d->windowTitle(), d->nameFilters(), d->selectedNameFilter(),
                                  QDir(d->directory()).canonicalPath()});
                    if (File.isEmpty()) {
                        d->reject();
                        return;
                    }
                    d->selectNameFilter(d->nameFilters().value(Filter - 1));
                    // Typed whole, as a user may: it does not wait for the
                    // folder's listing.
                    d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(File);
                    QMetaObject::invokeMethod(d, "accept");
                    return;
                }
                QTimer::singleShot(20, *poll);
            };
            QTimer::singleShot(20, *poll);
        };
        OnModal<TEditForm>([&](TEditForm &e) {
            e.ListBox->setCurrentRow(0);
            e.cbInitCmd->click();
            ASSERT_TRUE(e.BtnInitCmd->isVisible());
            EXPECT_FALSE(e.BtnInitCmd->toolTip().startsWith('#'));
            answerDialog(chosen, 3);
            e.BtnInitCmd->click();
            EXPECT_EQ(e.edInitCmd->text(), "\"" + chosen + "\"");
            answerDialog(QString(), 0);
            e.BtnInitCmd->click();
            EXPECT_EQ(e.edInitCmd->text(), "\"" + chosen + "\"") << "Cancel keeps the field";
            e.BtnOk->click();
        });
        f.BtnEditClick();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0].Title, c.Caption);
        EXPECT_EQ(shown[0].Filters, c.Filters);
        EXPECT_EQ(shown[0].Filter, c.Filters[0]) << "all programs first";
        EXPECT_EQ(shown[1].Filters, c.Filters);
        EXPECT_EQ(shown[1].Filter, c.Filters[2]) << "the filter chosen last";
        EXPECT_EQ(shown[1].Folder, tools) << "the chosen file's folder";
        EXPECT_EQ(r.Ini().ReadString("0001", "CMD", ""), "\"" + chosen + "\"");
    }
}

// A playlist of several streams asks which one; the chosen entry is probed
// and played. An empty playlist and a cancelled choice end in the idle state
// with a message instead of leaving the window probing.
TEST(StreamerWindow, PlaylistChoiceAndItsFaults)
{
    for (int language : {1, 0}) {
        SCOPED_TRACE(language);
        Rig r(language);
        r.Server.Route("/b", Station(r.Data));
        const QByteArray list = "#EXTM3U\n#EXTINF:-1,Alpha <Radio>\n" + r.Server.Url("/a").toUtf8() +
                                "\n#EXTINF:-1,Bravo\n" + r.Server.Url("/b").toUtf8() + "\n#EXTINF:-1,Charlie\n" +
                                r.Server.Url("/c").toUtf8() + "\n";
        r.Server.Route("/list.m3u", klstest::HttpRoute::Ok(list, "audio/x-mpegurl"));
        r.Server.Route("/empty.m3u", klstest::HttpRoute::Ok("#EXTM3U\n", "audio/x-mpegurl"));
        r.AddStation(1, "List", r.Server.Url("/list.m3u"));
        r.AddStation(2, "Empty", r.Server.Url("/empty.m3u"));
        TMainForm &f = r.Open(9120 + language);

        f.coboxURL->setCurrentIndex(0);
        f.coboxURLChange();
        OnModal<TSelectStreamURLForm>([&](TSelectStreamURLForm &s) {
            EXPECT_EQ(s.ListBox1->count(), 3);
            EXPECT_EQ(s.ListBox1->item(0)->text(), "Alpha <Radio>");
            EXPECT_EQ(s.lblURL->text(), r.Server.Url("/a"));
            s.ListBox1->setCurrentRow(1);
            EXPECT_EQ(s.lblURL->text(), r.Server.Url("/b"));
            EXPECT_TRUE(s.grab().save(Artifact(language ? "choice-en" : "choice-de")));
            for (QLabel *l : {s.Label1, s.lblURL})
                EXPECT_TRUE(Fits(l)) << l->text().toStdString();
            s.BtnOk->click();
        });
        f.BtnStartClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 20000)) << f.lblStatus->text().toStdString();
        EXPECT_EQ(f.lblStreamURL->text(), "SHOUTcast Stream = " + r.Server.Url("/b"));
        bool askedB = false;
        for (const QByteArray &q : r.Server.Requests())
            askedB |= q.startsWith("GET /b ");
        EXPECT_TRUE(askedB);

        const QString noStream = language ? "ERROR: the playlist names no stream" : "FEHLER: die Wiedergabeliste nennt keinen Stream";
        const QString cancelled = language ? "ERROR: no stream chosen" : "FEHLER: keinen Stream gewählt";
        OnModal<TSelectStreamURLForm>([](TSelectStreamURLForm &s) { s.Btncancel->click(); });
        f.BtnDisconnectClick();
        f.BtnStartClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Probing(); }, 20000));
        EXPECT_EQ(f.lblStatus->text(), cancelled);
        EXPECT_EQ(f.Source(), nullptr);
        EXPECT_FALSE(f.StreamTimer->isActive());

        f.coboxURL->setCurrentIndex(1);
        f.coboxURLChange();
        f.BtnStartClick();
        EXPECT_TRUE(f.Probing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Probing(); }, 20000));
        EXPECT_EQ(f.lblStatus->text(), noStream);
        EXPECT_EQ(f.Source(), nullptr);
        // Idle again: the next start probes anew.
        f.BtnStartClick();
        EXPECT_TRUE(f.Probing());
        f.BtnDisconnectClick();
    }
}

// A playlist station plays the entry chosen from it; the settings file
// names the playlist, so a change of another program to some other key of
// the file leaves the playing entry alone.
TEST(StreamerWindow, APlaylistStationIsNotRestartedByAnotherKeyOfTheSettingsFile)
{
    Rig r;
    r.Server.Route("/b", Station(r.Data));
    const QByteArray list = "#EXTM3U\n#EXTINF:-1,Alpha\n" + r.Server.Url("/a").toUtf8() + "\n#EXTINF:-1,Bravo\n" +
                            r.Server.Url("/b").toUtf8() + "\n";
    r.Server.Route("/list.m3u", klstest::HttpRoute::Ok(list, "audio/x-mpegurl"));
    r.AddStation(1, "List", r.Server.Url("/list.m3u"));
    r.Ini().WriteInteger("Current", "Section", 1);
    TMainForm &f = r.Open(9125);
    OnModal<TSelectStreamURLForm>([](TSelectStreamURLForm &s) {
        s.ListBox1->setCurrentRow(1);
        s.BtnOk->click();
    });
    f.BtnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 20000)) << f.lblStatus->text().toStdString();
    EXPECT_EQ(f.lblURL->text(), r.Server.Url("/list.m3u")) << "the station's address";

    TIniFile(r.IniPath).WriteString("Elsewhere", "Key", "1");
    QFile file(r.IniPath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    f.ObserveIniFileChangeTimerTimer();
    EXPECT_FALSE(f.ReConnectAfterIniFileChangedTimer->isActive()) << "the playing entry would be restarted";
    f.BtnDisconnectClick();
}

// A station's init command runs before the probe, as one program with its
// arguments in the program's folder: quotes group, and nothing in the text
// reaches a shell. The probe follows three seconds later.
TEST(StreamerWindow, InitCommandRunsWithoutAShellBeforeTheProbe)
{
    // The second the window gives the command before it goes on passes on
    // this clock.
    InstantSleepClock clock;
    kls::ScopedClock useClock{clock};
    Rig r;
    r.Server.Route("/radio", Station(r.Data));
    const QString script = r.Data.file("init tool.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\npwd > cwd.txt\nprintf '%s\\n' \"$@\" > args.txt\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TIniFile ini(r.IniPath);
    r.AddStation(1, "With command", r.Server.Url("/radio"));
    ini.WriteString("0001", "CMD", "\"" + script + "\" \"two words;touch evil\" $(touch evil2) `touch evil3`");
    ini.WriteInteger("Current", "Section", 1);
    TMainForm &f = r.Open(9130);
    ASSERT_EQ(f.coboxURL->currentIndex(), 0);

    f.BtnStartClick();
    EXPECT_TRUE(f.Probing());
    EXPECT_TRUE(f.DelayedConnectTimer->isActive());
    EXPECT_EQ(f.DelayedConnectTimer->interval(), 3000);
    EXPECT_GE(clock.Offset.load(), 1000) << "the command's second";
    EXPECT_TRUE(r.Server.Requests().isEmpty()) << "the probe waits for the command";
    ASSERT_TRUE(QTest::qWaitFor([&] { return klstest::readAll(r.Data.file("args.txt")).endsWith("`\n"); }, 10000));
    EXPECT_EQ(klstest::readAll(r.Data.file("args.txt")), "two words;touch evil\n$(touch\nevil2)\n`touch\nevil3`\n");
    EXPECT_EQ(klstest::readAll(r.Data.file("cwd.txt")).trimmed(), QDir(r.Data.path()).canonicalPath().toUtf8());
    for (const char *evil : {"evil", "evil2", "evil3"})
        EXPECT_FALSE(QFile::exists(r.Data.file(evil))) << evil;
    // The rest of the three seconds passes at once.
    if (f.DelayedConnectTimer->isActive())
        f.DelayedConnectTimer->setInterval(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
    f.BtnDisconnectClick();
}

// The main program's "URL " picks a station by URL, then by name, ignoring
// case and the NULs and blanks around it; anything else becomes the free URL.
// In remote mode none of this reaches the settings file.
TEST(StreamerWindow, LinkUrlSelectsAStationOrTheFreeUrl)
{
    using namespace streamerlink;
    Rig r;
    r.AddStation(1, "Alpha", "http://127.0.0.1:9/a");
    r.AddStation(2, "Beta", "http://127.0.0.1:9/b");
    r.Ini().WriteInteger("Current", "Section", 1);
    const QByteArray before = klstest::readAll(r.IniPath);
    TMainForm &f = r.Open(9140, true);
    const QString window = kls::FindIpcWindows("KlarisonicStreamer9140").value(0);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_FALSE(f.BtnEdit->isEnabled()) << "remote mode";
    auto url = [&](const QByteArray &Text) { return kls::IpcSendCopyData(window, CodeUrl, Text); };

    struct Case {
        QByteArray Text;
        int Station;
        QString Url;
    } cases[] = {
        {QByteArray("  beta \0\0", 9), 1, "http://127.0.0.1:9/b"},
        {QByteArray("HTTP://127.0.0.1:9/A\0", 21), 0, "http://127.0.0.1:9/a"},
        {QByteArray("http://127.0.0.1:9/free\0", 24), -1, "http://127.0.0.1:9/free"},
        {QByteArray(" \0", 2), -1, "http://127.0.0.1:9/free"}, // empty: nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.constData());
        EXPECT_EQ(url(c.Text), 0);
        EXPECT_EQ(f.coboxURL->currentIndex(), c.Station);
        EXPECT_EQ(f.lblURL->text(), c.Url);
        EXPECT_EQ(f.OpenURLPanel->isVisible(), c.Station < 0);
    }
    EXPECT_EQ(f.edURL->text(), "http://127.0.0.1:9/free");
    EXPECT_EQ(f.coboxURL->count(), 2) << "remote mode reads the stations";
    // "SOUN" switches the sound (on only with a working device), "RUN " 0 leaves it idle.
    EXPECT_FALSE(f.SoundOn());
    EXPECT_EQ(kls::IpcSendMessage(window, WmUser, CodeSound, 1), 0);
    EXPECT_EQ(f.SoundOn(), f.BtnPlay->isVisibleTo(&f));
    EXPECT_NE(f.BtnPlay->isVisibleTo(&f), f.BtnStop->isVisibleTo(&f));
    EXPECT_EQ(kls::IpcSendMessage(window, WmUser, CodeSound, 0), 0);
    EXPECT_FALSE(f.SoundOn());
    EXPECT_TRUE(f.BtnStop->isVisibleTo(&f));
    EXPECT_EQ(kls::IpcSendMessage(window, WmUser, CodeRun, 0), 0);
    EXPECT_FALSE(f.Probing());
    EXPECT_EQ(klstest::readAll(r.IniPath), before);
}

// A station that goes silent: after 15 seconds without data the output
// stops and the picture blinks, after 30 the window reconnects on its own
// and plays again.
TEST(StreamerWindow, ReconnectsAfterThirtySecondsWithoutData)
{
    SkippingClock clock;
    // Restored however the test ends: a failed step leaves no clock behind.
    kls::ScopedClock useClock{clock};
    {
        Rig r;
        klstest::HttpRoute route = Station(r.Data);
        route.StallAfter = 16000 * 14; // fourteen seconds of audio, then silence with the connection kept
        r.Server.Route("/radio", route);
        r.AddStation(1, "Stalling", r.Server.Url("/radio"));
        r.Ini().WriteInteger("Current", "Section", 1);
        TMainForm &f = r.Open(9150);
        f.BtnStartClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
        auto requests = [&] {
            int n = 0;
            for (const QByteArray &q : r.Server.Requests())
                n += q.startsWith("GET /radio ");
            return n;
        };
        const int first = requests();
        // Everything sent has arrived once the source stops getting data.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.now() - f.Source()->LastDataTime > 1500; }, 30000));
        EXPECT_FALSE(f.ReconnectTimer->isActive());
        clock.Offset += 31000;
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.ReconnectTimer->isActive(); }, 5000));
        // The picture blinks thirty times before the new connection: quicker
        // blinks here.
        f.ReconnectTimer->setInterval(20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests() > first; }, 30000)) << "a new connection";
        EXPECT_TRUE(f.ReconnectMode() || f.Probing() || f.Source());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
        EXPECT_FALSE(f.ReconnectMode());
        f.BtnDisconnectClick();
    }
}

// Another program changes the selected station's URL in the settings file:
// the window notices within about a second and plays the new address.
TEST(StreamerWindow, FollowsAStationUrlChangedInTheSettingsFile)
{
    Rig r;
    r.Server.Route("/old", Station(r.Data));
    r.Server.Route("/new", Station(r.Data));
    r.AddStation(1, "Moving", r.Server.Url("/old"));
    r.AddStation(2, "Other", r.Server.Url("/other"));
    r.Ini().WriteInteger("Current", "Section", 1);
    TMainForm &f = r.Open(9160);
    f.BtnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
    EXPECT_EQ(f.lblStreamURL->text(), "SHOUTcast Stream = " + r.Server.Url("/old"));

    // Written the way another program would: a new file put in place.
    QByteArray text = klstest::readAll(r.IniPath);
    text.replace(r.Server.Url("/old").toUtf8(), r.Server.Url("/new").toUtf8());
    QFile tmp(r.IniPath + ".new");
    ASSERT_TRUE(tmp.open(QIODevice::WriteOnly));
    tmp.write(text);
    // A time of its own, also where the file system counts whole seconds.
    tmp.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    tmp.close();
    ASSERT_TRUE(QFile::remove(r.IniPath));
    ASSERT_TRUE(QFile::rename(r.IniPath + ".new", r.IniPath));

    ASSERT_TRUE(QTest::qWaitFor([&] { return f.lblURL->text() == r.Server.Url("/new"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.Playing() && f.lblStreamURL->text() == "SHOUTcast Stream = " + r.Server.Url("/new"); }, 30000))
        << f.lblStatus->text().toStdString();
    EXPECT_EQ(f.coboxURL->currentIndex(), 0);
    f.BtnDisconnectClick();
}

// The Debian Icecast 2 server fed by ffmpeg, and by a source that names its
// bit rate: the editor's test tells both streams (and a result stays with
// the station it was made for), the window plays them with the server's
// station name, the bit rate and the titles the source sets.
TEST(StreamerWindow, TestsAndPlaysAnIcecastStation)
{
    SkippingClock clock;
    kls::ScopedClock useClock{clock};
    Rig r;
    const TMp3Stream s = MakeMp3(r.Data, 20.0);
    klstest::IcecastServer ice;
    ASSERT_NO_FATAL_FAILURE(StartIcecastStations(ice, r.Data, s));
    r.AddStation(1, "Ice", ice.Url("/live"));
    r.AddStation(2, "Ice with bit rate", ice.Url("/br"));
    // ffmpeg names this station in UTF-8, and Icecast passes the bytes on.
    ASSERT_TRUE(ice.StartFfmpegSource("/utf", r.Data.file("station.mp3"), QString::fromUtf8("L\xC3\xB6\xC3\xB6pback")))
        << ice.Log().toStdString();
    r.AddStation(3, "Ice in UTF-8", ice.Url("/utf"));
    TMainForm &f = r.Open(9170);

    OnModal<TEditForm>([&](TEditForm &e) {
        auto test = [&](int Row, const QString &Found) {
            e.ListBox->setCurrentRow(Row);
            EXPECT_EQ(e.lblStatus->text(), "") << "no result of another station";
            QTest::mouseClick(e.BtnTest, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return e.lblStatus->text() == Found; }, 20000))
                << e.lblStatus->text().toStdString();
        };
        test(0, "SHOUTcast stream found");
        test(1, "Icecast stream found");
        e.BtnCancel->click();
    });
    f.BtnEditClick();

    struct Case {
        int Station;
        QString Type, Name;
    } cases[] = {{0, "SHOUTcast", "Ice Radio"},
                 {1, "ICEcast", "Paced Radio"},
                 {2, "SHOUTcast", QString::fromUtf8("L\xC3\xB6\xC3\xB6pback")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Station);
        f.coboxURL->setCurrentIndex(c.Station);
        f.coboxURLChange();
        f.BtnStartClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 40000)) << f.lblStatus->text().toStdString();
        EXPECT_EQ(f.lblStreamURL->text(), c.Type + " Stream = " + f.lblURL->text());
        EXPECT_EQ(f.lblTitle->text(), c.Name);
        ASSERT_TRUE(ShowsTheFormat(f, clock));
        EXPECT_EQ(f.lblBitrate->text(), "128 kbps       44100 Hz");
        if (c.Station == 0) {
            // The title as the source sets it, shown once the audio before it has played.
            ASSERT_TRUE(ice.SetTitle("/live", "Artist - Song \u00e9")) << ice.Log().toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return f.lblStreamTitle->text() == "Artist - Song \u00e9"; }, 40000))
                << f.lblStreamTitle->text().toStdString();
            // Icecast writes the dash, which Latin-1 lacks, as "&#8211;".
            const QString dashed = QString::fromUtf8("S\xC3\xA4nger \xE2\x80\x93 Gr\xC3\xB6\xC3\x9F" "e; Teil 2");
            ASSERT_TRUE(ice.SetTitle("/live", dashed)) << ice.Log().toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return f.lblStreamTitle->text() == dashed; }, 40000))
                << f.lblStreamTitle->text().toStdString();
        }
        f.BtnDisconnectClick();
    }
}

// The main program starts the streamer and at once sends the address to
// record and "RUN ": the station the user had selected last (restored a
// moment after the window opens) does not take its place, in the address
// line nor in the stream played.
TEST(StreamerWindow, AnAddressFromTheMainProgramStaysBeforeTheStationsAreRestored)
{
    using namespace streamerlink;
    SkippingClock clock;
    kls::ScopedClock useClock{clock};
    Rig r;
    r.Server.Route("/recorded", Station(r.Data));
    r.AddStation(1, "Elsewhere", "http://127.0.0.1:9/elsewhere");
    r.Ini().WriteInteger("Current", "Section", 1);
    TStreamerParams p;
    p.StreamerId = 9180;
    r.Form = std::make_unique<TMainForm>(p, "KlarisonicStreamer");
    TMainForm &f = *r.Form;
    f.StreamTypeQueryCheckedTimer->setInterval(1);
    f.show();
    ASSERT_FALSE(f.StartupDone());
    const QString window = kls::FindIpcWindows("KlarisonicStreamer9180").value(0);
    ASSERT_FALSE(window.isEmpty());
    const QString url = r.Server.Url("/recorded");
    EXPECT_EQ(kls::IpcSendCopyData(window, CodeUrl, url.toUtf8() + '\0'), 0);
    EXPECT_EQ(kls::IpcSendMessage(window, WmUser, CodeRun, 1), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.StartupDone(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
    EXPECT_EQ(f.lblURL->text(), url) << "the address line shows what is recorded";
    EXPECT_EQ(f.coboxURL->currentIndex(), -1);
    EXPECT_EQ(f.lblStreamURL->text(), "SHOUTcast Stream = " + url);
    f.BtnDisconnectClick();
}

namespace {

// The main program's side of the link: its window answering "PCM " with 1
// and a reader taking everything the PCM pipe brings until the streamer
// closes it.
struct Recorder {
    kls::IpcWindow Window;
    std::atomic<bool> Quit{false}, Ended{false};
    std::mutex Lock;
    QByteArray Pcm;
    std::thread Reader;
    Recorder(int64_t Id)
    {
        using namespace streamerlink;
        Window.OnMessage = [](quint32 Msg, qint64 W, qint64) -> qint64 { return Msg == WmUser && W == CodePcm; };
        EXPECT_TRUE(Window.Listen("KlarisonicStreamerLink" + QString::number(Id)));
        const QString pipe = kls::PipeSocketPath("\\\\.\\pipe\\KlarisonicStreamerPipe" + QString::number(Id) + "PCM");
        Reader = std::thread([this, pipe] {
            kls::UniqueFd fd;
            while (!Quit && !fd.valid()) {
                auto c = kls::ConnectTo(pipe);
                if (c.Status == kls::IpcConnectStatus::Connected)
                    fd = std::move(c.Fd);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            char buffer[65536];
            while (!Quit && fd.valid()) {
                const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0)
                    break;
                if (n > 0) {
                    std::lock_guard lock(Lock);
                    Pcm.append(buffer, n);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            Ended = true;
        });
    }
    ~Recorder()
    {
        Quit = true;
        Reader.join();
    }
};

// The window's picture where the network picture stands: its colour.
QColor NetPictureColour(TMainForm &Form, const QString &Name)
{
    const QImage shot = Form.grab().toImage();
    EXPECT_TRUE(shot.save(Artifact(Name)));
    return shot.pixelColor(Form.NetImage[0]->geometry().center());
}

} // namespace

// A station drops the connection mid-stream: the audio that had arrived is
// played to its end and reaches the main program's recording whole, while
// the status says the stream plays; then the watchdog: from 15 s without
// data the picture blinks (orange, dark), from 30 s the window reconnects,
// blinking, says that the connection failed and it tries again, and plays
// once the station is back. Shown in pictures of the window.
TEST(StreamerWindow, ADroppedStationIsPlayedAndRecordedToItsEndThenReconnected)
{
    SkippingClock clock;
    kls::ScopedClock useClock{clock};
    Rig r;
    const TMp3Stream s = MakeMp3(r.Data, 20.0);
    const QByteArray audio = s.Bytes.left(s.Bytes.size() / Interval * Interval);
    const QByteArray body = Interleave(audio, Interval);
    klstest::HttpRoute dropping = StationRoute(IcyHead(Interval), body);
    // Eleven and a half seconds of audio (with the titles between), then the
    // connection ends.
    const int blocks = int(11.5 * 16000 / Interval);
    const QByteArray sent = Interleave(audio.left(qsizetype(blocks) * Interval), Interval);
    dropping.CloseAfter = sent.size();
    r.Server.Route("/radio", dropping);
    r.AddStation(1, "Dropping", r.Server.Url("/radio"));
    r.Ini().WriteInteger("Current", "Section", 1);
    // The audio as decoded, for the comparison with mpg123's.
    r.Ini().WriteBool("Audio", "AutoGain", false);
    Recorder main(9190);
    TMainForm &f = r.Open(9190);
    f.BtnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
    auto *source = dynamic_cast<TKlarisonicStreamerShoutCast *>(f.Source());
    ASSERT_NE(source, nullptr);
    // Whole frames of what was sent, from the first to the last one whole.
    int64_t arriving = 0;
    for (size_t i = 0; i < s.Frames.size(); ++i)
        arriving += s.Frames[i].Offset + s.Frames[i].Info.FrameLength <= qsizetype(blocks) * Interval;
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->ReceivedFrames() == arriving * 1152; }, 30000));
    EXPECT_EQ(source->State(), ssPlaying);
    EXPECT_TRUE(f.lblStatus->text().startsWith("play")) << f.lblStatus->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->State() == ssOffline; }, 40000));
    EXPECT_EQ(source->PlayedFrames(), source->ReceivedFrames()) << "everything that arrived was played";
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.lblStatus->text() == "offline"; }, 5000));

    // The recording: mpg123's decoding of the stream, up to its last frame sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.Ended.load(); }, 20000)) << "the link ends after the rest";
    QFile tail(r.Data.file("tail.mp3"));
    ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
    tail.write(s.Bytes.mid(s.Frames[0].Offset));
    tail.close();
    const std::vector<int16_t> ref = mp3tools::mpg123Decode(tail.fileName());
    std::lock_guard lock(main.Lock);
    const qsizetype got = main.Pcm.size() / 2;
    ASSERT_GT(got, 44100 * 2 * 5) << "the link sent the stream";
    const qsizetype end = qsizetype(arriving) * 1152 * 2;
    ASSERT_LE(got, end);
    EXPECT_EQ(std::memcmp(main.Pcm.constData(), ref.data() + (end - got), size_t(got) * 2), 0)
        << "the recording ends with the last frame that arrived";

    // No data: 15 s on, the picture blinks; the reconnect waits for 30 s.
    const qint64 last = source->LastDataTime;
    clock.FrozenAt = last + 15200;
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.NetImage[5]->isVisible(); }, 5000));
    EXPECT_EQ(NetPictureColour(f, "watchdog-blink-on"), QColor("#f59f00"));
    clock.FrozenAt = last + 15700;
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.NetImage[0]->isVisible(); }, 5000));
    EXPECT_EQ(NetPictureColour(f, "watchdog-blink-off"), QColor("#404a66"));
    EXPECT_FALSE(f.ReconnectTimer->isActive());

    // 30 s: the window reconnects; the station is still gone.
    r.Server.Route("/radio", klstest::HttpRoute{{}, {}, 0, 0, 0, -1, 0});
    f.ReconnectTimer->setInterval(20); // thirty blinks, quicker
    clock.FrozenAt = last + 30200;
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.ReconnectTimer->isActive(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.lblStatus->text() == "ERROR: connection failed, trying again"; },
                                30000))
        << f.lblStatus->text().toStdString();
    EXPECT_TRUE(Fits(f.lblStatus));
    EXPECT_TRUE(f.ReconnectMode());
    EXPECT_TRUE(f.grab().save(Artifact("reconnecting")));
    EXPECT_TRUE(f.ReconnectTimer->isActive()) << "it tries again, blinking";

    // The station is back: it plays again.
    clock.FrozenAt = -1;
    clock.Offset += 30200;
    r.Server.Route("/radio", Station(r.Data));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 40000)) << f.lblStatus->text().toStdString();
    EXPECT_FALSE(f.ReconnectMode());
    f.BtnDisconnectClick();
}

// A station that drops in the middle of an audio block, played with the
// sound on and recorded through the link: the card plays every frame that
// arrived, the last ones too, as mpg123 decodes them, and then silence,
// never audio the ring held a lap before; the recording ends with the last
// frame that arrived.
TEST(StreamerWindow, ADroppedStationIsHeardToItsLastFrameThenSilence)
{
    ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
    auto &card = kls::mm::VirtualPcmBackend::Instance();
    card.Reset();
    {
        Rig r;
        r.Ini().WriteBool("Audio", "Sound", true);
        r.Ini().WriteBool("Audio", "AutoGain", false);
        const TMp3Stream s = MakeMp3(r.Data, 20.0);
        // Eight and a half seconds and a piece of the next block: heard to
        // its end well before the watchdog stops the card, 15 s after it came.
        const qsizetype cut = qsizetype(8.5 * 16000) / Interval * Interval + Interval * 3 / 4;
        const QByteArray body = Interleave(s.Bytes.left(cut), Interval);
        klstest::HttpRoute route = StationRoute(IcyHead(Interval), body);
        route.CloseAfter = body.size();
        r.Server.Route("/radio", route);
        r.AddStation(1, "Dropping", r.Server.Url("/radio"));
        r.Ini().WriteInteger("Current", "Section", 1);
        int64_t arriving = 0;
        for (size_t i = 0; i < s.Frames.size(); ++i)
            arriving += s.Frames[i].Offset + s.Frames[i].Info.FrameLength <= cut;
        const qsizetype heard = qsizetype(arriving) * 1152 * 4;
        Recorder main(9260);
        TMainForm &f = r.Open(9260);
        ASSERT_TRUE(f.SoundOn());
        card.KeepPlayed(true);
        // The card plays in step with the real clock, as a sound card does.
        QElapsedTimer clock;
        clock.start();
        qint64 advanced = 0;
        const auto play = [&] {
            const qint64 now = clock.elapsed();
            card.Advance(int(now - advanced));
            advanced = now;
        };
        // The mini spectrum's lit bands.
        const auto lit = [&] {
            int n = 0;
            for (int b = 0; b < TKlarisonicStreamerFFT::BandCount; ++b)
                n += f.Spectrum().GetLevel(b) > 0;
            return n;
        };
        int litWhilePlaying = 0;
        f.BtnStartClick();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                play();
                litWhilePlaying = std::max(litWhilePlaying, lit());
                return f.Playing() && f.Source() && f.Source()->State() == ssOffline;
            },
            60000))
            << f.lblStatus->text().toStdString();
        EXPECT_GT(litWhilePlaying, 0) << "the spectrum showed the tone";
        // A second more than the stream holds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                play();
                return card.Played().size() >= heard + 44100 * 4;
            },
            60000));
        const QByteArray played = card.Played();
        // The card plays silence now: the spectrum falls to nothing, long
        // before the watchdog stops the card.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                play();
                return lit() == 0;
            },
            5000))
            << lit() << " bands still lit";
        EXPECT_TRUE(f.Playing()) << "the watchdog has not stopped the card yet";

        QFile tail(r.Data.file("tail.mp3"));
        ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
        tail.write(s.Bytes.mid(s.Frames[0].Offset));
        tail.close();
        const std::vector<int16_t> ref = mp3tools::mpg123Decode(tail.fileName());
        ASSERT_GE(qsizetype(ref.size()) * 2, heard);
        const QByteArray expected(reinterpret_cast<const char *>(ref.data()), heard);
        EXPECT_TRUE(played.left(heard) == expected) << "every frame that arrived is heard, in order";
        EXPECT_EQ(played.mid(heard).count('\0'), played.size() - heard) << "then silence";

        ASSERT_TRUE(QTest::qWaitFor([&] { return main.Ended.load(); }, 20000)) << "the link ends after the rest";
        std::lock_guard lock(main.Lock);
        const qsizetype got = main.Pcm.size();
        ASSERT_GT(got, 44100 * 4 * 5) << "the link sent the stream";
        ASSERT_LE(got, heard);
        EXPECT_TRUE(main.Pcm == expected.right(got)) << "the recording ends with the last frame that arrived";
        f.BtnDisconnectClick();
    }
    kls::mm::SelectPcmBackend("alsa");
}

// A loud station with quiet passages (a tone at -40 dB for six seconds,
// then a square wave near full scale for one, three times), played with the
// automatic volume on and recorded through the link: quiet passages are
// raised, and no sample reaches full scale where mpg123's decoding of the
// stream does not.
TEST(StreamerWindow, TheAutomaticVolumeNeverDrivesASampleToFullScale)
{
    SkippingClock clock;
    kls::ScopedClock useClock{clock};
    Rig r;
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        const QString quiet = r.Data.file(QString("q%1.wav").arg(i)), loud = r.Data.file(QString("l%1.wav").arg(i));
        ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", quiet, "synth", "6", "sine",
                                          "1000", "vol", "0.01"}));
        ASSERT_TRUE(mp3tools::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", loud, "synth", "1", "square",
                                          "300", "vol", "0.98"}));
        parts << quiet << loud;
    }
    const QString wav = r.Data.file("loud.wav"), mp3 = r.Data.file("loud.mp3");
    ASSERT_TRUE(mp3tools::run("sox", parts + QStringList{wav}));
    ASSERT_TRUE(mp3tools::lame({"-b", "128"}, wav, mp3));
    const QByteArray bytes = klstest::readAll(mp3);
    const auto frames = mp3tools::frames(bytes);
    const QByteArray audio = bytes.left(bytes.size() / Interval * Interval);
    // The connection ends after the stream, so that the recording ends with
    // its last frame: that tells where each recorded sample lies.
    klstest::HttpRoute route = StationRoute(IcyHead(Interval), Interleave(audio, Interval));
    route.CloseAfter = route.Body.size();
    r.Server.Route("/loud", route);
    r.AddStation(1, "Loud", r.Server.Url("/loud"));
    r.Ini().WriteInteger("Current", "Section", 1);
    ASSERT_TRUE(r.Ini().ReadBool("Audio", "AutoGain", true)) << "on by default";
    Recorder main(9200);
    TMainForm &f = r.Open(9200);
    ASSERT_TRUE(f.MnuAutoVolume->isChecked());
    f.BtnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.Ended.load(); }, 60000)) << "the link ends after the stream";

    int64_t arriving = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        arriving += frames[i].Offset + frames[i].Info.FrameLength <= audio.size();
    QFile tail(r.Data.file("tail.mp3"));
    ASSERT_TRUE(tail.open(QIODevice::WriteOnly));
    tail.write(bytes.mid(frames[0].Offset));
    tail.close();
    const std::vector<int16_t> ref = mp3tools::mpg123Decode(tail.fileName());
    std::lock_guard lock(main.Lock);
    const auto *pcm = reinterpret_cast<const int16_t *>(main.Pcm.constData());
    const qsizetype got = main.Pcm.size() / 2;
    const qsizetype end = qsizetype(arriving) * 1152 * 2;
    ASSERT_GT(got, 44100 * 2 * 5);
    ASSERT_LE(got, end);
    ASSERT_LE(end, qsizetype(ref.size()));
    int64_t clipped = 0, there = 0;
    double quietIn = 0, quietOut = 0;
    const qsizetype block = 2304; // one frame, stereo
    for (qsizetype b = 0; b + block <= got; b += block) {
        int peak = 0;
        double in2 = 0, out2 = 0;
        for (qsizetype i = b; i < b + block; ++i) {
            const int in = ref[size_t(end - got + i)], out = pcm[i];
            there += std::abs(in) >= 32767;
            clipped += std::abs(out) >= 32767 && std::abs(in) < 32767;
            peak = std::max(peak, std::abs(in));
            in2 += double(in) * in;
            out2 += double(out) * out;
        }
        if (peak < 400) {
            quietIn += in2;
            quietOut += out2;
        }
    }
    std::printf("%lld samples at full scale that the stream has not (%lld that it has)\n",
                static_cast<long long>(clipped), static_cast<long long>(there));
    EXPECT_GT(quietOut, quietIn * 4) << "quiet passages raised (by more than 6 dB)";
    EXPECT_EQ(clipped, 0) << "no sample driven to full scale";
    f.BtnDisconnectClick();
}

namespace {

// Every text a user reads in the window, its menu (the sound-card menu
// too), the about box and the station editor, by where it stands.
QMap<QString, QString> ShownTexts(TMainForm &Form)
{
    QMap<QString, QString> texts;
    texts["title"] = Form.windowTitle();
    texts["status"] = Form.lblStatus->text();
    for (QPushButton *b : Form.findChildren<QPushButton *>())
        texts["hint " + b->objectName()] = b->toolTip();
    std::function<void(QMenu *, const QString &)> menu = [&](QMenu *M, const QString &Path) {
        for (QAction *a : M->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            texts[Path + "/" + QString::number(M->actions().indexOf(a))] = a->text();
            if (a->menu())
                menu(a->menu(), Path + "/" + a->text());
        }
    };
    menu(Form.OptionsPopupMenu, "menu");
    OnModal<TAboutForm>([&](TAboutForm &A) {
        for (QLabel *l : A.findChildren<QLabel *>())
            texts["about " + l->objectName()] = l->text();
        texts["about ok"] = A.BtnOk->text();
        A.BtnOk->click();
    });
    Form.MnuAboutClick();
    OnModal<TEditForm>([&](TEditForm &E) {
        texts["editor title"] = E.windowTitle();
        for (QLabel *l : E.findChildren<QLabel *>())
            texts["editor " + l->objectName() + l->text().left(3)] = l->text();
        for (QAbstractButton *b : E.findChildren<QAbstractButton *>()) {
            texts["editor " + b->objectName()] = b->text();
            texts["editor hint " + b->objectName()] = b->toolTip();
        }
        E.BtnCancel->click();
    });
    Form.BtnEditClick();
    return texts;
}

} // namespace

// The window and its dialogs in one language each: no text key shows raw,
// no English text stands in the German window but names and symbols both
// languages write alike, and the window's frame shows its title once.
TEST(StreamerWindow, TheWindowAndItsDialogsSpeakOneLanguage)
{
    // A sound card of the test's own, so that the sound-card menu is there.
    ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
    kls::mm::VirtualPcmBackend::Instance().Reset();
    QMap<QString, QString> english;
    for (int language : {1, 0}) {
        SCOPED_TRACE(language);
        Rig r(language);
        TMainForm &f = r.Open(9210 + language);
        const QMap<QString, QString> texts = ShownTexts(f);
        EXPECT_EQ(f.windowTitle(), language ? "Klarisonic Audio Streamer" : "Klarisonic Audio-Streamer");
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), f.windowTitle())
            << "the frame shows the title once, not the title and the program's name";
        bool mapper = false;
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            EXPECT_FALSE(it.value().startsWith('#') || it.value().startsWith('?')) << it.key().toStdString() << ": "
                                                                                  << it.value().toStdString();
            mapper |= it.key().startsWith("menu/") && it.value() == f.Text("WaveMapper");
        }
        EXPECT_TRUE(mapper) << "the sound-card menu offers the default device";
        if (language) {
            english = texts;
            continue;
        }
        // Written alike in both: names, symbols and words German takes as they are.
        const QSet<QString> alike = {"Klarisonic Internet Radio Streamer", "Version 6.40", "OK", "Ok", "Name:", "URL",
                                     "\u2261", "_", "\u00d7", "+", "\u2212", "\u2205", "\u25b2", "\u25bc", "\u2026"};
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            if (it.value().isEmpty() || alike.contains(it.value()) || !english.contains(it.key()))
                continue;
            if (kls::mm::CurrentPcmBackend().OutputDevices().contains(it.value()))
                continue;
            EXPECT_NE(it.value(), english.value(it.key()))
                << "English under German menus: " << it.key().toStdString() << ": " << it.value().toStdString();
        }
    }
    kls::mm::SelectPcmBackend("alsa");
}

// While it plays, the status shows "playing" and the time of day, anew on
// every tick: when the clock moves on, so does the status.
TEST(StreamerWindow, PlayingShowsTheTimeOfDayOnEveryTick)
{
    SkippingClock clock;
    kls::ScopedClock useClock{clock};
    Rig r;
    r.Server.Route("/radio", Station(r.Data));
    r.AddStation(1, "Loopback One", r.Server.Url("/radio"));
    r.Ini().WriteInteger("Current", "Section", 1);
    TMainForm &f = r.Open(9220);
    f.BtnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
    ASSERT_TRUE(ShowsTheFormat(f, clock));
    const auto shownNear = [&](const QString &Status) {
        if (!Status.startsWith("playing "))
            return false;
        const QTime shown = QTime::fromString(Status.mid(8), "HH:mm:ss");
        const QTime now = QDateTime::fromMSecsSinceEpoch(clock.wallNow()).time();
        return shown.isValid() && std::abs(shown.secsTo(now)) <= 10;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownNear(f.lblStatus->text()); }, 10000))
        << f.lblStatus->text().toStdString();
    const QString before = f.lblStatus->text();
    clock.WallOffset += 65000;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownNear(f.lblStatus->text()); }, 10000))
        << "the status still shows " << before.toStdString() << ", the clock is a minute on";
    f.BtnDisconnectClick();
}

// The address field opens with the last address chosen, all of it, so that
// a typed address takes its place instead of being added to it.
// The window's own keys go both ways through it: stored values show in its
// menu and place, and what the user changes is stored under the same keys.
TEST(StreamerWindow, ItsSettingsGoBothWaysThroughTheWindow)
{
    Rig r;
    {
        TIniFile ini = r.Ini();
        ini.WriteString("Window", "TopMost", "1");
        ini.WriteString("Window", "Main.X", "40");
        ini.WriteString("Window", "Main.Y", "50");
        ini.WriteString("Audio", "AutoGain", "0");
    }
    TMainForm &f = r.Open(9240);
    EXPECT_TRUE(f.MnuTopMost->isChecked());
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(f.MnuAutoVolume->isChecked());
    EXPECT_EQ(f.pos(), QPoint(40, 50));

    f.MnuTopMost->trigger();
    f.MnuAutoVolume->trigger();
    EXPECT_EQ(r.Ini().ReadString("Window", "TopMost", ""), "0");
    EXPECT_EQ(r.Ini().ReadString("Audio", "AutoGain", ""), "1");
    f.move(60, 70);
    f.close();
    EXPECT_EQ(r.Ini().ReadString("Window", "Main.X", ""), "60");
    EXPECT_EQ(r.Ini().ReadString("Window", "Main.Y", ""), "70");
}

TEST(StreamerWindow, TheAddressFieldTakesATypedAddressWhole)
{
    Rig r;
    r.Ini().WriteString("Current", "OpenURL", "http://127.0.0.1:9/last");
    TMainForm &f = r.Open(9230);
    QTest::keyClick(&f, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(f.OpenURLPanel->isVisible());
    EXPECT_EQ(f.edURL->text(), "http://127.0.0.1:9/last");
    QTest::keyClicks(f.edURL, "http://127.0.0.1:9/typed");
    QTest::keyClick(f.edURL, Qt::Key_Return);
    EXPECT_EQ(f.lblURL->text(), "http://127.0.0.1:9/typed");
    EXPECT_EQ(r.Ini().ReadString("Current", "OpenURL", ""), "http://127.0.0.1:9/typed");
    f.BtnDisconnectClick();
}

// OK in the station editor ends the connection, whatever was changed, and
// shows the selected station as a change of the selection does.
TEST(StreamerWindow, OkInTheEditorDisconnectsAndShowsTheSelectedStation)
{
    Rig r;
    r.Server.Route("/radio", Station(r.Data));
    r.AddStation(1, "Loopback One", r.Server.Url("/radio"));
    r.AddStation(2, "Two", "http://127.0.0.1:9/two");
    r.Ini().WriteInteger("Current", "Section", 1);
    TMainForm &f = r.Open(9240);
    f.BtnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
    // Another station renamed, a new one added, the playing one selected.
    OnModal<TEditForm>([](TEditForm &e) {
        e.ListBox->setCurrentRow(1);
        e.edName->selectAll();
        QTest::keyClicks(e.edName, "Zwei");
        e.ListBox->setCurrentRow(-1);
        e.BtnNew->click();
        e.ListBox->setCurrentRow(0);
        e.BtnOk->click();
    });
    f.BtnEditClick();
    EXPECT_FALSE(f.Playing());
    EXPECT_EQ(f.Source(), nullptr);
    EXPECT_EQ(f.coboxURL->count(), 3);
    EXPECT_EQ(f.coboxURL->currentIndex(), 0);
    EXPECT_EQ(f.lblTitle->text(), "Loopback One");
    EXPECT_EQ(f.lblURL->text(), r.Server.Url("/radio"));
    EXPECT_EQ(r.Ini().ReadString("0002", "Name", ""), "Zwei");
    // OK with nothing changed, while it plays again: it ends as well.
    f.BtnStartClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Playing(); }, 30000)) << f.lblStatus->text().toStdString();
    OnModal<TEditForm>([](TEditForm &e) { e.BtnOk->click(); });
    f.BtnEditClick();
    EXPECT_FALSE(f.Playing());
    EXPECT_EQ(f.lblStatus->text(), "offline");
}

// Sound off while a station plays stops the output: nothing more is heard,
// not even what the card held, while the stream goes on.
TEST(StreamerWindow, SoundOffStopsTheOutput)
{
    ASSERT_TRUE(kls::mm::SelectPcmBackend("virtual"));
    auto &card = kls::mm::VirtualPcmBackend::Instance();
    card.Reset();
    {
        SkippingClock clock;
        kls::ScopedClock useClock{clock};
        Rig r;
        r.Ini().WriteBool("Audio", "Sound", true);
        r.Server.Route("/radio", Station(r.Data));
        r.AddStation(1, "Loopback One", r.Server.Url("/radio"));
        r.Ini().WriteInteger("Current", "Section", 1);
        TMainForm &f = r.Open(9250);
        ASSERT_TRUE(f.SoundOn());
        f.BtnStartClick();
        // The card plays in step with the test: ten milliseconds a look.
        auto playing = [&] {
            card.Advance(10);
            return f.Playing() && !f.PreparePlayGauge->isVisible() && f.lblStatus->text().startsWith("playing");
        };
        ASSERT_TRUE(QTest::qWaitFor(playing, 40000)) << f.lblStatus->text().toStdString();
        EXPECT_FALSE(f.LinkActive());
        EXPECT_EQ(f.StreamTimer->interval(), 10) << "the stream timer ticks every 10 ms, also without the link";
        card.KeepPlayed(true);
        QTest::mouseClick(f.BtnPlay, Qt::LeftButton);
        ASSERT_FALSE(f.SoundOn());
        // Four seconds of the stream's ticks: more than the card held.
        QSignalSpy ticks(f.StreamTimer, &QTimer::timeout);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                card.Advance(10);
                return ticks.count() >= 400;
            },
            120000));
        EXPECT_TRUE(f.Playing()) << "the stream goes on";
        EXPECT_EQ(card.Played().size(), 0) << "the card played on after the sound was switched off";
        f.BtnDisconnectClick();
    }
    kls::mm::SelectPcmBackend("alsa");
}

// The open-address panel lies over the station row: between its field and
// its OK button the window's background shows, not a piece of the buttons
// beneath (the foot of the address button's "L" looked like a "_").
TEST(StreamerWindow, NothingOfTheStationRowShowsThroughTheAddressPanel)
{
    Rig r;
    TMainForm &f = r.Open(9270);
    f.BtnOpenClick();
    ASSERT_TRUE(f.OpenURLPanel->isVisible());
    const QImage shot = f.grab().toImage();
    EXPECT_TRUE(shot.save(Artifact("open-url-panel")));
    // The window's background as the window paints it.
    QImage skin(shot.size(), QImage::Format_RGB32);
    {
        QPainter p(&skin);
        PaintSkinBackground(p, skin.rect());
    }
    const QRect gap(f.OpenURLPanel->mapTo(&f, QPoint(f.edURL->geometry().right() + 1, 0)),
                    f.OpenURLPanel->mapTo(&f, QPoint(f.BtnOpenURL->geometry().left() - 1, f.OpenURLPanel->height() - 1)));
    ASSERT_GT(gap.width(), 0);
    ASSERT_TRUE(gap.intersects(f.BtnOpen->geometry())) << "a button lies beneath the gap";
    int beneath = 0;
    for (int y = gap.top(); y <= gap.bottom(); ++y)
        for (int x = gap.left(); x <= gap.right(); ++x)
            beneath += (shot.pixel(x, y) & 0xffffff) != (skin.pixel(x, y) & 0xffffff);
    EXPECT_EQ(beneath, 0) << "pixels of the row beneath show between the field and OK";
}

// An address longer than the window is shown shortened in its middle, whole
// in its hint; the window keeps it whole.
TEST(StreamerWindow, ALongAddressFitsItsLine)
{
    Rig r;
    const QString url = "http://127.0.0.1:9/a/very/long/path/to/a/station/stream/that/goes/on/and/on/listen.mp3";
    r.AddStation(1, "Long", url);
    r.Ini().WriteInteger("Current", "Section", 1);
    TMainForm &f = r.Open(9260);
    EXPECT_EQ(f.lblURL->text(), url);
    EXPECT_EQ(f.lblURL->toolTip(), url);
    auto *line = dynamic_cast<TStreamerUrlLabel *>(f.lblURL);
    ASSERT_NE(line, nullptr);
    const QString shown = line->ShownText();
    EXPECT_LE(f.lblURL->fontMetrics().horizontalAdvance(shown), f.lblURL->contentsRect().width());
    EXPECT_TRUE(shown.startsWith("http://127.0.0.1:9/")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("listen.mp3")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(f.grab().save(Artifact("long-address")));
}

// The window has no frame: the left button drags it by its background, and a
// click on the logo in the background picture opens the about box.
TEST(StreamerWindow, AClickOnTheLogoOpensTheAboutBoxAndADragMovesTheWindow)
{
    Rig r;
    TMainForm &f = r.Open(9250);
    f.move(100, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.pos() == QPoint(100, 120); }, 5000));
    const QRect logo = TMainForm::LogoRect();
    for (QWidget *child : f.findChildren<QWidget *>()) {
        if (child->isVisible() && child->parentWidget() == &f) {
            EXPECT_FALSE(child->geometry().intersects(logo)) << child->objectName().toStdString();
        }
    }
    // Something of the logo is drawn there, on the plain background.
    const QImage shot = f.grab().toImage();
    EXPECT_TRUE(shot.save(Artifact("logo")));
    int drawn = 0;
    for (int x = logo.left(); x <= logo.right(); ++x)
        for (int y = logo.top(); y <= logo.bottom(); ++y)
            drawn += shot.pixel(x, y) != shot.pixel(logo.left(), y);
    EXPECT_GT(drawn, logo.width() * logo.height() / 4);

    // Every about box that opens is counted and closed.
    int abouts = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &f, [&] {
        if (auto *a = dynamic_cast<TAboutForm *>(QApplication::activeModalWidget())) {
            ++abouts;
            a->BtnOk->click();
        }
    });
    watch.start(10);
    auto drag = [&](QPoint From, QPoint By) {
        QTest::mousePress(&f, Qt::LeftButton, {}, From);
        QTest::mouseMove(&f, From + By);
        // The window moved under the pointer: it stands at From again.
        QTest::mouseRelease(&f, Qt::LeftButton, {}, From);
    };

    QTest::mouseClick(&f, Qt::LeftButton, {}, logo.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return abouts == 1; }, 5000));
    EXPECT_EQ(f.pos(), QPoint(100, 120));

    // A drag that starts on the logo moves the window and opens nothing; so
    // does one on the background elsewhere, and a click there opens nothing.
    drag(logo.center(), QPoint(30, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.pos() == QPoint(130, 140); }, 5000));
    drag(QPoint(5, 120), QPoint(-10, 15));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.pos() == QPoint(120, 155); }, 5000));
    QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(5, 120));
    // Only now the click on the logo: had the drags or the click opened a box,
    // it would show before this one.
    QTest::mouseClick(&f, Qt::LeftButton, {}, logo.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return abouts >= 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(abouts, 2);
    EXPECT_EQ(f.pos(), QPoint(120, 155));
}
