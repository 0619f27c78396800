// The speed page: correcting a recording played at the wrong speed (as if
// recorded at another rate, or by the ratio of two record speeds) and
// shifting its pitch without changing its length.
#include "editor/forms/WavEditor.h"

#include "editor/forms/EditorFormHelpers.h"
#include "editor/forms/EditorRadioGroup.h"
#include "editor/core/SpeedConvert.h"
#include "editor/core/WavFormatConvert.h"
#include "filters/core/tools/WavTransposeBase.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/Clock.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace editorform;

namespace {

// The position in this list is the index given to VinylRecordSpeed and VinylIniValue and returned
// by VinylIndexOfIniValue, so the order has to match theirs.
const QStringList VinylItems{QStringLiteral("16"), QStringLiteral("33,3"), QStringLiteral("45"), QStringLiteral("78")};

// The bars get their handlers only at the end of BuildSpeedPage, so the starting position set here
// runs none of them.
TVclxHTrackBar *makeTrackBar(QWidget *Parent, const char *Name, int Min, int Max, int Pos)
{
    auto *t = new TVclxHTrackBar(Parent);
    t->setObjectName(QLatin1String(Name));
    t->SetMin(Min);
    t->SetMax(Max);
    t->SetPos(Pos);
    t->setMinimumWidth(220);
    t->setFixedHeight(30);
    return t;
}

} // namespace

// Lays out three columns: the mode buttons with the start button below them, the sub-page of the
// chosen mode, and a panel shared by all modes with the transposer choice and the preview. Every
// handler is attached after the controls exist and have their first values.
void TWavEditor::BuildSpeedPage()
{
    auto *column = new QHBoxLayout(TabFmtSpeed);
    column->setContentsMargins(8, 6, 8, 6);
    auto *modes = new QVBoxLayout;
    BtnFmtSpeed = makeButton(TabFmtSpeed, "BtnFmtSpeed", "BtnFmtSpeed", 110);
    BtnFmtVinyl = makeButton(TabFmtSpeed, "BtnFmtVinyl", "BtnFmtVinyl", 110);
    BtnFmtPitch = makeButton(TabFmtSpeed, "BtnFmtPitch", "BtnFmtPitch", 110);
    for (TVclxButton *b : {BtnFmtSpeed, BtnFmtVinyl, BtnFmtPitch}) {
        // The modes share one group, and the one that is down decides both the visible controls in
        // SpeedVisibility and the conversion that BtnFmtSpeedStartClick runs.
        b->SetGroupIndex(62);
        modes->addWidget(b);
    }
    BtnFmtSpeed->SetDown(true);
    modes->addStretch(1);
    BtnFmtSpeedStart = makeButton(TabFmtSpeed, "BtnFmtSpeedStart", "BtnFmtSpeedStart", 110);
    // A group of its own that may be all up makes this a switch: down while a conversion runs, and
    // released to stop it. The conversions poll that state, and release the button themselves when
    // they refuse to start.
    BtnFmtSpeedStart->SetGroupIndex(63);
    BtnFmtSpeedStart->SetAllowAllUp(true);
    modes->addWidget(BtnFmtSpeedStart);
    column->addLayout(modes);

    pgcSpeed = new QTabWidget(TabFmtSpeed);
    pgcSpeed->setObjectName(QStringLiteral("pgcSpeed"));
    // The pages are switched by the mode buttons alone; a visible tab could change the page
    // without changing the mode that is down.
    pgcSpeed->tabBar()->hide();
    pgcSpeed->setProperty("Tag", 2);
    tsFmtSpeed = makePage(pgcSpeed, "tsFmtSpeed");
    tsFmtVinyl = makePage(pgcSpeed, "tsFmtVinyl");
    tsFmtPitch = makePage(pgcSpeed, "tsFmtPitch");
    column->addWidget(pgcSpeed, 1);

    // Speed.
    {
        auto *page = new QVBoxLayout(tsFmtSpeed);
        auto *top = new QHBoxLayout;
        // A wide range for the time without a document. BtnFmtSpeedClick narrows it to half and
        // double the document's rate.
        sedFmtSpeedSource = makeSpin(tsFmtSpeed, "sedFmtSpeedSource", 4000, 384000);
        sedFmtSpeedSource->setFixedWidth(90);
        sedFmtSpeedSource->SetIncrement(50);
        FmtSpeedDestiLabel = makeLabel(tsFmtSpeed, "FmtSpeedDestiLabel", QString());
        top->addWidget(makeLabel(tsFmtSpeed, "FmtSpeedSourceLabel", QStringLiteral("#FmtSpeedSourceLabel")));
        top->addWidget(sedFmtSpeedSource);
        top->addWidget(makeLabel(tsFmtSpeed, "FmtSpeedArrow", QStringLiteral("\u2192")));
        top->addWidget(FmtSpeedDestiLabel);
        top->addStretch(1);
        page->addLayout(top);
        FmtSpeedTrackBar = makeTrackBar(tsFmtSpeed, "FmtSpeedTrackBar", 0, 200, 100);
        page->addWidget(FmtSpeedTrackBar);
        FmtCvtSpeedLabel = makeLabel(tsFmtSpeed, "FmtCvtSpeedLabel", QString());
        page->addWidget(FmtCvtSpeedLabel);
        cbHoldPitch = makeCheck(tsFmtSpeed, "cbHoldPitch");
        page->addWidget(cbHoldPitch);
        page->addStretch(1);
    }
    // Vinyl.
    {
        auto *page = new QHBoxLayout(tsFmtVinyl);
        rgSrcVinyl = new TRadioGroup(tsFmtVinyl, "rgSrcVinyl", QStringLiteral("#OriginalFrequency"), VinylItems, 4);
        rgDesVinyl = new TRadioGroup(tsFmtVinyl, "rgDesVinyl", QStringLiteral("#RecordedWith"), VinylItems, 4);
        auto *groups = new QVBoxLayout;
        groups->addWidget(rgSrcVinyl);
        groups->addWidget(rgDesVinyl);
        groups->addStretch(1);
        page->addLayout(groups);
        page->addStretch(1);
        // The ini holds speeds, not list positions. A value that matches no item gives -1 and is
        // replaced by the position of the default, so 50 for the source would select 78.
        auto index = [](const char *Key, int Default) {
            const int i = VinylIndexOfIniValue(
                ReadIniFileInteger(CfgIniFileName(), QStringLiteral("Editor"), QLatin1String(Key), Default));
            return i < 0 ? VinylIndexOfIniValue(Default) : i;
        };
        rgSrcVinyl->SetItemIndex(index("SpeedVinylSourceFrequency", 78));
        rgDesVinyl->SetItemIndex(index("SpeedVinylDestinationFrequency", 45));
    }
    // Pitch.
    {
        auto *page = new QGridLayout(tsFmtPitch);
        // ShiftPitch counts a step of this bar as 100 cents and a step of the fine bar as one
        // cent, so the two together reach from -1250 to 1250.
        FmtPitchTrackBar = makeTrackBar(tsFmtPitch, "FmtPitchTrackBar", -12, 12, 0);
        FmtPitchPanel = makeLabel(tsFmtPitch, "FmtPitchPanel", QStringLiteral("0"));
        FmtFinePitchTrackBar = makeTrackBar(tsFmtPitch, "FmtFinePitchTrackBar", -50, 50, 0);
        FmtFinePitchPanel = makeLabel(tsFmtPitch, "FmtFinePitchPanel", QStringLiteral("+0.00"));
        FmtCbFinePitch = makeCheck(tsFmtPitch, "FmtCbFinePitch");
        FmtFinePitchTrackBar->setEnabled(false);
        for (QLabel *l : {FmtPitchPanel, FmtFinePitchPanel}) {
            l->setFixedWidth(56);
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            l->setAlignment(Qt::AlignCenter);
        }
        page->addWidget(FmtPitchTrackBar, 0, 0);
        page->addWidget(FmtPitchPanel, 0, 1);
        page->addWidget(FmtFinePitchTrackBar, 1, 0);
        page->addWidget(FmtFinePitchPanel, 1, 1);
        page->addWidget(FmtCbFinePitch, 2, 0);
        page->setRowStretch(3, 1);
        page->setColumnStretch(2, 1);
    }
    // The pieces every sub-page shows.
    {
        // Parented to the tab and not to a sub-page, so the transposer and preview choices stay
        // the same when the mode changes.
        FmtSpeedShared = makePanel(TabFmtSpeed, "FmtSpeedShared");
        auto *shared = new QVBoxLayout(FmtSpeedShared);
        shared->setContentsMargins(0, 0, 0, 0);
        rbTransposeKlarisonic = makeRadio(FmtSpeedShared, "rbTransposeKlarisonic");
        rbTransposeDiracLE = makeRadio(FmtSpeedShared, "rbTransposeDiracLE");
        FmtCbxTransposerQuality = new QComboBox(FmtSpeedShared);
        FmtCbxTransposerQuality->setObjectName(QStringLiteral("FmtCbxTransposerQuality"));
        // The position 0..3 is the quality that is stored in the settings and passed to
        // CreateTransposer; LoadTransposerSettings clamps to the same range.
        for (const char *key : {"#TransposerQualityPreview", "#TransposerQualityGood", "#TransposerQualityBetter",
                                "#TransposerQualityBest"})
            FmtCbxTransposerQuality->addItem(QLatin1String(key));
        DiracLENoticeLabel = makeLabel(FmtSpeedShared, "DiracLENoticeLabel", QStringLiteral("#DiracLENoticeLabel"));
        DiracLENoticeLabel->setWordWrap(true);
        BtnFmtSpeedPreview = makeButton(FmtSpeedShared, "BtnFmtSpeedPreview", "BtnFmtSpeedPreview", 110);
        BtnFmtSpeedPreview->SetGroupIndex(64);
        BtnFmtSpeedPreview->SetAllowAllUp(true);
        FmtCbPreviewMono = makeCheck(FmtSpeedShared, "FmtCbPreviewMono");
        FmtSpeedPreviewInfoLabel = makeLabel(FmtSpeedShared, "FmtSpeedPreviewInfoLabel", QStringLiteral("0:00"));
        FmtSpeedPreviewInfoLabel->setMinimumWidth(48);
        for (QWidget *w : std::initializer_list<QWidget *>{rbTransposeKlarisonic, rbTransposeDiracLE,
                                                           FmtCbxTransposerQuality, DiracLENoticeLabel})
            shared->addWidget(w);
        auto *preview = new QHBoxLayout;
        for (QWidget *w : std::initializer_list<QWidget *>{BtnFmtSpeedPreview, FmtCbPreviewMono,
                                                           FmtSpeedPreviewInfoLabel})
            preview->addWidget(w);
        preview->addStretch(1);
        shared->addLayout(preview);
        shared->addStretch(1);
        FmtSpeedShared->setFixedWidth(260);
        column->addWidget(FmtSpeedShared);
    }

    // Attached last on purpose: the values set above, such as the vinyl speeds read from the ini,
    // would otherwise restart the preview through their handlers during construction.
    BtnFmtSpeed->OnClick = [this](QObject *) { BtnFmtSpeedClick(); };
    BtnFmtVinyl->OnClick = [this](QObject *) { BtnFmtVinylClick(); };
    BtnFmtPitch->OnClick = [this](QObject *) { BtnFmtPitchClick(); };
    BtnFmtSpeedStart->OnClick = [this](QObject *) { BtnFmtSpeedStartClick(); };
    sedFmtSpeedSource->OnChange = [this](QObject *) { sedFmtSpeedSourceChange(); };
    FmtSpeedTrackBar->OnChange = [this](QObject *) { FmtSpeedTrackBarChange(); };
    connect(cbHoldPitch, &QCheckBox::toggled, this, [this] { cbHoldPitchClick(); });
    rgSrcVinyl->OnClick = [this] { rgSrcVinylClick(); };
    // Both groups use one handler, which writes both speeds anyway.
    rgDesVinyl->OnClick = [this] { rgSrcVinylClick(); };
    FmtPitchTrackBar->OnChange = [this](QObject *) { FmtPitchTrackBarChange(); };
    FmtFinePitchTrackBar->OnChange = [this](QObject *) { FmtFinePitchTrackBarChange(); };
    connect(FmtCbFinePitch, &QCheckBox::toggled, this, [this] { FmtCbFinePitchClick(); });
    // Changing the choice toggles both radio buttons, one off and one on. Acting only on the one
    // switched on writes the settings once.
    connect(rbTransposeKlarisonic, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            rbTransposeKlarisonicClick();
    });
    connect(rbTransposeDiracLE, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            rbTransposeDiracLEClick();
    });
    // activated comes only from a choice by the user, so setCurrentIndex in LoadTransposerSettings
    // doesn't end up here.
    connect(FmtCbxTransposerQuality, &QComboBox::activated, this, [this] { FmtCbxTransposerQualityChange(); });
    BtnFmtSpeedPreview->OnClick = [this](QObject *) { BtnFmtSpeedPreviewClick(); };
    connect(FmtCbPreviewMono, &QCheckBox::toggled, this, [this] { FmtCbPreviewMonoClick(); });
}

// ---- the sub-pages and their controls

void TWavEditor::SpeedVisibility()
{
    const bool speed = BtnFmtSpeed->Down(), pitch = BtnFmtPitch->Down();
    // A transposer is needed only where pitch and length part: always for a pitch shift, for a
    // speed change only with the pitch held, and never for vinyl, where the pitch follows the
    // speed.
    const bool transposer = pitch || (speed && cbHoldPitch->isChecked());
    for (QWidget *w : std::initializer_list<QWidget *>{rbTransposeKlarisonic, rbTransposeDiracLE, DiracLENoticeLabel})
        w->setVisible(transposer);
    FmtCbxTransposerQuality->setVisible(transposer && rbTransposeDiracLE->isChecked());
}

// Fits the page to the current document before showing it. Without a document nothing changes, not
// even the page.
void TWavEditor::BtnFmtSpeedClick()
{
    if (!Wav)
        return;
    FmtSpeedDestiLabel->setText(QString::number(Wav->Frequency) + QStringLiteral(" Hz"));
    // New limits can move the value, and the guard keeps that from counting as an entry by the
    // user. At 44100 Hz the limits are 22050 and 88200.
    FSpeedGuard = true;
    sedFmtSpeedSource->SetMinValue(Wav->Frequency / 2);
    sedFmtSpeedSource->SetMaxValue(Wav->Frequency * 2);
    FSpeedGuard = false;
    pgcSpeed->setCurrentWidget(tsFmtSpeed);
    SpeedVisibility();
}

void TWavEditor::BtnFmtVinylClick()
{
    pgcSpeed->setCurrentWidget(tsFmtVinyl);
    SpeedVisibility();
}

void TWavEditor::BtnFmtPitchClick()
{
    pgcSpeed->setCurrentWidget(tsFmtPitch);
    SpeedVisibility();
}

// The entered rate and the track bar show the same speed. Each handler updates the other control
// under FSpeedGuard, so a change travels one way and doesn't come back.
void TWavEditor::sedFmtSpeedSourceChange()
{
    if (FSpeedGuard || !Wav)
        return;
    const int value = sedFmtSpeedSource->Value();
    // Leaves before the preview restarts, as no percentage can be formed with a rate of zero.
    if (value <= 0 || Wav->Frequency <= 0) {
        FmtCvtSpeedLabel->setText(QStringLiteral("???"));
        return;
    }
    RestartSpeedPreview();
    const double percent = SpeedPercent(Wav->Frequency, value);
    FmtCvtSpeedLabel->setText(Text(QStringLiteral("FmtCvtChangeSpeedTo")) + QStringLiteral(" ")
                              + QString::number(percent, 'f', 2) + QStringLiteral(" %"));
    // Without the guard the bar's handler would write the rate of its whole-numbered position back
    // and replace the exact value just typed.
    FSpeedGuard = true;
    FmtSpeedTrackBar->SetPos(SpeedTrackBarPosition(percent));
    FSpeedGuard = false;
}

void TWavEditor::FmtSpeedTrackBarChange()
{
    if (FSpeedGuard || !Wav)
        return;
    const double percent = SpeedPercentOfTrackBar(FmtSpeedTrackBar->Pos());
    FmtCvtSpeedLabel->setText(Text(QStringLiteral("FmtCvtChangeSpeedTo")) + QStringLiteral(" ")
                              + QString::number(percent, 'f', 2) + QStringLiteral(" %"));
    FSpeedGuard = true;
    // ConvertSpeed reads only this box, so the bar's position takes effect through it. The preview
    // restarts afterwards, once the new rate is in place.
    sedFmtSpeedSource->SetValue(SpeedSourceOfPercent(Wav->Frequency, percent));
    FSpeedGuard = false;
    RestartSpeedPreview();
}

// Goes through the bar's handler to restart the preview, which also sets the source rate from the
// bar's position again.
void TWavEditor::cbHoldPitchClick()
{
    SpeedVisibility();
    FmtSpeedTrackBarChange();
}

// The preview restarts in any case, but the speeds are written only while Bound is set.
void TWavEditor::rgSrcVinylClick()
{
    RestartSpeedPreview();
    if (!Bound || !rgSrcVinyl || !rgDesVinyl)
        return;
    const QString ini = CfgIniFileName();
    WriteIniFileInteger(ini, QStringLiteral("Editor"), QStringLiteral("SpeedVinylSourceFrequency"),
                        VinylIniValue(rgSrcVinyl->ItemIndex()));
    WriteIniFileInteger(ini, QStringLiteral("Editor"), QStringLiteral("SpeedVinylDestinationFrequency"),
                        VinylIniValue(rgDesVinyl->ItemIndex()));
}

// Shows the direction as a sign and the steps without a minus: -3 gives "b 3" and 3 gives "# 3".
void TWavEditor::FmtPitchTrackBarChange()
{
    const int p = FmtPitchTrackBar->Pos();
    FmtPitchPanel->setText(p == 0 ? QStringLiteral("0")
                           : p < 0 ? QStringLiteral("b ") + QString::number(-p)
                                   : QStringLiteral("# ") + QString::number(p));
    RestartSpeedPreview();
}

// Only the plus has to be added, as a negative number brings its own sign: 0 gives "+0.00" and -25
// gives "-0.25".
void TWavEditor::FmtFinePitchTrackBarChange()
{
    const int c = FmtFinePitchTrackBar->Pos();
    FmtFinePitchPanel->setText((c >= 0 ? QStringLiteral("+") : QString()) + QString::number(c / 100.0, 'f', 2));
    RestartSpeedPreview();
}

// The bar goes back to 0 because ShiftPitch adds its position without asking the check box; a
// leftover 25 would still shift by a quarter of a semitone.
void TWavEditor::FmtCbFinePitchClick()
{
    FmtFinePitchTrackBar->setEnabled(FmtCbFinePitch->isChecked());
    if (!FmtCbFinePitch->isChecked())
        FmtFinePitchTrackBar->SetPos(0);
    RestartSpeedPreview();
}

// Stores mode 0 with the current quality. While LoadTransposerSettings sets the controls, Bound is
// false and this does nothing; the visibility is then updated there at the end.
void TWavEditor::rbTransposeKlarisonicClick()
{
    if (!Bound || !Cfg)
        return;
    SpeedVisibility();
    WriteTransposerSettings(*Cfg, 0, FmtCbxTransposerQuality->currentIndex());
    RestartSpeedPreview();
}

// Mode 1, the same value that LoadTransposerSettings tests for when it picks the radio button.
void TWavEditor::rbTransposeDiracLEClick()
{
    if (!Bound || !Cfg)
        return;
    SpeedVisibility();
    WriteTransposerSettings(*Cfg, 1, FmtCbxTransposerQuality->currentIndex());
    RestartSpeedPreview();
}

void TWavEditor::FmtCbxTransposerQualityChange()
{
    if (!Bound || !Cfg)
        return;
    WriteTransposerSettings(*Cfg, rbTransposeDiracLE->isChecked() ? 1 : 0, FmtCbxTransposerQuality->currentIndex());
    FmtCbxTransposerQuality->setProperty("Tag", FmtCbxTransposerQuality->currentIndex());
    RestartSpeedPreview();
}

// Any mode other than 1 selects rbTransposeKlarisonic. Bound gets its former value back, so a call
// before binding doesn't turn on the writing of settings.
void TWavEditor::LoadTransposerSettings()
{
    if (!Cfg)
        return;
    const bool bound = Bound;
    Bound = false; // no settings written while the controls take them
    (Cfg->TransposerMode == 1 ? rbTransposeDiracLE : rbTransposeKlarisonic)->setChecked(true);
    // Corrects the control only: a stored 7 selects item 3, and Cfg keeps the 7 until the user
    // changes something.
    const int quality = std::clamp(int(Cfg->TransposerQuality), 0, 3);
    FmtCbxTransposerQuality->setCurrentIndex(quality);
    FmtCbxTransposerQuality->setProperty("Tag", quality);
    Bound = bound;
    SpeedVisibility();
}

// ---- the conversions

void TWavEditor::BtnFmtSpeedStartClick()
{
    if (!BtnFmtSpeedStart->Down())
        return; // released during a run: the run stops
    // The inputs are locked for the run, but the start button lies outside pgcSpeed and can still
    // be released to stop it. The conversions return only when finished, so the page can be
    // enabled again right after them.
    pgcSpeed->setEnabled(false);
    if (BtnFmtVinyl->Down())
        ConvertVinylSpeed();
    else if (BtnFmtSpeed->Down())
        ConvertSpeed();
    else
        ShiftPitch();
    pgcSpeed->setEnabled(true);
}

void TWavEditor::ConvertVinylSpeed()
{
    const int from = rgSrcVinyl->ItemIndex(), to = rgDesVinyl->ItemIndex();
    const int32_t source = VinylRecordSpeed(from), dest = VinylRecordSpeed(to);
    // ConfirmConversion stands last, so the user is asked only when there is something to convert.
    // On every refusal the button is released, because down means running.
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0 || source == dest || !ConfirmConversion()) {
        BtnFmtSpeedStart->SetDown(false);
        return;
    }
    const QString caption = Text(QStringLiteral("VinylConversion"));
    BeginConversion(caption);
    // The two record speeds take the place of sample rates, since only their ratio counts. Without
    // a transposer the pitch moves along with the speed.
    const TConvertJob job{source, dest, Wav->Stereo, Wav->Stereo, nullptr};
    const bool done = ConvertDocumentStore(job, ConvertTarget(Wav->NumSamples, source, dest), caption);
    if (done) {
        // The document now has the target speed. With both groups equal, another press on start
        // finds nothing to do instead of applying the ratio twice.
        rgSrcVinyl->SetItemIndex(to);
        ShowConvertedDocument();
    }
    EndConversion(BtnFmtSpeedStart, done);
}

void TWavEditor::ConvertSpeed()
{
    // The rate is read before Wav is checked, hence the 0 for a missing document; the next
    // condition then leaves.
    const int32_t source = sedFmtSpeedSource->Value(), rate = Wav ? Wav->Frequency : 0;
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0 || source <= 0 || source == rate || !ConfirmConversion()) {
        BtnFmtSpeedStart->SetDown(false);
        return;
    }
    const QString caption = Text(QStringLiteral("SpeedConversion"));
    BeginConversion(caption);
    // Declared outside the condition because the job holds a plain pointer to it, which must last
    // until ConvertDocumentStore returns. Left null, it means a speed change that takes the pitch
    // along.
    std::unique_ptr<TWavTransposerBaseStereo> transposer;
    // The cast keeps the ratio fractional: 22050 against 44100 gives 0.5, where integer division
    // would give 0.
    if (cbHoldPitch->isChecked())
        transposer = CreateTransposer(Cfg ? Cfg->TransposerMode : 1, FmtCbxTransposerQuality->currentIndex(),
                                      Wav->Stereo, rate, double(source) / rate);
    const TConvertJob job{rate, source, Wav->Stereo, Wav->Stereo, transposer.get()};
    const bool done = ConvertDocumentStore(job, ConvertTarget(Wav->NumSamples, rate, source), caption);
    if (done)
        ShowConvertedDocument();
    EndConversion(BtnFmtSpeedStart, done);
}

// Works on the store in place and keeps its length, so unlike the two conversions above it saves
// undo data itself and needs no target length.
void TWavEditor::ShiftPitch()
{
    // Both bars in cents: 2 steps up and -25 on the fine bar make 175. A sum of 0 has nothing to
    // shift.
    const int cents = FmtPitchTrackBar->Pos() * 100 + FmtFinePitchTrackBar->Pos();
    if (!Wav || !Wav->Tmp || Wav->NumSamples <= 0 || cents == 0) {
        BtnFmtSpeedStart->SetDown(false);
        return;
    }
    SetSelection(-1, -1);
    // The whole document is saved before the first sample is overwritten. If that fails, the run
    // ends with the document unchanged; with Undo at 0 it goes ahead without a saved copy.
    if (Cfg && Cfg->Undo > 0 && !SaveUndo(0, Wav->NumSamples - 1)) {
        BtnFmtSpeedStart->SetDown(false);
        return;
    }
    FJobStarted = kls::clock().now();
    UpdateControls(false);
    if (OnProcessStart)
        OnProcessStart(this);
    const QString caption = Text(QStringLiteral("PitchConversion")) + QStringLiteral(" ...");
    auto transposer = CreateTransposer(Cfg ? Cfg->TransposerMode : 1, FmtCbxTransposerQuality->currentIndex(),
                                       Wav->Stereo, Wav->Frequency, PitchRatio(0, cents));
    QElapsedTimer shown;
    shown.start();
    ShiftPitchInPlace(*Wav->Tmp, Wav->NumSamples, Wav->Stereo, *transposer, [&](int Percent, bool &Cancel) {
        // Within 20 ms of the last update only the button is checked, so frequent calls cost
        // little and a stop is still noticed. At 5 ms and 12 percent nothing is drawn; a call with
        // 0 percent always goes through, so the progress shows from the start.
        if (shown.elapsed() < 20 && Percent > 0) {
            Cancel = !BtnFmtSpeedStart->Down();
            return;
        }
        shown.restart();
        Cancel = !ToolProgress(caption, Percent, BtnFmtSpeedStart);
    });
    // Set after a stopped run too, since the blocks done until then have already been changed in
    // the store.
    Wav->Modified = true;
    ViewRedraw();
    EndConversion(BtnFmtSpeedStart, false);
}
