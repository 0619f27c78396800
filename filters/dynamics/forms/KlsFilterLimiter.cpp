/*
 * Offers two spin edits for a limiter and keeps their values, the engine and the ini file in step.
 * Limit and saturation share one budget: together they may not exceed 100, so the saturation sets
 * the highest limit allowed. Recompute is the one way from the edits to FLimiter, and the
 * handlers, the loading and Process all go through it.
 */
#include "filters/dynamics/forms/KlsFilterLimiter.h"

#include "filters/framework/RealTimeProcessor.h"
#include "foundation/controls/VclxButton.h"
#include "foundation/controls/VclxSpinEdit.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace {

const QString KeyLimit = QStringLiteral("Limit");
const QString KeySaturation = QStringLiteral("Saturation");
constexpr int DefaultLimit = 70;
constexpr int DefaultSaturation = 5;

} // namespace

TLimiterFilterForm::TLimiterFilterForm(QWidget *Owner)
    : TEffectFilterForm(Owner)
{
    setObjectName(QStringLiteral("LimiterFilter"));
    setWindowTitle(QStringLiteral("#LimiterFilterCaption"));

    CreateCfgPanel(330, 180, 80, 144);
    lblLimit = NewLabel(CfgPanel, "lblLimit", QStringLiteral("#Limit"), {12, 16, 180, 21});
    // The highest limit starts at 95, which leaves room for the default saturation of 5.
    sedLimit = NewSpinEdit(CfgPanel, "sedLimit", TLimiter::MinLimit, 100 - DefaultSaturation, DefaultLimit,
                           {200, 14, 60, 24});
    lblSaturation = NewLabel(CfgPanel, "lblSaturation", QStringLiteral("#Saturation"), {12, 46, 180, 21});
    // At 0 the curve has no shape: 1 % is the least.
    sedSaturation = NewSpinEdit(CfgPanel, "sedSaturation", TLimiter::MinSaturation, TLimiter::MaxSaturation,
                                DefaultSaturation, {200, 44, 60, 24});

    sedLimit->OnChange = [this](QObject *) {
        ClearUserProfile();
        Recompute();
    };
    sedSaturation->OnChange = [this](QObject *) {
        ClearUserProfile();
        // The ceiling moves first and the limit then follows it: a saturation raised from 5 to 10
        // allows 90, so a limit of 95 drops to 90.
        sedLimit->SetMaxValue(100 - sedSaturation->Value());
        if (sedLimit->Value() > sedLimit->MaxValue())
            sedLimit->SetValue(sedLimit->MaxValue());
        Recompute();
    };
    FormCreate();
}

void TLimiterFilterForm::FormCreate()
{
    TEffectFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(QStringLiteral("klsfilterlimiter.txr"));
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
    LoadUserCfg();
    // Covers the case that loading changed nothing and no handler ran; the engine still gets the
    // values of the edits.
    Recompute();
}

void TLimiterFilterForm::Recompute()
{
    FLimiter.SetLimits(sedLimit->Value(), sedSaturation->Value());
}

QString TLimiterFilterForm::GetSectionName() const
{
    return QStringLiteral("LimiterFilter");
}

void TLimiterFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    const int saturation = std::clamp(Ini.ReadInteger(Section, KeySaturation, DefaultSaturation),
                                      int(TLimiter::MinSaturation), int(TLimiter::MaxSaturation));
    // Saturation goes first because it decides the ceiling for the limit. With a stored saturation
    // of 10 and a limit of 95, the limit ends at 90.
    sedSaturation->SetValue(saturation);
    sedLimit->SetMaxValue(100 - saturation);
    sedLimit->SetValue(std::clamp(Ini.ReadInteger(Section, KeyLimit, DefaultLimit), int(TLimiter::MinLimit),
                                  100 - saturation));
    Recompute();
}

void TLimiterFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    Ini.WriteInteger(Section, KeyLimit, sedLimit->Value());
    Ini.WriteInteger(Section, KeySaturation, sedSaturation->Value());
}

bool TLimiterFilterForm::Process()
{
    Modified = false;
    // The run starts from what the edits show now.
    Recompute();
    TRealTimeFilterEngine engine(FLimiter);
    return ProcessWithEngine(engine, ProcessingText);
}
