/*
 * Carries one profile name, FProfile, from the settings section or the effect's window into an
 * offline run. LoadSettings and an accepted Configure set it, and Process loads it into a fresh
 * window whose processor does the work. Both Configure and Process create their own window through
 * NewWindow and first give it the document's Stereo and Frequency.
 */
#include "filters/framework/forms/ProcessorFilterForm.h"

#include "filters/framework/RealTimeProcessor.h"
#include "filters/framework/forms/ProcessorForm.h"
#include "foundation/ui/TxtRscAdapter.h"

TProcessorFilterForm::TProcessorFilterForm(QWidget *Owner, const QString &Section, const QString &TextFile,
                                           bool Align, bool BothChannels)
    : TFilterForm(Owner)
    , FSection(Section)
    , FTextFile(TextFile)
    , FAlign(Align)
    , FBothChannels(BothChannels)
{
}

void TProcessorFilterForm::FormCreate()
{
    TFilterForm::FormCreate();
    TTxtRscAdapter *texts = NewTexts(FTextFile);
    ProcessingText = texts->GetText(QStringLiteral("Processing"));
    delete texts;
}

// The dot is part of the prefix, so base "Echo" turns "echo.Hall" into "Hall" but answers
// "Echoes.Hall" and plain "Echo" with a null string.
QString ProfileOfSection(const QString &Base, const QString &Section)
{
    const QString prefix = Base + QLatin1Char('.');
    return Section.startsWith(prefix, Qt::CaseInsensitive) ? Section.mid(prefix.size()) : QString();
}

void TProcessorFilterForm::LoadSettings(TCustomIniFile &Ini, const QString &Section)
{
    Q_UNUSED(Ini);
    FProfile = ProfileOfSection(FSection, Section);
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
        // The inner block destroys the window before the form is enabled again.
        std::unique_ptr<TProcessorForm> window = NewWindow(false);
        window->SetStereo(Stereo);
        window->SetFrequency(Frequency);
        window->SetProfileToShow(FProfile);
        // The filter frees the window itself.
        window->CloseAction = caHide;
        ok = window->exec() == mrOk;
        if (ok) {
            FProfile = window->GetProfileName();
            SetUserProfile(FProfile);
        }
    }
    FilterProgress(QString(), -1);
    setEnabled(true);
    return ok;
}

bool TProcessorFilterForm::Process()
{
    Modified = false;
    // Checked before NewWindow, so a refused run builds no window and leaves Modified false.
    if (FBothChannels && Stereo && !(ChannelSelected[0] && ChannelSelected[1])) {
        ShowChannelSelectionError();
        return false;
    }
    std::unique_ptr<TProcessorForm> window = NewWindow(true);
    window->SetStereo(Stereo);
    window->SetFrequency(Frequency);
    window->ResetState();
    if (!FProfile.isEmpty())
        window->LoadUserCfg(FProfile);
    // Declared after the window, the engine is destroyed before the window whose processor it was
    // given.
    TRealTimeFilterEngine engine(window->Processor(), FAlign);
    return ProcessWithEngine(engine, ProcessingText);
}
