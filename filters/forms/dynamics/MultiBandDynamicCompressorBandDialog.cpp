/*
 * Shows and edits one band of the multiband compressor. A changed control passes the FReady gate,
 * has ForBoth write its value to the band in every row under the compressor's lock, and then
 * reports through Fire; the crossover is only reported. In the other direction RefreshFromBand
 * fills the controls from row 0 with the gate shut, so nothing echoes back. The curve is drawn and
 * dragged through an event filter on PaintBox. Compressor and BandIndex must be set before
 * RefreshFromBand, whose first call opens the gate.
 */
#include "filters/forms/dynamics/MultiBandDynamicCompressorBandDialog.h"

#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxVTrackBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Text keys of the curve shapes in the order of the shape index. The box's row number goes to
// SetPresetIndex as it stands, so reordering the keys would make the names select other curves.
const char *const ModeKeys[TDynamicCurve::Shapes] = {"None",         "UserDefined", "VolumeBoost1", "VolumeBoost2",
                                                       "VolumeBoost3", "Compress2:3", "Compress1:2",  "Compress1:3",
                                                       "Compress1:4",  "Auto-10dB"};

TVclxSpinEdit *NewSpin(QWidget *Parent, const char *Name, int Min, int Max, int Step, const QRect &Geometry)
{
    auto *s = new TVclxSpinEdit(Parent);
    s->setObjectName(QString::fromLatin1(Name));
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    s->SetIncrement(Step);
    s->setGeometry(Geometry);
    return s;
}

QLabel *NewText(QWidget *Parent, const QString &Text, const QRect &Geometry)
{
    auto *l = new QLabel(Text, Parent);
    l->setGeometry(Geometry);
    return l;
}

} // namespace

TMultiBandDynamicCompressorBandForm::TMultiBandDynamicCompressorBandForm(QWidget *Parent)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("MultiBandDynamicCompressorBandForm"));
    resize(150, 330);
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("MultiBandDynamicCompressorBandDialog.txr"));
    auto text = [texts](const char *Key) { return texts->GetText(QString::fromLatin1(Key)); };
    FOutCaption = text("out");
    FInCaption = text("inp");

    GraphPanel = new QWidget(this);
    GraphPanel->setObjectName(QStringLiteral("GraphPanel"));
    GraphPanel->setGeometry(5, 5, 140, 140);
    PaintBox = new QWidget(GraphPanel);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setGeometry(0, 0, 140, 140);
    // Painting and dragging are handled in eventFilter, which spares a widget class for the curve.
    PaintBox->installEventFilter(this);
    // Moves arrive only while a button is down, which is all that dragging a point needs.
    PaintBox->setMouseTracking(false);

    coBoxMode = new QComboBox(this);
    coBoxMode->setObjectName(QStringLiteral("coBoxMode"));
    coBoxMode->setGeometry(5, 150, 140, 24);
    for (const char *key : ModeKeys)
        coBoxMode->addItem(text(key));
    // The pane widens for the longest curve name ("Automatisch -10 dB").
    const int listWidth = std::max(140, coBoxMode->sizeHint().width());
    coBoxMode->resize(listWidth, 24);
    resize(listWidth + 10, 330);

    NewText(this, text("Attack"), {5, 180, 62, 20});
    sedAttackTime = NewSpin(this, "sedAttackTime", TDynamicSettings::MinAttack, TDynamicSettings::MaxAttack, 1,
                            {67, 178, 50, 22});
    NewText(this, text("Hold"), {5, 204, 62, 20});
    sedHoldTime =
        NewSpin(this, "sedHoldTime", TDynamicSettings::MinHold, TDynamicSettings::MaxHold, 1, {67, 202, 50, 22});
    NewText(this, text("Decay"), {5, 228, 62, 20});
    sedDecayTime = NewSpin(this, "sedDecayTime", TDynamicSettings::MinDecay, TDynamicSettings::MaxDecay, 10,
                           {67, 226, 50, 22});
    VolumeTrackBar = new TVclxVTrackBar(this);
    VolumeTrackBar->setObjectName(QStringLiteral("VolumeTrackBar"));
    // Placed from the right edge after the resize above, so the bar follows a widened pane.
    VolumeTrackBar->setGeometry(width() - 28, 178, 22, 94);
    VolumeTrackBar->SetMin(-20);
    VolumeTrackBar->SetMax(0);
    VolumeTrackBar->SetShowPosHint(true);
    BandFrequencyLabel = NewText(this, text("Crossover"), {5, 254, 60, 20});
    sedBandFrequency = NewSpin(this, "sedBandFrequency", 10, 99999, 10, {5, 276, 70, 22});
    BandFrequencyUnitLabel = NewText(this, QStringLiteral("Hz"), {80, 278, 30, 20});
    cbEnabled = new QCheckBox(text("Enabled"), this);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    cbEnabled->setGeometry(5, 304, listWidth, 20);
    cbEnabled->setChecked(true);
    // The captions have been read by now; the text lambda must not be called after this.
    delete texts;

    // The gate is shut until the first RefreshFromBand and whenever code sets the box, so what the
    // box signals then changes no band.
    connect(coBoxMode, &QComboBox::currentIndexChanged, this, [this] {
        if (FReady)
            ModeChange();
    });
    sedAttackTime->OnChange = [this](QObject *) {
        if (!FReady)
            return;
        ForBoth([this](TDynamicCompressor &b) { b.SetAttackTime(sedAttackTime->Value()); });
        Fire(ParamsChanged);
    };
    sedHoldTime->OnChange = [this](QObject *) {
        if (!FReady)
            return;
        ForBoth([this](TDynamicCompressor &b) { b.SetHoldTime(sedHoldTime->Value()); });
        Fire(ParamsChanged);
    };
    sedDecayTime->OnChange = [this](QObject *) {
        if (!FReady)
            return;
        ForBoth([this](TDynamicCompressor &b) { b.SetDecayTime(sedDecayTime->Value()); });
        Fire(ParamsChanged);
    };
    VolumeTrackBar->OnChange = [this](QObject *) {
        if (!FReady)
            return;
        // Decibels to a factor: -20 gives 0.1, -6 about 0.5 and 0 gives 1.
        const float gain = float(std::pow(10.0, VolumeTrackBar->Pos() / 20.0));
        ForBoth([gain](TDynamicCompressor &b) { b.SetGain(gain); });
        VolumeTrackBar->SetHint(QString::number(VolumeTrackBar->Pos()));
        Fire(VolumeChanged);
    };
    connect(cbEnabled, &QCheckBox::toggled, this, [this](bool On) {
        if (!FReady)
            return;
        ForBoth([On](TDynamicCompressor &b) { b.SetEnabled(On); });
        Fire(EnabledChanged);
    });
    sedBandFrequency->OnChange = [this](QObject *) {
        if (FReady)
            Fire(BandFrequencyChanged);
    };
}

// Calls f on this band in every row, skipping a row that has no such band, and does nothing
// without a compressor. The lock ends with this method, so handlers that call Fire afterwards run
// the window's code without it.
template <class F> void TMultiBandDynamicCompressorBandForm::ForBoth(F f)
{
    if (!Compressor)
        return;
    // The bands run on the player's thread meanwhile.
    const auto hold = Compressor->Hold();
    for (int row = 0; row < Compressor->Rows(); ++row) {
        if (TDynamicCompressor *band = Compressor->GetBand(row, BandIndex))
            f(*band);
    }
}

// Row 0 speaks for all rows, since ForBoth writes them alike. The result is null without a
// compressor.
TDynamicCompressor *TMultiBandDynamicCompressorBandForm::Band() const
{
    return Compressor ? Compressor->GetBand(0, BandIndex) : nullptr;
}

void TMultiBandDynamicCompressorBandForm::Fire(const TNotifyEvent &Event)
{
    if (Event)
        Event(this);
}

int TMultiBandDynamicCompressorBandForm::BandFrequency() const
{
    return sedBandFrequency->Value();
}

void TMultiBandDynamicCompressorBandForm::SetBandFrequency(int Hz)
{
    // The earlier state is put back rather than true, because the window calls this before the
    // first RefreshFromBand, when the gate must stay shut.
    const bool ready = FReady;
    FReady = false;
    sedBandFrequency->SetValue(Hz);
    FReady = ready;
}

void TMultiBandDynamicCompressorBandForm::SetFrequencyVisible(bool Visible)
{
    BandFrequencyLabel->setVisible(Visible);
    sedBandFrequency->setVisible(Visible);
    BandFrequencyUnitLabel->setVisible(Visible);
}

int TMultiBandDynamicCompressorBandForm::GetPresetIndex() const
{
    return coBoxMode->currentIndex();
}

void TMultiBandDynamicCompressorBandForm::SetPresetIndex(int Index)
{
    // The gate is shut around the box alone. Otherwise setCurrentIndex would run ModeChange and
    // fire PresetChanged, and the window would answer by setting the other panes once more.
    const bool ready = FReady;
    FReady = false;
    coBoxMode->setCurrentIndex(Index);
    FReady = ready;
    ForBoth([Index](TDynamicCompressor &b) { b.SetPresetIndex(Index); });
    PaintBox->update();
}

void TMultiBandDynamicCompressorBandForm::ModeChange()
{
    const int index = coBoxMode->currentIndex();
    // The bands change before the events go out, because the window's handler for PinsChanged
    // reads the new curve back from the compressor.
    ForBoth([index](TDynamicCompressor &b) { b.SetPresetIndex(index); });
    PaintBox->setCursor(index == TDynamicCurve::UserDefined ? Qt::PointingHandCursor : Qt::ArrowCursor);
    PaintBox->update();
    // Both events are due: the curve is now a different one, and the window needs PresetChanged to
    // set the same shape in the other panes.
    Fire(PinsChanged);
    Fire(PresetChanged);
}

void TMultiBandDynamicCompressorBandForm::RefreshFromBand()
{
    // Shut here and opened at the end whatever it was before, even if there is no band to show.
    FReady = false;
    // Only this thread changes these settings: read without the lock, so that
    // what the controls fire runs without it too.
    if (const TDynamicCompressor *band = Band()) {
        coBoxMode->setCurrentIndex(band->Settings().Index);
        sedAttackTime->SetValue(band->Settings().Attack);
        sedHoldTime->SetValue(band->Settings().Hold);
        sedDecayTime->SetValue(band->Settings().Decay);
        // Factor to whole decibels: 0.5 is -6.02 and shows as -6. The floor of 1e-6 turns a gain
        // of zero into -120 instead of minus infinity, which could not be rounded to an int.
        VolumeTrackBar->SetPos(int(std::lrint(20 * std::log10(std::max(band->Gain(), 1e-6f)))));
        cbEnabled->setChecked(band->Enabled());
        PaintBox->setCursor(band->Settings().Index == TDynamicCurve::UserDefined ? Qt::PointingHandCursor
                                                                                 : Qt::ArrowCursor);
    }
    PaintBox->update();
    FReady = true;
}

bool TMultiBandDynamicCompressorBandForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched != PaintBox)
        return QWidget::eventFilter(Watched, Event);
    const TDynamicCompressor *band = Band();
    const TDynamicCurvePlot plot(PaintBox->size());
    // The running band's curve keeps what it looked up last: the pane works
    // on a copy.
    const auto bandCurve = [this, band] {
        // Called only when band is set, which implies a compressor, so the pointer is not tested.
        // The return by value copies the curve before the lock is released.
        const auto hold = Compressor->Hold();
        return band->GetCurve();
    };
    switch (Event->type()) {
    case QEvent::Paint: {
        QPainter painter(PaintBox);
        if (band)
            plot.Paint(painter, bandCurve(), FOutCaption, FInCaption);
        return true;
    }
    case QEvent::MouseButtonPress:
        // -1 means that no point is held. Only the user-drawn curve lets its points be moved; the
        // moves that follow act on an index of zero or more.
        FDragPoint = -1;
        if (band && GetPresetIndex() == TDynamicCurve::UserDefined)
            FDragPoint = plot.HitPoint(bandCurve(), static_cast<QMouseEvent *>(Event)->position().toPoint());
        return true;
    case QEvent::MouseMove:
        if (band && FDragPoint >= 0) {
            // The point moves in a copy, and the finished curve is written to the rows under the
            // lock, so the player's thread does not meet a half-changed curve.
            TDynamicCurve curve = bandCurve();
            plot.DragPoint(curve, FDragPoint, static_cast<QMouseEvent *>(Event)->position().toPoint());
            ForBoth([&curve](TDynamicCompressor &b) { b.SetCurve(curve); });
            PaintBox->update();
            Fire(PinsChanged);
        }
        return true;
    case QEvent::MouseButtonRelease:
        FDragPoint = -1;
        return true;
    default:
        return QWidget::eventFilter(Watched, Event);
    }
}
