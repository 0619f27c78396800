// What both equalizer windows do alike, each window in turn: the level
// alarm while shown output clips, the rack's window (minimize on OK, freed
// when closed, mono in real time), the default button, and the filter's
// settings dialog, whose OK makes the window's preset the filter's profile.
#include "filters/forms/equalizers/KlsFilterEqualizer.h"
#include "filters/forms/equalizers/KlsFilterEqualizer10.h"

#include "EqualizerFormSupport.h"
#include "SoxToneSupport.h"

#include "filters/forms/equalizers/EqualizerFormParts.h"
#include "foundation/forms/controls/VclxButton.h"

#include <QComboBox>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using eqtest::TSettingsFolder;

// T is one of the trait structs below. The fixture makes no use of it itself; the tests reach it
// as TypeParam, so a body written once runs against both windows.
template <class T>
class EqualizerWindow : public eqtest::EqualizerWindowTest {};

struct TGraphic {
    using Window = TEqualizerForm;
    using RealTime = TEqualizerFormRealTime;
    using Filter = TEqualizerFilter;
    // The two windows name their preset list differently, cboxPreset here and cbxPreset in the
    // other, so the tests get at it through Box().
    static QComboBox *Box(Window &W) { return W.cboxPreset; }
    // The text as the list shows it, with "# " in front and " #" behind. Tests that compare with
    // the stored name cut two characters from each end, which leaves "Damp high frequencies".
    static constexpr const char *Preset = "# Damp high frequencies #";
};

struct TTenBand {
    using Window = TEqualizer10Form;
    using RealTime = TEqualizer10FormRealTime;
    using Filter = TEqualizerFilter10;
    static QComboBox *Box(Window &W) { return W.cbxPreset; }
    static constexpr const char *Preset = "# Force high frequencies #";
};

using Kinds = ::testing::Types<TGraphic, TTenBand>;
TYPED_TEST_SUITE(EqualizerWindow, Kinds);

TYPED_TEST(EqualizerWindow, ClippingOutputBlinksTheLevelAlarmWhileShown)
{
    TSettingsFolder settings;
    typename TypeParam::Window window;
    window.Start(false);
    // Far beyond full scale for longer than the latency.
    std::vector<TStereoFrame> loud(size_t(window.SampleDelay()) + 4, TStereoFrame{1.5f, -1.5f});
    window.ProcessStereo(loud.data(), int(loud.size())); // hidden: no alarm
    QCoreApplication::processEvents();
    // The events were processed first, so that an alarm merely queued by the hidden run would have
    // shown up here.
    EXPECT_FALSE(window.LevelAlarm->LevelAlarmTimer->isActive());
    window.show();
    QCoreApplication::processEvents();
    // ProcessStereo works in place, so the buffer now holds the first run's output and has to be
    // filled again.
    std::fill(loud.begin(), loud.end(), TStereoFrame{1.5f, -1.5f});
    window.ResetState();
    window.ProcessStereo(loud.data(), int(loud.size()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.LevelAlarm->LevelAlarmTimer->isActive());
    int shown = 0;
    // The handler is called directly instead of waiting for the timer. No events are processed in
    // the loop, so the timer cannot add ticks of its own and upset the count.
    for (int tick = 0; tick < TEqualizerLevelAlarm::TickCount; ++tick) {
        window.LevelAlarm->LevelAlarmTimerTimer();
        shown += window.LevelAlarm->LevelAlarmPanel->isVisible();
    }
    EXPECT_EQ(shown, TEqualizerLevelAlarm::TickCount);
    // One tick beyond TickCount hides the panel and stops the timer.
    window.LevelAlarm->LevelAlarmTimerTimer();
    EXPECT_FALSE(window.LevelAlarm->LevelAlarmPanel->isVisible());
    EXPECT_FALSE(window.LevelAlarm->LevelAlarmTimer->isActive());
}

TYPED_TEST(EqualizerWindow, TheRacksWindowMinimizesOnOkAndIsFreedWhenClosed)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    // On the heap, because closing the window is expected to free it. The QPointer turns null when
    // that happens, which the last check relies on.
    QPointer<typename TypeParam::RealTime> window = new typename TypeParam::RealTime;
    int minimized = 0, closed = 0;
    window->OnMinimize = [&](QObject *) { ++minimized; };
    window->OnClose = [&](QObject *, TCloseAction &Action) {
        ++closed;
        EXPECT_EQ(Action, caFree);
    };
    window->SetFrequency(48000);
    window->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The test never calls Start() here, unlike for the plain window: showing it and letting
    // events run has to be enough.
    EXPECT_TRUE(window->Started());
    EXPECT_TRUE(window->BtnMinimize->isVisible());
    QComboBox *box = TypeParam::Box(*window);
    box->setCurrentIndex(box->findText(QLatin1String(TypeParam::Preset)));
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand.
    emit box->activated(box->currentIndex());
    window->BtnOk->Click();
    EXPECT_EQ(minimized, 1);
    EXPECT_TRUE(settings.ReadIni().contains("Preset=" + QByteArray(TypeParam::Preset).mid(2).chopped(2)));
    // The OnMinimize handler above only counts, so the window stays on screen after OK.
    EXPECT_TRUE(window->isVisible());

    // In real time a mono stream is the left channel's: a steady level
    // passes the low band unchanged.
    window->SetStereo(false);
    window->ResetState();
    // Three times the delay, so that the last sample, the one checked, comes out long after the
    // start.
    std::vector<float> mono(size_t(3 * window->SampleDelay()), 0.25f);
    window->ProcessMono(mono.data(), int(mono.size()));
    EXPECT_NEAR(mono.back(), 0.25f, 0.02f);

    window->close();
    EXPECT_EQ(closed, 1);
    // processEvents() does not carry out a deleteLater() requested outside a running event loop,
    // so the deferred deletion is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TYPED_TEST(EqualizerWindow, DefaultGoesBackToTheDefaultsWithoutAPreset)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    typename TypeParam::Window fresh;
    fresh.Start(false);
    // The reference is whatever an untouched window writes on OK. The file is then emptied again,
    // so that the second window starts from the same state.
    const QByteArray defaults = [&] {
        fresh.BtnOkClick();
        return settings.ReadIni();
    }();
    ASSERT_TRUE(settings.WriteIni(""));

    typename TypeParam::Window window;
    window.Start(false);
    QComboBox *box = TypeParam::Box(window);
    box->setCurrentIndex(box->findText(QLatin1String(TypeParam::Preset)));
    emit box->activated(box->currentIndex());
    window.BtnDefault->Click();
    EXPECT_EQ(window.GetPresetName(), QString());
    EXPECT_FALSE(window.BtnDelete->isEnabled());
    EXPECT_TRUE(settings.ReadIni().isEmpty()); // nothing saved before OK
    window.BtnOkClick();
    // The whole file is compared, so a leftover of the preset chosen before would show.
    EXPECT_EQ(settings.ReadIni(), defaults);
}

TYPED_TEST(EqualizerWindow, TheFiltersDialogGivesItsPresetToTheFilter)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni(""));
    typename TypeParam::Filter filter;
    // Cancel comes first, while the filter has no preset yet. After an OK the preset would already
    // be set, and the check for an empty one would fail.
    for (bool ok : {false, true}) {
        // Configure() blocks while its dialog is open, so the clicks are queued beforehand and run
        // inside the dialog's own event loop.
        QTimer::singleShot(50, &filter, [ok] {
            auto *window = qobject_cast<typename TypeParam::Window *>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            QComboBox *box = TypeParam::Box(*window);
            box->setCurrentIndex(box->findText(QLatin1String(TypeParam::Preset)));
            emit box->activated(box->currentIndex());
            (ok ? window->BtnOk : window->BtnCancel)->Click();
        });
        // True is expected after Cancel as well; only the preset tells the two cases apart.
        EXPECT_TRUE(filter.Configure());
        EXPECT_EQ(filter.Preset(), ok ? QByteArray(TypeParam::Preset).mid(2).chopped(2) : QString());
        EXPECT_EQ(filter.GetUserProfile(), filter.Preset());
        EXPECT_TRUE(filter.isEnabled());
    }
    QStringList profiles;
    filter.FillProfiles(profiles, true);
    ASSERT_EQ(profiles.size(), TypeParam::Window::PresetNames().size());
    EXPECT_EQ(profiles.first(), QStringLiteral("# Default #"));
}

// The filter's settings dialog, its curve changed and no preset saved: OK
// is all it takes for the filter's next run to be heard with that curve,
// also when a preset was the filter's profile before.
TYPED_TEST(EqualizerWindow, OkInTheFiltersDialogIsHeardInItsNextRunWithoutSavingAPreset)
{
    for (bool presetBefore : {false, true}) {
        SCOPED_TRACE(presetBefore);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(""));
        typename TypeParam::Filter filter;
        if (presetBefore) {
            QTimer::singleShot(50, &filter, [] {
                auto *window = qobject_cast<typename TypeParam::Window *>(QApplication::activeModalWidget());
                ASSERT_NE(window, nullptr);
                QComboBox *box = TypeParam::Box(*window);
                box->setCurrentIndex(box->findText(QLatin1String(TypeParam::Preset)));
                emit box->activated(box->currentIndex());
                window->BtnOk->Click();
            });
            ASSERT_TRUE(filter.Configure());
            ASSERT_FALSE(filter.Preset().isEmpty());
        }
        // Every band down by the most the window offers, then OK.
        QTimer::singleShot(50, &filter, [] {
            auto *window = qobject_cast<typename TypeParam::Window *>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            window->BtnMin->Click();
            window->BtnOk->Click();
        });
        ASSERT_TRUE(filter.Configure());

        const std::vector<TStereoFrame> in = tonetest::SoxSines({1000}, 0.2, 2);
        // An empty tone would make EndFrame below -1.
        ASSERT_FALSE(in.empty());
        const int frames = int(in.size());
        doctest::Doc doc(frames);
        doc.Wav.Tmp->WriteFrames(0, frames, in.data());
        // The document keeps ownership of the wave data; the filter only borrows the pointer for
        // this run.
        filter.WavTmp = doc.Wav.Tmp.get();
        filter.NumSamples = frames;
        filter.StartFrame = 0;
        // EndFrame is inclusive, the index of the last frame.
        filter.EndFrame = frames - 1;
        filter.SetFrequency(44100);
        filter.SetStereo(true);
        ASSERT_TRUE(filter.Process());
        // Measured from frame 22050, half a second in at 44100 Hz, so the start of the run does
        // not count. Below -6 dB means that less than about half the amplitude is left.
        EXPECT_LT(tonetest::ChangeDb(in, doc.Content(), 1000, 22050), -6.0) << "the lowered curve is not heard";
    }
}

} // namespace
