// The effects rack's window: effects switched on from the check list run in
// list order with the settings of their ini sections (the same tone through
// the effects run one by one); a click switches an effect on with no window,
// a double click makes and shows its window beside the item's row (left of the rack where the
// screen ends); closing an effect's window switches it off; closing the
// rack lets blocks pass and keeps its place in the ini, a spoiled place
// among them; and its pictures in both languages.
#include "filters/forms/effects/KlsMainEffects.h"

#include "filters/forms/dynamics/DynamicProcessorDialog.h"
#include "filters/forms/dynamics/KlsFilterDeEsser.h"
#include "filters/forms/dynamics/KlsFilterLimiter.h"
#include "filters/core/effects/EffectsRackEngines.h"
#include "filters/forms/effects/EffectsRackSlot.h"
#include "filters/forms/equalizers/EqualizerFormParts.h"
#include "filters/forms/equalizers/EqualizerMixer.h"
#include "filters/forms/equalizers/EqualizerWindow.h"
#include "filters/forms/equalizers/KlsEqualizer.h"
#include "filters/forms/restoration/FFTDNRMeter.h"
#include "filters/forms/restoration/KlsFilterFFTDNR.h"
#include "foundation/forms/controls/VclxAudioLevelPanel.h"
#include "foundation/forms/controls/VclxButton.h"
#include "filters/core/framework/RealTimeProcessor.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "support/TestSupport.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/IniFile.h"
#include "wavedata/dsp/DspTestUtil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace doctest;
using filtertest::TSettingsFolder;

namespace {

constexpr int Rate = 44100;

class EffectsRack : public DocTest {};

std::vector<TStereoFrame> Tone(int Frames, float Amplitude)
{
    const std::vector<float> left = dsptest::Sine(size_t(Frames), 1000, Rate, Amplitude);
    const std::vector<float> right = dsptest::Sine(size_t(Frames), 300, Rate, Amplitude);
    std::vector<TStereoFrame> frames(static_cast<size_t>(Frames));
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = {left[i], right[i]};
    return frames;
}

double MaxDifference(const std::vector<TStereoFrame> &A, const std::vector<TStereoFrame> &B)
{
    double worst = 0;
    for (size_t i = 0; i < A.size(); ++i)
        worst = std::max({worst, double(std::fabs(A[i].Left - B[i].Left)), double(std::fabs(A[i].Right - B[i].Right))});
    return worst;
}

double Peak(const std::vector<TStereoFrame> &Frames)
{
    double peak = 0;
    for (const TStereoFrame &f : Frames)
        peak = std::max({peak, double(std::fabs(f.Left)), double(std::fabs(f.Right))});
    return peak;
}

// Input through each effect on its own, one after another, with the
// settings of the program ini: the limiter and the de-esser as their windows
// run them (the de-esser's meters tick every DeEsserBlock frames; 0: its
// default), the others from the rack's engines.
std::vector<TStereoFrame> EachEffectAlone(std::vector<TStereoFrame> Frames, int DeEsserBlock)
{
    TIniFile ini(CfgIniFileName());
    TLimiterFilterForm limiter;
    TDeEsserFilterForm deEsser;
    if (DeEsserBlock > 0)
        deEsser.SetBlockSize(DeEsserBlock);
    for (int i = 0; i < TEffectsForm::ItemCount; ++i) {
        std::unique_ptr<TRealTimeProcessor> engine = CreateEffectsRackEngine(i, ini, Rate);
        TRealTimeProcessor *p = engine.get();
        if (i == TEffectsChain::Limiter)
            p = &limiter.RealTimeProcessor();
        if (i == TEffectsChain::DeEsser)
            p = &deEsser.RealTimeProcessor();
        if (!p) {
            ADD_FAILURE() << "no engine for effect " << i;
            continue;
        }
        p->SetFrequency(Rate);
        p->SetStereo(true);
        p->ResetState();
        p->ProcessStereo(Frames.data(), int(Frames.size()));
    }
    return Frames;
}

// On a thread of its own, as the player: seconds of a loud hiss-like tone
// (above the de-esser's crossover) at Hz, in blocks of 10 ms at the
// player's pace, each second a stream of its own, until Stop.
std::thread PlayHiss(TEffectsForm &Rack, int Hz, const std::atomic<bool> &Stop)
{
    return std::thread([&Rack, Hz, &Stop] {
        if (Hz != Rate)
            Rack.Chain().SetFrequency(Hz);
        const std::vector<float> hiss = dsptest::Sine(size_t(Hz), 6000, Hz, 0.9);
        const int block = Hz / 100;
        while (!Stop) {
            Rack.Chain().ResetState();
            std::vector<TStereoFrame> frames(hiss.size());
            for (size_t i = 0; i < hiss.size(); ++i)
                frames[i] = {hiss[i], hiss[i]};
            for (size_t at = 0; at + size_t(block) <= frames.size() && !Stop; at += size_t(block)) {
                Rack.Chain().ProcessStereo(frames.data() + at, block);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    });
}

// Effects set away from their defaults in the program ini.
const char *Settings = "[LimiterFilter]\nLimit=50\nSaturation=10\n"
                       "[EchoProcessor]\nDelay1=80\nDelay2=30\n"
                       "[Reverb]\nTyp=2\nFeedback=40\n"
                       "[StereoExpanderFilter]\nValue=160\n"
                       "[DynamicCompressor]\nAttack=9\nIndex=3\n"
                       "[MultiBandDynamicCompressor]\nNumBands=2\n"
                       "[Equalizer10]\nSlider3=60\nSlider7=-50\n"
                       "[DeHissFilter]\nCutFrequency=4000\n";

void Feed(TEffectsForm &Rack, std::vector<TStereoFrame> &Frames)
{
    static const int lengths[] = {512, 1, 0, 1024, 77, 4096};
    size_t at = 0;
    for (int k = 0; at < Frames.size(); ++k) {
        const int n = int(std::min<size_t>(size_t(lengths[k % 6]), Frames.size() - at));
        Rack.Chain().ProcessStereo(Frames.data() + at, n);
        at += size_t(n);
    }
}

TEST_F(EffectsRack, AllElevenRunAsTheirEffectsOneAfterAnother)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(Settings));
    TEffectsForm rack;
    rack.SetFrequency(Rate);
    rack.SetStereo(true);
    for (int i = 0; i < TEffectsForm::ItemCount; ++i)
        EXPECT_TRUE(rack.SetEffectState(i, 1, 0)) << i;
    EXPECT_TRUE(rack.HasActiveEffects());
    rack.ResetState();
    const std::vector<TStereoFrame> input = Tone(2 * Rate, 0.7f);
    std::vector<TStereoFrame> got = input;
    Feed(rack, got);

    // By hand: each effect on its own, with the settings of the same ini.
    const std::vector<TStereoFrame> want = EachEffectAlone(input, 0);
    EXPECT_LT(MaxDifference(got, want), 1e-6);
    EXPECT_GT(MaxDifference(got, input), 0.05);
}

// Switched on, every effect runs from its stored settings without a window
// of its own: none is made until the user opens the set-up.
TEST_F(EffectsRack, SwitchedOnEffectsMakeNoWindow)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(Settings));
    const qsizetype before = QApplication::allWidgets().size();
    TEffectsForm rack;
    const qsizetype withRack = QApplication::allWidgets().size();
    EXPECT_GT(withRack, before);
    for (int i = 0; i < TEffectsForm::ItemCount; ++i) {
        EXPECT_TRUE(rack.SetEffectState(i, 1, 0)) << i;
        EXPECT_FALSE(rack.EffectWindow(i)) << i;
        EXPECT_TRUE(rack.Chain().Item(i)) << i;
    }
    EXPECT_EQ(QApplication::allWidgets().size(), withRack);
    std::vector<TStereoFrame> frames = Tone(Rate / 10, 0.7f);
    const std::vector<TStereoFrame> input = frames;
    Feed(rack, frames);
    EXPECT_EQ(QApplication::allWidgets().size(), withRack);
    EXPECT_GT(MaxDifference(frames, input), 0.05);
}

// The limiter alone with Limit 50 and Saturation 10 from the ini: full scale
// comes out at 60 % of it.
TEST_F(EffectsRack, AnEffectTakesItsSettingsFromItsSection)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(Settings));
    TEffectsForm rack;
    rack.SetEffectState(TEffectsChain::Limiter, 1, 0);
    std::vector<TStereoFrame> frames = Tone(Rate / 10, 1.0f);
    Feed(rack, frames);
    EXPECT_NEAR(Peak(frames), 0.60, 2e-3);
}

// With default settings at 44.1 kHz: the dynamics processor's 5 ms attack
// is 220.5 frames, rounded half to even to 220, and the de-esser's 600; the
// echo and the limiter add none.
TEST_F(EffectsRack, TheDelayIsTheSumOfTheEffectsSwitchedOn)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    TEffectsForm rack;
    rack.SetFrequency(Rate);
    rack.SetStereo(true);
    EXPECT_EQ(rack.GetSampleDelay(), 0);
    rack.SetEffectState(TEffectsChain::Dynamic, 1, 0);
    rack.SetEffectState(TEffectsChain::DeEsser, 1, 0);
    EXPECT_EQ(rack.GetSampleDelay(), 820);
    rack.SetEffectState(TEffectsChain::Echo, 1, 0);
    rack.SetEffectState(TEffectsChain::Limiter, 1, 0);
    EXPECT_EQ(rack.GetSampleDelay(), 820);
    rack.SetEffectState(TEffectsChain::Dynamic, 0, 0);
    EXPECT_EQ(rack.GetSampleDelay(), 600);
}

TEST_F(EffectsRack, AClickSwitchesOnHiddenADoubleClickShowsBesideTheRow)
{
    TSettingsFolder settings;
    TEffectsForm rack;
    rack.move(40, 30);
    rack.show();
    int changes = 0;
    rack.OnChange = [&](QObject *) { ++changes; };

    const int index = TEffectsChain::Limiter;
    rack.CheckListBox->item(index)->setCheckState(Qt::Checked); // as a click on the check box does
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(rack.EffectWindow(index)) << "no window until the set-up opens";
    EXPECT_FALSE(rack.SetEffectState(index, -3, 0)) << "not visible";
    EXPECT_TRUE(rack.SetEffectState(index, -2, 0)) << "on";
    std::vector<TStereoFrame> frames = Tone(4410, 1.0f);
    rack.Chain().ProcessStereo(frames.data(), int(frames.size()));
    EXPECT_LT(Peak(frames), 0.8) << "the limiter runs at once";

    rack.CheckListBoxDblClick(index);
    QPointer<QWidget> window = rack.EffectWindow(index);
    ASSERT_TRUE(window);
    EXPECT_EQ(rack.CheckListBox->item(index)->checkState(), Qt::Checked) << "a double click on an effect that is on";
    EXPECT_TRUE(window->isVisible());
    frames = Tone(4410, 1.0f);
    rack.Chain().ProcessStereo(frames.data(), int(frames.size()));
    EXPECT_LT(Peak(frames), 0.8) << "the window's limiter runs on";
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect row = rack.CheckListBox->visualItemRect(rack.CheckListBox->item(index));
    const QPoint beside = rack.mapToGlobal(QPoint(rack.width(), rack.CheckListBox->y() + row.top()));
    EXPECT_EQ(window->pos(), beside);
    EXPECT_EQ(changes, 1) << "showing a window switches nothing";

    // A double click on an item that is off switches it on and shows it.
    const int deEsser = TEffectsChain::DeEsser;
    rack.CheckListBoxDblClick(deEsser);
    EXPECT_EQ(rack.CheckListBox->item(deEsser)->checkState(), Qt::Checked);
    ASSERT_TRUE(rack.EffectWindow(deEsser));
    EXPECT_TRUE(rack.EffectWindow(deEsser)->isVisible());
    EXPECT_EQ(changes, 2);

    // Every effect shows its window.
    for (int effect = 0; effect <= TEffectsChain::FFTDNRFilter; ++effect) {
        EXPECT_TRUE(EffectsRackHasWindow(effect)) << effect;
        if (rack.CheckListBox->item(effect)->checkState() == Qt::Checked)
            continue; // shown above
        rack.CheckListBoxDblClick(effect);
        ASSERT_TRUE(rack.EffectWindow(effect)) << effect;
        EXPECT_TRUE(rack.EffectWindow(effect)->isVisible()) << effect;
    }

    // Unchecking frees the window.
    rack.CheckListBox->item(index)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(window);
    EXPECT_FALSE(rack.Chain().Item(index));
    EXPECT_FALSE(rack.SetEffectState(11, 1, 1));
    EXPECT_FALSE(rack.SetEffectState(-1, -2, 0));
}

// Qt's complaints about an object used from a thread it does not live on.
QStringList ThreadWarnings;
std::mutex ThreadWarningsLock;
void NoteThreadWarnings(QtMsgType, const QMessageLogContext &, const QString &Message)
{
    if (Message.contains(QLatin1String("thread"), Qt::CaseInsensitive)) {
        const std::lock_guard hold(ThreadWarningsLock);
        ThreadWarnings << Message;
    }
}

// The player runs the blocks on a thread of its own, through every effect
// with its window open: the windows' meters follow what it ran, shown on the
// windows' own thread, and nothing of a window is used on the player's.
TEST_F(EffectsRack, EveryOpenWindowsEffectRunsOnThePlayersThreadAndShowsOnItsOwn)
{
    TSettingsFolder settings;
    TEffectsForm rack;
    rack.show();
    for (int index = 0; index < TEffectsChain::ItemCount; ++index) {
        rack.SetEffectState(index, 1, 1);
        ASSERT_TRUE(rack.EffectWindow(index)) << index;
    }
    rack.Chain().SetFrequency(Rate);
    rack.Chain().SetBlockSize(441);
    rack.Chain().ResetState();
    auto *deEsser = qobject_cast<TDeEsserFilterForm *>(rack.EffectWindow(TEffectsChain::DeEsser));
    auto *dnr = qobject_cast<TFFTDNRFilterForm *>(rack.EffectWindow(TEffectsChain::FFTDNRFilter));
    auto *dynamics = qobject_cast<TDynamicProcessorForm *>(rack.EffectWindow(TEffectsChain::Dynamic));
    ASSERT_TRUE(deEsser && dnr && dynamics);
    const int emptyFloor = dnr->InfoPaintBox->NoiseMinimum() - 1;
    const float quietMeter = deEsser->LevelL->LevelDB();
    const int quietBar = dynamics->DisplayedLevel();

    ThreadWarnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(NoteThreadWarnings);
    // Until the windows have shown what they show (however busy the machine).
    std::atomic<bool> stop{false};
    std::thread player = PlayHiss(rack, Rate, stop);
    EXPECT_TRUE(QTest::qWaitFor([&] { return deEsser->LevelL->LevelDB() > quietMeter; }, 30000))
        << "the de-esser's meter shows the detector: " << deEsser->LevelL->LevelDB() << " dB";
    // A pure tone may leave the floor below the meter's range; its level is up.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dnr->InfoPaintBox->FloorDb(0) != emptyFloor || dnr->InfoPaintBox->LevelDb(0) != emptyFloor; },
        30000))
        << "the noise filter's meter shows the floor and the level";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dynamics->DisplayedLevel() != quietBar; }, 30000))
        << "the dynamics' bar shows the input level";
    stop = true;
    player.join();
    qInstallMessageHandler(before);
    EXPECT_TRUE(ThreadWarnings.isEmpty()) << ThreadWarnings.join(QLatin1Char('\n')).toStdString();
}

// Every effect's window is open; the player's thread runs the rack while the
// windows' thread is held busy (it waits for the player), then gives it a
// new rate while the windows' thread paints. What is heard is what the
// effects' engines give alone with the same settings; once free, the
// windows show it on their own thread: the equalizers' clip alarms blink,
// the meters move, the curve editor takes the new rate.
TEST_F(EffectsRack, WithEveryWindowOpenThePlayerRunsTheEnginesAndTheWindowsShowAfter)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    TEffectsForm rack;
    rack.show();
    rack.SetFrequency(Rate);
    rack.SetStereo(true);
    rack.SetBlockSize(441);
    for (int index = 0; index < TEffectsChain::ItemCount; ++index) {
        rack.SetEffectState(index, 1, 1);
        ASSERT_TRUE(rack.EffectWindow(index)) << index;
        ASSERT_TRUE(rack.EffectWindow(index)->isVisible()) << index;
    }
    auto *eq10 = qobject_cast<TEqualizerWindow *>(rack.EffectWindow(TEffectsChain::Equalizer10));
    auto *eq = qobject_cast<TEqualizerForm *>(rack.EffectWindow(TEffectsChain::Equalizer));
    auto *deEsser = qobject_cast<TDeEsserFilterForm *>(rack.EffectWindow(TEffectsChain::DeEsser));
    auto *dnr = qobject_cast<TFFTDNRFilterForm *>(rack.EffectWindow(TEffectsChain::FFTDNRFilter));
    auto *dynamics = qobject_cast<TDynamicProcessorForm *>(rack.EffectWindow(TEffectsChain::Dynamic));
    ASSERT_TRUE(eq10 && eq && deEsser && dnr && dynamics);
    // The windows have loaded their settings.
    QCoreApplication::processEvents();
    rack.ResetState();
    const int emptyFloor = dnr->InfoPaintBox->NoiseMinimum() - 1;
    const float quietMeter = deEsser->LevelL->LevelDB();
    const int quietBar = dynamics->DisplayedLevel();
    ASSERT_FALSE(eq10->LevelAlarm->LevelAlarmTimer->isActive());
    ASSERT_FALSE(eq->LevelAlarm->LevelAlarmTimer->isActive());

    // A hiss-like tone (above the de-esser's crossover) with a low one:
    // beyond full scale, so the equalizers' output clips.
    const std::vector<float> high = dsptest::Sine(size_t(Rate), 6000, Rate, 0.9);
    const std::vector<float> low = dsptest::Sine(size_t(Rate), 300, Rate, 0.5);
    std::vector<TStereoFrame> input(high.size());
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = {high[i] + low[i], high[i] - low[i]};
    std::vector<TStereoFrame> heard = input;
    std::thread player([&] {
        for (size_t at = 0; at < heard.size(); at += 441)
            rack.Chain().ProcessStereo(heard.data() + at, int(std::min<size_t>(441, heard.size() - at)));
    });
    player.join(); // the windows' thread is busy meanwhile

    // By hand: each effect's engine alone, with the same (default) settings.
    const std::vector<TStereoFrame> want = EachEffectAlone(input, 441);
    EXPECT_LT(MaxDifference(heard, want), 1e-6);

    EXPECT_TRUE(QTest::qWaitFor([&] { return eq10->LevelAlarm->LevelAlarmTimer->isActive(); }, 30000))
        << "the ten-band equalizer's alarm blinks";
    EXPECT_TRUE(QTest::qWaitFor([&] { return eq->LevelAlarm->LevelAlarmTimer->isActive(); }, 30000))
        << "the graphic equalizer's alarm blinks";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dnr->InfoPaintBox->FloorDb(0) != emptyFloor || dnr->InfoPaintBox->LevelDb(0) != emptyFloor; },
        30000))
        << "the noise filter's meters show the floor and the level";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dynamics->DisplayedLevel() != quietBar; }, 30000))
        << "the dynamics' bar shows the input level";

    // Streams at another rate, one after another on the player's thread at
    // its pace, while the windows' thread paints and shows, until the
    // de-esser's meter has shown the detector.
    std::atomic<bool> stop{false};
    std::thread next = PlayHiss(rack, 48000, stop);
    for (QWidget *w : {static_cast<QWidget *>(eq), static_cast<QWidget *>(eq10)})
        w->repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return deEsser->LevelL->LevelDB() > quietMeter; }, 30000))
        << "the de-esser's meter shows the detector";
    stop = true;
    next.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return eq->Mixer->Frequency == 48000; }, 30000))
        << "the curve editor shows the stream's rate";
    EXPECT_EQ(eq->Frequency(), 48000);
}

TEST_F(EffectsRack, AWindowThatWouldLeaveTheScreenOpensLeftOfTheRack)
{
    TSettingsFolder settings;
    TEffectsForm rack;
    rack.show();
    const QRect screen = rack.screen()->availableGeometry();
    rack.move(screen.right() + 1 - rack.width() - 20, 10);
    for (int index : {TEffectsChain::Limiter, TEffectsChain::MultiBandDynamic, TEffectsChain::Equalizer10}) {
        SCOPED_TRACE(index);
        rack.SetEffectState(index, 1, 1);
        QWidget *window = rack.EffectWindow(index);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->x(), std::max(rack.x() - window->width() - 4, 0));
        EXPECT_LE(window->x() + window->width(), screen.right() + 1);
    }
}

TEST_F(EffectsRack, ClosingAnEffectsWindowSwitchesItOff)
{
    TSettingsFolder settings;
    TEffectsForm rack;
    rack.show();
    int changes = 0;
    rack.OnChange = [&](QObject *) { ++changes; };
    // Closed by its frame, or by its own Cancel button where it has one.
    const auto switchedOffBy = [&](int Index, const std::function<void(QWidget *)> &Close) {
        SCOPED_TRACE(Index);
        rack.SetEffectState(Index, 1, 1);
        QPointer<QWidget> window = rack.EffectWindow(Index);
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 30000));
        const int before = changes;
        Close(window);
        EXPECT_EQ(changes, before + 1);
        EXPECT_EQ(rack.CheckListBox->item(Index)->checkState(), Qt::Unchecked);
        EXPECT_EQ(rack.EffectWindow(Index), nullptr);
        EXPECT_FALSE(rack.Chain().Item(Index));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window);
    };
    for (int index : {TEffectsChain::Limiter, TEffectsChain::MultiBandDynamic, TEffectsChain::DeEsser,
                      TEffectsChain::FFTDNRFilter, TEffectsChain::Equalizer10, TEffectsChain::Equalizer,
                      TEffectsChain::Reverb, TEffectsChain::Echo,
                      TEffectsChain::StereoExpander, TEffectsChain::VibratoTremolo, TEffectsChain::Dynamic})
        switchedOffBy(index, [](QWidget *Window) { Window->close(); });
    for (int index : {TEffectsChain::Equalizer10, TEffectsChain::Equalizer})
        switchedOffBy(index, [](QWidget *Window) { qobject_cast<TEqualizerWindow *>(Window)->BtnCancel->Click(); });
    EXPECT_FALSE(rack.HasActiveEffects());
}

TEST_F(EffectsRack, ClosingTheRackPassesBlocksAndKeepsItsPlace)
{
    TSettingsFolder settings;
    QPointer<TEffectsForm> rack = new TEffectsForm;
    rack->move(120, 90);
    rack->show();
    rack->SetEffectState(TEffectsChain::Echo, 1, 0);
    rack->SetEffectState(TEffectsChain::Dynamic, 1, 0);
    int closes = 0;
    rack->OnClose = [&](QObject *Sender) {
        ++closes;
        // Inside the close handler the stream is already shut.
        auto *r = static_cast<TEffectsForm *>(Sender);
        std::vector<TStereoFrame> frames = Tone(1000, 0.5f), input = frames;
        r->Chain().ProcessStereo(frames.data(), int(frames.size()));
        EXPECT_EQ(MaxDifference(frames, input), 0.0);
        EXPECT_EQ(r->GetSampleDelay(), 0);
        r->SetFrequency(8000);
        EXPECT_EQ(r->Chain().Frequency(), 44100);
    };
    const QSize size = rack->size();
    rack->close();
    EXPECT_EQ(closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(rack) << "the rack frees itself when closed";
    EXPECT_TRUE(settings.ReadIni().contains(
        QStringLiteral("Effects=120,90,%1,%2").arg(120 + size.width() - 1).arg(90 + size.height() - 1).toUtf8()))
        << settings.ReadIni().constData();

    TEffectsForm again;
    EXPECT_EQ(again.pos(), QPoint(120, 90));
}

TEST_F(EffectsRack, ASpoiledPlaceInTheIniLeavesTheRackWhereItIs)
{
    const char *spoiled[] = {
        "[Window]\nEffects=x\n",
        "[Window]\nEffects=10,20\n",
        "[Window]\nEffects=10,20,25,300\n", // narrower than 20 pixels
        "[Window]\nEffects=,,,\n",
        "[Window]\nEffects=99999999999,1,5,5\n",
    };
    for (const char *ini : spoiled) {
        SCOPED_TRACE(ini);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(ini));
        TEffectsForm rack;
        EXPECT_EQ(rack.pos(), QPoint(0, 0));
        EXPECT_EQ(rack.CheckListBox->count(), TEffectsForm::ItemCount);
    }
}

TEST_F(EffectsRack, Pictures)
{
    for (int language : {0, 1}) {
        TSettingsFolder settings;
        SetProgramLanguage(language);
        TEffectsForm rack;
        // Every name fits beside its check box, and every row shows.
        const int indicator = rack.style()->pixelMetric(QStyle::PM_IndicatorWidth);
        for (int i = 0; i < rack.CheckListBox->count(); ++i) {
            QListWidgetItem *item = rack.CheckListBox->item(i);
            EXPECT_FALSE(item->text().isEmpty());
            EXPECT_FALSE(item->text().startsWith(QLatin1String("?("))) << "a text from klsmain.txr";
            const QRect row = rack.CheckListBox->visualItemRect(item);
            EXPECT_LE(row.bottom(), rack.CheckListBox->viewport()->height()) << i;
            EXPECT_LE(indicator + rack.CheckListBox->fontMetrics().horizontalAdvance(item->text()),
                      rack.CheckListBox->viewport()->width())
                << qPrintable(item->text());
        }
        rack.SetEffectState(TEffectsChain::Reverb, 1, 0);
        rack.SetEffectState(TEffectsChain::Limiter, 1, 0);
        rack.show();
        const QString name = QStringLiteral("effects-rack-%1.png").arg(language == 0 ? "de" : "en");
        EXPECT_TRUE(rack.grab().save(klstest::artifactsFolder() + name));
    }
    SetProgramLanguage(0);
}

} // namespace
