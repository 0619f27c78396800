/*
 * Carries one profile name between the settings, the effect's window and the run. Loading cuts it
 * out of the section name, Configure hands it to a new modal window and takes back the one shown
 * there, and EditedSetup loads that profile anew just before it gives the setup out.
 */
#include "filters/forms/framework/ProcessorFilterForm.h"

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/forms/framework/ProcessorForm.h"

TProcessorFilterForm::TProcessorFilterForm(QWidget *Owner, const TFilterDescriptor &Descriptor)
    : TFilterForm(Owner)
{
    SetDescriptor(Descriptor);
}

void TProcessorFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    ProcessingText = StageText(0);
}

QString ProfileOfSection(const QString &Base, const QString &Section)
{
    const QString prefix = Base + QLatin1Char('.');
    // With Base "Echo", the section "echo.Hall" gives "Hall"; "Echo" and "Echo2.Hall" give a null
    // string, because the dot is part of the prefix.
    return Section.startsWith(prefix, Qt::CaseInsensitive) ? Section.mid(prefix.size()) : QString();
}

void TProcessorFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    FProfile = ProfileOfSection(GetSectionName(), Section);
    TFilterForm::LoadSettings(Ini, Section);
}

void TProcessorFilterForm::SaveSettings(TCustomIniFile &Ini, const QString &Section)
{
    Q_UNUSED(Ini);
    Q_UNUSED(Section);
}

bool TProcessorFilterForm::Configure()
{
    setEnabled(false);
    bool ok;
    {
        std::unique_ptr<TProcessorForm> window = NewWindow();
        window->SetStereo(Stereo);
        window->SetFrequency(Frequency);
        window->SetProfileToShow(FProfile);
        // The filter frees the window itself.
        window->CloseAction = caHide;
        ok = window->exec() == mrOk;
        // After Cancel the profile remembered before stays the one to run with.
        if (ok) {
            FProfile = window->GetProfileName();
            SetUserProfile(FProfile);
        }
    }
    FilterProgress(QString(), -1);
    setEnabled(true);
    return ok;
}

TFilterSetup *TProcessorFilterForm::EditedSetup()
{
    // The settings as the effect's window keeps them now.
    Setup()->LoadProfile(FProfile);
    return Setup();
}
