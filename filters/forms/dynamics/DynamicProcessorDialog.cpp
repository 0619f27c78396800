/*
 * Edits the level curve and times of a dynamics processor that may be running on another thread.
 * Changes go from a control's handler to FDynamics under the lock from Hold, and ShowSettings
 * carries them back to the controls. FReady separates the two directions: while it is false the
 * handlers return at once, so values written by code are not taken for user edits. The plot is a
 * plain widget whose paint and mouse events are handled in eventFilter.
 */
#include "filters/forms/dynamics/DynamicProcessorDialog.h"

#include "filters/forms/dynamics/DynamicCurvePlot.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The order matters: a key's position becomes its row in coBoxMode, and that row number is passed
// to SetCurveIndex and compared with TDynamicCurve::UserDefined. The strings are also the lookup
// keys for the captions in the text resource.
const char *const ModeKeys[TDynamicCurve::Shapes] = {"None",         "UserDefined", "VolumeBoost1", "VolumeBoost2",
                                                       "VolumeBoost3", "Compress2:3", "Compress1:2",  "Compress1:3",
                                                       "Compress1:4",  "Auto-10dB"};

} // namespace

TDynamicProcessorForm::TDynamicProcessorForm(QWidget *Owner)
    : TProcessorForm(Owner, QStringLiteral("DynamicCompressor"))
{
    setObjectName(QStringLiteral("DynamicProcessorForm"));
    setWindowTitle(QStringLiteral("#DynamicProcessor"));
    CfgPanel = new QWidget(this);
    CfgPanel->setObjectName(QStringLiteral("CfgPanel"));
    CfgPanel->setGeometry(0, 0, 330, 246);

    PaintBox = new QWidget(CfgPanel);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setGeometry(6, 6, 125, 125);
    PaintBox->installEventFilter(this);
    coBoxMode = new QComboBox(CfgPanel);
    coBoxMode->setObjectName(QStringLiteral("coBoxMode"));
    coBoxMode->setGeometry(140, 6, 180, 24);
    const struct {
        const char *Label, *Name;
        int Min, Max, Step;
        TVclxSpinEdit **Field;
    } spins[] = {
        {"#Attack", "sedAttackTime", TDynamicSettings::MinAttack, TDynamicSettings::MaxAttack, 1, &sedAttackTime},
        {"#Hold", "sedHoldTime", TDynamicSettings::MinHold, TDynamicSettings::MaxHold, 1, &sedHoldTime},
        {"#Decay", "sedDecayTime", TDynamicSettings::MinDecay, TDynamicSettings::MaxDecay, 10, &sedDecayTime},
    };
    int top = 40;
    for (const auto &s : spins) {
        // Adding 3 skips the "sed" prefix, so the label of sedAttackTime is named AttackTime. A
        // new row's name needs a prefix of the same length.
        TFilterForm::NewLabel(CfgPanel, s.Name + 3, QString::fromLatin1(s.Label), {140, top + 2, 110, 20});
        *s.Field = TFilterForm::NewSpinEdit(CfgPanel, s.Name, s.Min, s.Max, s.Min, {254, top, 66, 24});
        (*s.Field)->SetIncrement(s.Step);
        (*s.Field)->SetMaxLength(4); // the decay reaches 1000 ms
        top += 30;
    }
    CreateProfileAndButtons(CfgPanel, 146, 212);
    resize(CfgPanel->size());

    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsdynamicprocessor.txr"));
    FOutCaption = texts->GetText(QStringLiteral("out")).left(15);
    FInCaption = texts->GetText(QStringLiteral("inp")).left(15);
    for (const char *key : ModeKeys)
        coBoxMode->addItem(texts->GetText(QLatin1String(key)));
    delete texts;

    // These handlers are connected before FormCreate, while FReady is still false, so nothing
    // reaches the processor until LoadSettings has run once.
    sedAttackTime->OnChange = [this](QObject *) {
        if (!FReady)
            return;
        ClearProfile();
        const auto hold = Hold();
        FDynamics.SetAttackTime(sedAttackTime->Value());
    };
    sedHoldTime->OnChange = [this](QObject *) {
        if (!FReady)
            return;
        ClearProfile();
        const auto hold = Hold();
        FDynamics.SetHoldTime(sedHoldTime->Value());
    };
    sedDecayTime->OnChange = [this](QObject *) {
        if (!FReady)
            return;
        ClearProfile();
        const auto hold = Hold();
        FDynamics.SetDecayTime(sedDecayTime->Value());
    };
    connect(coBoxMode, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (!FReady)
            return;
        ClearProfile();
        {
            // The inner block releases the lock before ShowSettings updates the widgets, so a
            // running audio block does not wait for the interface.
            const auto hold = Hold();
            FDynamics.SetCurveIndex(Index);
        }
        ShowSettings();
    });
    FormCreate();
}

void TDynamicProcessorForm::ShowSettings()
{
    // The former value is put back instead of true, so a call made before the first load leaves
    // the handlers switched off. Without the guard, setCurrentIndex would enter the list's
    // handler, which calls ShowSettings again.
    const bool ready = FReady;
    FReady = false;
    const TDynamicSettings &s = FDynamics.Settings();
    sedAttackTime->SetValue(s.Attack);
    sedHoldTime->SetValue(s.Hold);
    sedDecayTime->SetValue(s.Decay);
    coBoxMode->setCurrentIndex(s.Index);
    PaintBox->setCursor(s.Index == TDynamicCurve::UserDefined ? Qt::PointingHandCursor : Qt::ArrowCursor);
    PaintBox->update();
    FReady = ready;
}

void TDynamicProcessorForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    {
        const auto hold = Hold();
        FDynamics.LoadSettings(Ini, Section);
    }
    ShowSettings();
    // Set only after the controls show the loaded values; from here on edits reach the processor.
    FReady = true;
}

void TDynamicProcessorForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    FDynamics.SaveSettings(Ini, Section);
}

// Draws a bar just below the plot, on the same input axis as the curve. In the 125 x 125 box a
// level of 45 gives red from x 20 to 69 and black from 70 to 119, at y 108. A level of 0 makes it
// red throughout, 90 or more black throughout.
void TDynamicProcessorForm::PaintLevelBar(QPainter &Painter) const
{
    const TDynamicCurvePlot plot(PaintBox->size());
    const int y = plot.Plot().bottom() + 4;
    const int left = plot.PointOf(90, 0).x();
    const int level = plot.PointOf(float(std::clamp(DisplayedLevel(), 0, 90)), 0).x();
    const int right = plot.PointOf(0, 0).x();
    Painter.fillRect(QRect(left, y, level - left, 3), Qt::red);
    Painter.fillRect(QRect(level, y, right - level, 3), Qt::black);
}

bool TDynamicProcessorForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched != PaintBox)
        return TProcessorForm::eventFilter(Watched, Event);
    const TDynamicCurvePlot plot(PaintBox->size());
    // The cast is unchecked, so this may be called only in the mouse cases below.
    const auto at = [Event] { return static_cast<QMouseEvent *>(Event)->position().toPoint(); };
    // The running effect's curve keeps what it looked up last: the window
    // works on a copy.
    const auto curve = [this] {
        const auto hold = Hold();
        return FDynamics.Settings().Curve;
    };
    switch (Event->type()) {
    case QEvent::Paint: {
        // Returning true ends the event here, so a box too small for the plot stays without curve
        // and level bar.
        if (PaintBox->width() < 50 || PaintBox->height() < 50)
            return true;
        QPainter painter(PaintBox);
        plot.Paint(painter, curve(), FOutCaption, FInCaption);
        PaintLevelBar(painter);
        return true;
    }
    case QEvent::MouseButtonPress:
        FDragPoint = -1;
        // Drawing on a curve of none makes it the user's.
        if (coBoxMode->currentIndex() == 0)
            coBoxMode->setCurrentIndex(TDynamicCurve::UserDefined);
        // The other preset curves cannot be dragged: FDragPoint stays -1 for them, as it does for
        // a press that misses the points, and later moves do nothing.
        if (coBoxMode->currentIndex() == TDynamicCurve::UserDefined)
            FDragPoint = plot.HitPoint(curve(), at());
        return true;
    case QEvent::MouseMove:
        if (FDragPoint >= 0) {
            ClearProfile();
            // The drag is worked out on a copy and handed over whole under the lock, so a running
            // block never meets a half-moved point.
            TDynamicCurve dragged = curve();
            plot.DragPoint(dragged, FDragPoint, at());
            {
                const auto hold = Hold();
                FDynamics.SetCurve(dragged);
            }
            PaintBox->update();
        }
        return true;
    case QEvent::MouseButtonRelease:
        FDragPoint = -1;
        return true;
    default:
        return TProcessorForm::eventFilter(Watched, Event);
    }
}
