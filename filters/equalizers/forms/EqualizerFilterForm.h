#pragma once
// What the two equalizers' offline filters share: the filter keeps no
// settings of its own but the name of the preset to run with; Configure
// edits the settings in the equalizer's window, shown modally, and Process
// runs a never-shown window of the equalizer over the selection, each output
// frame written back by the window's latency.
//
// TWindow offers the window's operations (SetStereo, SetFrequency,
// SetChannelRange, ResetState, SampleDelay, ProcessStereo, Start,
// SetStartPreset, GetPresetName, LoadUserCfg, PresetNames) and names its
// ini section (Section) and text file (TextFile); TInvisible is its
// never-shown kind.

#include "filters/framework/FilterEngine.h"
#include "filters/framework/FilterProfileStore.h"
#include "filters/framework/forms/KlsFilterForm.h"
#include "foundation/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"

// Runs an equalizer window's processing as a filter engine.
template <class TWindow>
class TEqualizerWindowEngine final : public TFilterEngine {
public:
    explicit TEqualizerWindowEngine(TWindow &Window) : FWindow(Window) {}

    void Start(const TFilterFormat &Format) override
    {
        FWindow.SetStereo(Format.Stereo);
        FWindow.SetChannelRange(Format.Processes(0) ? 0 : 1, Format.Processes(1) ? 1 : 0);
        FWindow.SetFrequency(Format.Frequency);
        FWindow.ResetState();
    }
    void ProcessBlock(TStereoFrame *Frames, int Count) override { FWindow.ProcessStereo(Frames, Count); }
    int SampleDelay() const override { return FWindow.SampleDelay(); }

private:
    TWindow &FWindow;
};

template <class TWindow, class TInvisible>
class TEqualizerFilterOf : public TFilterForm {
public:
    explicit TEqualizerFilterOf(QWidget *Owner) : TFilterForm(Owner) {}

    QString ProcessingText;

    QString GetSectionName() const override { return QString::fromLatin1(TWindow::Section); }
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
    bool Process() override
    {
        TInvisible window(this);
        // The rate first: the slider table of a preset follows it.
        window.SetFrequency(Frequency);
        window.SetStereo(Stereo);
        window.SetStartPreset(FPreset);
        window.Start(false);
        TEqualizerWindowEngine<TWindow> engine(window);
        return ProcessWithEngine(engine, ProcessingText);
    }
    QString Preset() const { return FPreset; }

protected:
    void FormCreate() override
    {
        TFilterForm::FormCreate();
        TTxtRscAdapter *texts = NewTexts(QString::fromLatin1(TWindow::TextFile));
        ProcessingText = texts->GetText(QStringLiteral("Processing"));
        delete texts;
    }

private:
    QString FPreset;
};
