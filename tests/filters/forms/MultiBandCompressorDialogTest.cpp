// The multiband compressor's window over a real compressor: the band panes,
// edits shared by all bands or kept to one, Cancel going back to the
// settings it was shown with, OK saving them, the built-in presets, and its
// pictures; and the offline filter that runs it.
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/dynamics/MultiBandDynamicCompressorDialog.h"

#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "filters/forms/dynamics/DynamicCurvePlot.h"
#include "filters/forms/dynamics/KlsFilterMultiBandDynamic.h"
#include "filters/forms/dynamics/MultiBandDynamicCompressorBandDialog.h"

#include "DocTestSupport.h"
#include "FilterTestSupport.h"
#include "support/TestSupport.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxVTrackBar.h"
#include "platform/core/Clock.h"
#include "platform/core/MemIniFile.h"
#include "wavedata/dsp/DspTestUtil.h"
#include "wavedata/core/store/WavTmp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace doctest;
using filtertest::TSettingsFolder;

namespace {

class MultiBandDialog : public DocTest {};

void Mouse(QWidget *W, QEvent::Type Type, QPoint At)
{
    QMouseEvent e(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::LeftButton,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &e);
}

TEST_F(MultiBandDialog, OnePanePerBand)
{
    TSettingsFolder settings;
    TMultiBandDynamicCompressor c;
    TMultiBandDynamicCompressorForm form;
    form.SetCompressor(&c);
    ASSERT_EQ(form.Panes().size(), 3u);
    EXPECT_EQ(form.Panes()[0]->BandFrequency(), 150);
    EXPECT_EQ(form.Panes()[1]->BandFrequency(), 2000);
    EXPECT_FALSE(form.Panes()[1]->sedBandFrequency->isHidden());
    EXPECT_TRUE(form.Panes()[2]->sedBandFrequency->isHidden()) << "the last band has no crossover";
    const int width3 = form.width();

    form.sedBands->SetValue(5);
    EXPECT_EQ(c.NumBands(), 5);
    ASSERT_EQ(form.Panes().size(), 5u);
    EXPECT_GT(form.width(), width3);
    EXPECT_EQ(form.Panes()[3]->BandFrequency(), 5300);

    // A crossover typed into a pane goes to the engine.
    form.Panes()[0]->sedBandFrequency->SetValue(300);
    EXPECT_EQ(c.GetBandFrequency(0), 300);
}

TEST_F(MultiBandDialog, SharedOrIndividualBands)
{
    TSettingsFolder settings;
    TMultiBandDynamicCompressor c;
    c.SetStereo(true);
    TMultiBandDynamicCompressorForm form;
    form.SetCompressor(&c);
    form.resize(form.size());
    form.show();

    // Not individual: a user curve drawn in band 2 is every band's curve.
    TMultiBandDynamicCompressorBandForm *pane = form.Panes()[2];
    pane->coBoxMode->setCurrentIndex(TDynamicCurve::UserDefined);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(c.GetBand(1, k)->Settings().Index, TDynamicCurve::UserDefined);
    const TDynamicCurvePlot plot(pane->PaintBox->size());
    const QPoint from = plot.PointOf(40, 40);
    Mouse(pane->PaintBox, QEvent::MouseButtonPress, from);
    Mouse(pane->PaintBox, QEvent::MouseMove, from + QPoint(0, 20));
    Mouse(pane->PaintBox, QEvent::MouseButtonRelease, from + QPoint(0, 20));
    const float moved = c.GetBand(0, 2)->GetCurve().Out[4];
    EXPECT_GT(moved, 45.0f);
    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.GetBand(row, k)->GetCurve().Out[4], moved) << row << "/" << k;
    }
    // The times too.
    form.Panes()[1]->sedAttackTime->SetValue(30);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(c.GetBand(1, k)->Settings().Attack, 30);

    // Individual: an edit stays in its band, until individual is switched
    // off again and every band takes band 0's settings.
    form.cbIndividual->setChecked(true);
    form.Panes()[1]->sedAttackTime->SetValue(50);
    EXPECT_EQ(c.GetBand(0, 1)->Settings().Attack, 50);
    EXPECT_EQ(c.GetBand(1, 1)->Settings().Attack, 50);
    EXPECT_EQ(c.GetBand(0, 0)->Settings().Attack, 30);
    form.cbIndividual->setChecked(false);
    EXPECT_EQ(c.GetBand(0, 1)->Settings().Attack, 30);
    EXPECT_EQ(c.GetBand(1, 1)->Settings().Attack, 30);
    EXPECT_EQ(form.Panes()[1]->sedAttackTime->Value(), 30);
    form.hide();
}

TEST_F(MultiBandDialog, CancelRestoresAndOkSaves)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[MultiBandDynamicCompressor]\nNumBands=2\n[0.MultiBandDynamicCompressor]\n"
                                  "BandFrequency=400\nAttack=7\n"));
    TMultiBandDynamicCompressor c;
    TMultiBandDynamicCompressorForm form;
    form.SetCompressor(&c);
    // Shown, it loads the current settings; edits, then Cancel.
    QTimer::singleShot(300, &form, [&] {
        EXPECT_EQ(c.NumBands(), 2);
        EXPECT_EQ(c.GetBand(0, 0)->Settings().Attack, 7);
        form.sedBands->SetValue(4);
        form.Panes()[0]->sedAttackTime->SetValue(60);
        form.SettingsPanel->BtnCfgCancel->Click();
    });
    EXPECT_FALSE(form.ShowModalWithProfile(QStringLiteral("")));
    EXPECT_EQ(c.NumBands(), 2);
    EXPECT_EQ(c.GetBand(0, 0)->Settings().Attack, 7);
    EXPECT_EQ(c.GetBandFrequency(0), 400);
    EXPECT_EQ(form.Panes().size(), 2u);

    // A preset by name: its marked name shows in the profile box; OK keeps
    // the preset as the current profile, and the next show brings it back.
    const QString preset = form.PresetNames()[4];
    QString shown;
    QTimer::singleShot(300, &form, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.PostShowTimer->isActive(); }, 30000));
        shown = form.SettingsPanel->coBoxUserCfg->currentText();
        form.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(form.ShowModalWithProfile(preset));
    EXPECT_EQ(shown, QStringLiteral("# ") + preset + QStringLiteral(" #"));
    EXPECT_EQ(form.GetUserProfile(), preset);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(c.GetBand(0, k)->Settings().Index, 6);
    const QByteArray ini = settings.ReadIni();
    EXPECT_TRUE(ini.contains("[MultiBandDynamicCompressor]\nPreset=" + preset.toUtf8() + "\n")) << ini.constData();

    TMultiBandDynamicCompressor again;
    TMultiBandDynamicCompressorForm next;
    next.SetCompressor(&again);
    QTimer::singleShot(300, &next, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !next.PostShowTimer->isActive(); }, 30000));
        shown = next.SettingsPanel->coBoxUserCfg->currentText();
        next.SettingsPanel->BtnCfgOk->Click();
    });
    EXPECT_TRUE(next.ShowModalWithProfile(QString()));
    EXPECT_EQ(shown, QStringLiteral("# ") + preset + QStringLiteral(" #"));
    ASSERT_EQ(again.NumBands(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(again.GetBand(0, k)->Settings().Index, 6);
}

TEST_F(MultiBandDialog, Pictures)
{
    TSettingsFolder settings;
    const int language = GetProgramLanguage();
    SetProgramLanguage(0);
    for (int bands : {3, 5}) {
        TMultiBandDynamicCompressor c;
        c.SetNumBands(bands);
        c.GetBand(0, 0)->SetPresetIndex(6);
        c.GetBand(0, 1)->SetPresetIndex(9);
        TMultiBandDynamicCompressorForm form;
        form.SetCompressor(&c);
        form.show();
        // The German texts fit: the check box and every pane's curve list
        // are at least as wide as their texts need, and the panes stand
        // right of the check box.
        EXPECT_EQ(form.cbIndividual->text(), "Bänder einzeln einstellen");
        EXPECT_GE(form.cbIndividual->width(), form.cbIndividual->sizeHint().width());
        for (TMultiBandDynamicCompressorBandForm *pane : form.Panes()) {
            EXPECT_GE(pane->coBoxMode->width(), pane->coBoxMode->sizeHint().width());
            EXPECT_LE(pane->coBoxMode->geometry().right(), pane->width());
            EXPECT_GT(pane->mapTo(&form, QPoint(0, 0)).x(), form.cbIndividual->geometry().right());
        }
        EXPECT_GE(form.Panes()[1]->coBoxMode->findText("Automatisch -10 dB"), 0);
        // The profile list shows every preset's name whole, beside its arrow.
        EXPECT_TRUE(form.PresetNames().contains("Automatisch -10 dB"));
        for (const QString &preset : form.PresetNames())
            EXPECT_LE(form.SettingsPanel->coBoxUserCfg->fontMetrics().horizontalAdvance(preset) + 30, form.SettingsPanel->coBoxUserCfg->width())
                << preset.toStdString();
        const QString name = QStringLiteral("multiband-compressor-%1-bands.png").arg(bands);
        EXPECT_TRUE(form.grab().save(klstest::artifactsFolder() + name));
        form.hide();
    }
    SetProgramLanguage(language);
}

} // namespace

namespace {

class MultiBandFilter : public DocTest {
protected:
    SteppingClock FClock;
    kls::ScopedClock FUseClock{FClock};
};

// The offline filter runs the profile its section names: here one band with
// the identity curve at half the master gain, so the selection comes out
// 6 dB down, in line with the input.
TEST_F(MultiBandFilter, RunsTheRememberedProfile)
{
    TSettingsFolder settings;
    ASSERT_TRUE(settings.WriteIni("[MultiBandDynamicCompressor.Half]\nNumBands=1\nGain=500000\n"
                                  "[0.MultiBandDynamicCompressor.Half]\nIndex=0\n"));
    constexpr int frames = 20000;
    Doc doc(frames);
    const std::vector<float> noise = dsptest::RandomSignal(2 * frames, 9);
    std::vector<TStereoFrame> input(frames);
    for (int i = 0; i < frames; ++i)
        input[size_t(i)] = TStereoFrame{0.5f * noise[2 * size_t(i)], 0.5f * noise[2 * size_t(i) + 1]};
    doc.Wav.Tmp->WriteFrames(0, frames, input.data());

    TKlsMultiBandDynamicFilterForm form;
    TMemIniFile ini(QStringLiteral("any"));
    form.LoadSettings(ini, QStringLiteral("MultiBandDynamicCompressor.Half"));
    EXPECT_EQ(form.Profile(), QStringLiteral("Half"));
    form.WavTmp = doc.Wav.Tmp.get();
    form.NumSamples = frames;
    form.StartFrame = 1000;
    form.EndFrame = 15000;
    ASSERT_TRUE(form.Process());
    const std::vector<TStereoFrame> got = doc.Content();
    double diff = 0;
    for (int i = 0; i < frames; ++i) {
        const float scale = i >= 1000 && i <= 15000 ? 0.5f : 1.0f;
        diff = std::max({diff, double(std::fabs(got[size_t(i)].Left - scale * input[size_t(i)].Left)),
                         double(std::fabs(got[size_t(i)].Right - scale * input[size_t(i)].Right))});
    }
    EXPECT_LE(diff, 1e-4);

    form.LoadSettings(ini, QStringLiteral("MultiBandDynamicCompressor"));
    EXPECT_TRUE(form.Profile().isEmpty());
}

// The filter's settings dialog, its master volume lowered and no profile
// saved: OK is all it takes for the filter's next run to be heard so, also
// when a built-in preset was the filter's profile before.
TEST_F(MultiBandFilter, OkInItsDialogIsHeardInTheNextRunWithoutSavingAProfile)
{
    constexpr int frames = 20000;
    const std::vector<float> noise = dsptest::RandomSignal(2 * frames, 5);
    std::vector<TStereoFrame> input(frames);
    for (int i = 0; i < frames; ++i)
        input[size_t(i)] = TStereoFrame{0.05f * noise[2 * size_t(i)], 0.05f * noise[2 * size_t(i) + 1]};
    const auto level = [&](TKlsMultiBandDynamicFilterForm &Form) {
        Doc doc(frames);
        doc.Wav.Tmp->WriteFrames(0, frames, input.data());
        Form.WavTmp = doc.Wav.Tmp.get();
        Form.NumSamples = frames;
        Form.StartFrame = 0;
        Form.EndFrame = frames - 1;
        EXPECT_TRUE(Form.Process());
        double sum = 0;
        for (const TStereoFrame &f : doc.Content())
            sum += double(f.Left) * f.Left;
        return 10 * std::log10(sum / frames);
    };
    for (bool presetBefore : {false, true}) {
        SCOPED_TRACE(presetBefore);
        TSettingsFolder settings;
        ASSERT_TRUE(settings.WriteIni(""));
        TKlsMultiBandDynamicFilterForm form;
        // The dialog loads its profile a moment after it shows: what the
        // user changes comes after that.
        const auto dialog = [] {
            auto *d = qobject_cast<TMultiBandDynamicCompressorForm *>(QApplication::activeModalWidget());
            if (d) {
                EXPECT_TRUE(QTest::qWaitFor([d] { return !d->PostShowTimer->isActive(); }, 30000));
            }
            return d;
        };
        if (presetBefore) {
            QTimer::singleShot(300, &form, [&] {
                TMultiBandDynamicCompressorForm *d = dialog();
                ASSERT_NE(d, nullptr);
                QComboBox *box = d->SettingsPanel->coBoxUserCfg;
                box->setCurrentIndex(1);
                emit box->activated(1);
                d->SettingsPanel->BtnCfgOk->Click();
            });
            ASSERT_TRUE(form.Configure());
            ASSERT_FALSE(form.Profile().isEmpty());
        }
        const double before = level(form);
        QTimer::singleShot(300, &form, [&] {
            TMultiBandDynamicCompressorForm *d = dialog();
            ASSERT_NE(d, nullptr);
            d->MasterVolumeTrackBar->SetPos(d->MasterVolumeTrackBar->Pos() - 12);
            d->SettingsPanel->BtnCfgOk->Click();
        });
        ASSERT_TRUE(form.Configure());
        EXPECT_NEAR(level(form) - before, -12.0, 1.0) << "the lowered master volume is not heard";
    }
}

} // namespace
