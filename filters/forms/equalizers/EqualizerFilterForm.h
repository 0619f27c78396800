#pragma once
// What the two equalizers' offline filters share: the filter keeps no
// settings of its own but the name of the preset to run with; Configure
// edits the settings in the equalizer's window, shown modally, and Process
// runs the equalizer's job with that preset's settings as they stand at the
// start of the run, each output frame written back by the latency.
//
// TWindow offers the window's operations (SetStereo, SetFrequency,
// SetStartPreset, GetPresetName, FillProfiles) and names its ini section
// (Section).

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/forms/framework/KlsFilterForm.h"

template <class TWindow>
class TEqualizerFilterOf : public TFilterForm {
public:
    TEqualizerFilterOf(QWidget *Owner, const TFilterDescriptor &Descriptor) : TFilterForm(Owner)
    {
        SetDescriptor(Descriptor);
    }

    QString ProcessingText;

    // The preset is the section's name after the equalizer's section and one
    // more character; any other section means the current settings.
    void LoadSettings(TCustomIniFile &Ini, const QString &S) override
    {
        Q_UNUSED(Ini);
        const QString section = GetSectionName();
        FPreset = S.startsWith(section, Qt::CaseInsensitive) ? S.mid(section.size() + 1) : QString();
    }
    // The window saves the settings themselves.
    void SaveSettings(TCustomIniFile &Ini, const QString &S) override
    {
        Q_UNUSED(Ini);
        Q_UNUSED(S);
    }
    bool Configure() override
    {
        setEnabled(false);
        {
            TWindow window(this);
            window.SetStereo(Stereo);
            window.SetFrequency(Frequency);
            window.SetStartPreset(UserProfile);
            if (window.exec() == QDialog::Accepted) {
                FPreset = window.GetPresetName();
                SetUserProfile(FPreset);
            }
        }
        FilterProgress(QString(), -1);
        setEnabled(true);
        return true;
    }
    // The profile manager's names with the built-in presets in front.
    void FillProfiles(QStringList &Strings, bool WithPresets) override
    {
        TFilterForm::FillProfiles(Strings, false);
        if (WithPresets)
            TWindow::FillProfiles(Strings, false, true);
    }
    TFilterSetup *EditedSetup() override
    {
        // The preset as the equalizer's window keeps it now.
        Setup()->LoadProfile(FPreset);
        return Setup();
    }
    QString Preset() const { return FPreset; }

protected:
    void FormCreate() override
    {
        TFilterForm::FormCreate();
        ProcessingText = StageText(0);
    }

private:
    QString FPreset;
};
