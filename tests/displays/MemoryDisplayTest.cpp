// The memory display: its figures against what the kernel reports for the
// machine and this process, the history's slots and scales worked by hand,
// the graphs measured on their pictures, and the window without counters.

#include "displays/forms/DisplayPaintBox.h"
#include "displays/forms/KlsMemoryDisplay.h"
#include "displays/core/MemoryGraph.h"
#include "displays/core/MemoryHistory.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProcessMemory.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

namespace {

// "Name: value kB" of a /proc file in whole megabytes, read here by hand.
qint64 procMB(const char *Path, const char *Name)
{
    QFile f(QString::fromLatin1(Path));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The file is read whole because a /proc file reports a size of 0, so a loop on atEnd() could
    // stop before the first line. The colon joined to the name keeps it from matching a longer
    // name that begins the same way. From "MemTotal: 16384000 kB" the part before the blank is
    // 16384000, which gives 16000 MB.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(Name) + ':'))
            return line.mid(qstrlen(Name) + 1).trimmed().split(' ').front().toLongLong() / 1024;
    // A name that isn't found gives -1 like a file that can't be opened, and the caller's check
    // for a figure above 0 catches both.
    return -1;
}

qint64 labelMB(const QLabel *L)
{
    const QString t = L->text();
    EXPECT_TRUE(t.endsWith(QStringLiteral(" MB"))) << t.toStdString();
    return t.chopped(3).toLongLong();
}

TEST(MemoryDisplay, FiguresAreTheMachinesAndTheProcesss)
{
    TKlsMemoryDisplayForm w;
    w.SetMode(0);
    w.Tick(1000);
    // Grown a little: this process, not the kernel's idea of it, is measured.
    std::vector<char> ballast(64 << 20, 1);
    // The labels must be filled again after the ballast exists, as those of the first tick can't
    // include it. Its bytes are written with 1, so its pages are really resident and not merely
    // reserved.
    w.Tick(1001);
    const struct {
        const char *Name;
        const QLabel *Label;
        // The kernel's figures are read while this table is built, right after the tick, to keep
        // the two readings close. For the page file two values already cut to whole MB are added,
        // so 1.6 + 1.6 MB gives 2 where a sum taken in kB gives 3; hence its slack of 1.
        qint64 Expected;
        qint64 Slack; // MB the figure may move between the two readings
    } cases[] = {
        {"total physical", w.GlobMemTotalPhysLabel, procMB("/proc/meminfo", "MemTotal"), 0},
        {"free physical", w.GlobMemAvailPhysLabel, procMB("/proc/meminfo", "MemAvailable"), 256},
        {"total page file", w.GlobMemTotalPageFileLabel,
         (procMB("/proc/meminfo", "MemTotal") * 1024 + procMB("/proc/meminfo", "SwapTotal") * 1024) / 1024, 1},
        {"working set", w.AppMemWorkingSetSizeLabel, procMB("/proc/self/status", "VmRSS"), 4},
        {"peak working set", w.AppMemPeakWorkingSetSizeLabel, procMB("/proc/self/status", "VmHWM"), 4},
        {"committed", w.AppMemPagefileUsageLabel, procMB("/proc/self/status", "VmData"), 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Ends the whole test when a /proc figure couldn't be read, since a comparison with -1
        // would say nothing about the display.
        ASSERT_GT(c.Expected, 0);
        EXPECT_NEAR(labelMB(c.Label), c.Expected, c.Slack);
    }
    EXPECT_GE(labelMB(w.AppMemWorkingSetSizeLabel), 64) << "the 64 MB just touched are resident";
    EXPECT_GE(labelMB(w.AppMemPeakPagefileUsageLabel), labelMB(w.AppMemPagefileUsageLabel));
    // Using the ballast after the last figure keeps the allocation from being dropped as unused.
    EXPECT_GT(ballast[12345], 0);
}

TEST(MemoryDisplay, WithoutProcessCountersTheProgramReadsUnknownAndZero)
{
    // The source is set through a free function and not on the form, so it outlasts w unless it is
    // replaced. It has to be in place before the tick and is taken out straight after it, or later
    // tests would read no process figures either.
    kls::setProcessMemorySource([](TProcessMemoryCounters &) { return false; });
    TKlsMemoryDisplayForm w;
    w.SetMode(1);
    w.Tick(5000);
    kls::setProcessMemorySource(nullptr);
    for (const QLabel *l : {w.AppMemWorkingSetSizeLabel, w.AppMemPeakWorkingSetSizeLabel, w.AppMemPagefileUsageLabel,
                            w.AppMemPeakPagefileUsageLabel})
        EXPECT_EQ(l->text(), QStringLiteral("???? MB"));
    // A single tick fills slot 0. The process figures that couldn't be read count as 0 there,
    // while the machine's free memory is still recorded.
    const TMemorySlot &s = w.History().Ring()[0];
    EXPECT_EQ(s.Time, 5000);
    EXPECT_EQ(s.AppWorkingSet, 0);
    EXPECT_EQ(s.AppPagefile, 0);
    EXPECT_GT(s.AvailPhys, 0);
}

TEST(MemoryHistory, ASlotKeepsTheLeastFreeAndTheMostUsed)
{
    TMemoryHistory h;
    // Three ticks share one slot, and Tick returns true only for the one that completes it.
    h.SetInterval(3);
    EXPECT_FALSE(h.Tick(10, {500, 900, 3000, 40, 60}, true));
    EXPECT_FALSE(h.Tick(11, {450, 950, 3100, 55, 50}, true));
    EXPECT_TRUE(h.Tick(12, {480, 800, 2900, 45, 70}, true));
    // Each figure is reduced on its own, so one slot mixes ticks: the least free physical memory,
    // 450, comes from the second, the least free page file, 800, from the third, and the largest
    // working set, 55, from the second again. The time is that of the last tick.
    const TMemorySlot &s = h.Ring()[0];
    EXPECT_EQ(s.Time, 12);
    EXPECT_EQ(s.AvailPhys, 450);
    EXPECT_EQ(s.AvailPage, 800);
    EXPECT_EQ(s.AvailVirtual, 2900);
    EXPECT_EQ(s.AppWorkingSet, 55);
    EXPECT_EQ(s.AppPagefile, 70);
    EXPECT_EQ(h.Position(), 1);
    // The next slot starts afresh; after 300 slots the ring wraps.
    h.SetInterval(1);
    // Starting at slot 1, the first 299 ticks fill slots 1 to 299 and the last one, at time 399,
    // lands in slot 0. Its free memory must then read 1000; 450 would mean that the old minimum
    // had leaked into the new slot.
    for (int i = 0; i < 300; ++i)
        h.Tick(100 + i, {1000, 1000, 1000, 1, 1}, true);
    EXPECT_EQ(h.Position(), 1);
    EXPECT_EQ(h.Ring()[0].Time, 399);
    EXPECT_EQ(h.Ring()[0].AvailPhys, 1000);
}

TEST(MemoryHistory, ScalesAndTimeSteps)
{
    // A value equal to a scale stays on it (768), and one more moves up to the next (769 gives
    // 1024). Nothing goes below 4 or above 16384, so 20000 is larger than its own scale.
    const struct {
        int Largest, Full, Step;
    } scales[] = {{700, 768, 200}, {1, 4, 1}, {4, 4, 1}, {5, 8, 2}, {768, 768, 200},
                  {769, 1024, 200}, {20000, 16384, 3000}, {9000, 16384, 3000}, {0, 4, 1}};
    for (const auto &s : scales) {
        SCOPED_TRACE(s.Largest);
        EXPECT_EQ(MemoryScale(s.Largest).FullMB, s.Full);
        EXPECT_EQ(MemoryScale(s.Largest).StepMB, s.Step);
    }
    // The span is 300 slots of Interval seconds, and the step splits it into four to six parts:
    // 300 / 60 = 5, 1800 / 300 = 6, 3600 / 900 = 4.
    const struct {
        int Interval, Step;
    } steps[] = {{1, 60}, {2, 120}, {6, 300}, {12, 900}, {60, 3600}, {120, 7200}};
    for (const auto &s : steps)
        EXPECT_EQ(MemoryTimeStep(300 * s.Interval), s.Step) << s.Interval;
}

TEST(MemoryGraph, ACurveLiesWhereItsValueAndTimeBelong)
{
    // 300 s covered on a 345 x 100 panel: x = (t - start) + 42, and 512 MB
    // is full scale (512 / 100), at row 100 - 72 - 13 = 15; 256 MB at 51.
    QImage img(345, 100, QImage::Format_RGB32);
    TMemoryCurve flat{QColor(0, 255, 0), QStringLiteral("L"), 5, {}};
    TMemoryCurve half{QColor(255, 0, 255), QStringLiteral("H"), 100, {}};
    // The points lie 10 s apart, but the columns checked below fall between them: x = 60 is t =
    // 1018, between 1010 and 1020. The checks therefore also need the points to be joined by
    // lines.
    for (int t = 1000; t <= 1300; t += 10) {
        flat.Points.emplace_back(t, 512);
        half.Points.emplace_back(t, 256);
    }
    DrawMemoryGraph(img, 1300, 300, {flat, half});
    // The mask removes the alpha byte, so that only the colour is compared.
    const QRgb lime = QColor(0, 255, 0).rgb() & 0xffffff, fuchsia = QColor(255, 0, 255).rgb() & 0xffffff;
    for (int x : {60, 150, 300}) {
        EXPECT_EQ(img.pixel(x, 15) & 0xffffff, lime) << x;
        EXPECT_EQ(img.pixel(x, 51) & 0xffffff, fuchsia) << x;
    }
    EXPECT_NE(img.pixel(41, 15) & 0xffffff, lime) << "nothing left of the axis";
    // Beyond the largest scale (16 GB) a curve runs along the top line.
    TMemoryCurve huge{QColor(0, 0, 255), QStringLiteral("V"), 200, {{1000, 60000}, {1300, 60000}}};
    // The same image is drawn again. Pixel (150, 15) was lime before, so blue there can only come
    // from this call.
    DrawMemoryGraph(img, 1300, 300, {huge});
    EXPECT_EQ(img.pixel(150, 15) & 0xffffff, 0x0000ffu);
    // The axes in grey: x = 42 and y = H - 13.
    EXPECT_EQ(img.pixel(42, 50) & 0xffffff, QColor(100, 100, 100).rgb() & 0xffffff);
    EXPECT_EQ(img.pixel(200, 87) & 0xffffff, QColor(100, 100, 100).rgb() & 0xffffff);
}

TEST(MemoryDisplay, AStoredNarrowRectangleCentresTheWindowOnTheMainForm)
{
    TIniFile(CfgIniFileName()).EraseSection(QStringLiteral("MemoryDisplay"));
    WriteIniFileRect(CfgIniFileName(), QStringLiteral("MemoryDisplay"), QStringLiteral("Window"),
                     TCfgRect{10, 10, 15, 300});
    QMainWindow main;
    main.setGeometry(100, 100, 800, 600);
    auto *w = new TKlsMemoryDisplayForm(&main);
    // The place is checked without show(), so it must be settled once the constructor returns; the
    // rectangle has to be stored before that.
    EXPECT_NEAR(w->geometry().center().x(), main.frameGeometry().center().x(), 2);
    EXPECT_NEAR(w->geometry().center().y(), main.frameGeometry().center().y(), 2);
    delete w;
}

TEST(MemoryDisplay, RenderingsForPeople)
{
    for (int language : {0, 1}) {
        SetProgramLanguage(language);
        QMainWindow main;
        bool closed = false;
        // The callback holds a reference to closed, which therefore has to outlive the window.
        TKlsMemoryDisplayForm *w = ShowMemoryDisplay(&main, [&closed](QObject *) { closed = true; });
        ASSERT_TRUE(w);
        EXPECT_EQ(ShowMemoryDisplay(&main, [&closed](QObject *) { closed = true; }), w) << "there is one";
        w->SetMode(0);
        QApplication::processEvents();
        w->grab().save(klstest::artifactsFolder() + (language == 0 ? "memory-display-text-german.png"
                                                                   : "memory-display-text-english.png"));
        // Hidden labels are passed over; only the visible ones must be wide enough for their text.
        for (const QLabel *l : w->findChildren<QLabel *>())
            EXPECT_TRUE(!l->isVisible() || l->width() >= l->sizeHint().width()) << l->text().toStdString();
        w->SetMode(1);
        w->resize(400, 300);
        // The 200 ticks are one second apart and end one second before the present, so the history
        // reaches up to the right edge of the graph, where yellow is looked for below.
        int64_t now = TKlsMemoryDisplayForm::LocalNow() - 200;
        for (int i = 0; i < 200; ++i)
            w->Tick(now + i);
        w->RepaintGraphs();
        QApplication::processEvents();
        w->grab().save(klstest::artifactsFolder() + (language == 0 ? "memory-display-history-german.png"
                                                                   : "memory-display-history-english.png"));
        // The program graph shows its working set in yellow.
        const QImage g = w->ProgramGraph->Bitmap;
        // The working set differs from run to run, so no row can be foretold. One column near the
        // right edge is searched from the full-scale line at row 15 down to the time axis.
        bool yellow = false;
        for (int y = 15; y <= g.height() - 13 && !yellow; ++y)
            yellow = (g.pixel(g.width() - 10, y) & 0xffffff) == 0xffff00;
        EXPECT_TRUE(yellow);
        // Only one window exists at a time, so it is closed before the next round asks for one in
        // the other language.
        w->close();
        QApplication::processEvents();
        EXPECT_TRUE(closed);
    }
}

} // namespace
