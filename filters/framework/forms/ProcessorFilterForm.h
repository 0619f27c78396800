#pragma once
// The offline filter of an effect whose settings live in its own window
// (reverb, echo, dynamics processor): it keeps no settings but the name of
// the profile to run with, which its section names ("<Section>.<name>";
// the section alone means the current settings). Configure edits the
// settings in the effect's window, shown modally; Process runs an invisible
// instance of that window, loaded with the profile, over the selection.

#include "filters/framework/forms/KlsFilterForm.h"

#include <memory>

class TProcessorForm;

// The profile that a filter's settings section names: the text after
// "<Base>." (any case), or none for any other section.
QString ProfileOfSection(const QString &Base, const QString &Section);

class TProcessorFilterForm : public TFilterForm {
    Q_OBJECT
public:
    QString ProcessingText;

    QString GetSectionName() const override { return FSection; }
    // Remembers the profile that Section names.
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    // The effect's window saves the settings themselves.
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    // True when the window was left with OK; its profile becomes the one to
    // run with.
    bool Configure() override;
    bool Process() override;
    QString Profile() const { return FProfile; }

protected:
    // Section: the effect's settings section; TextFile: the filter's texts
    // (with "Processing"); Align: output written back by the effect's
    // latency (else where each block was read); BothChannels: a stereo
    // document must have both channels selected.
    TProcessorFilterForm(QWidget *Owner, const QString &Section, const QString &TextFile, bool Align,
                         bool BothChannels);
    // The effect's window, or its invisible instance for a run.
    virtual std::unique_ptr<TProcessorForm> NewWindow(bool Invisible) = 0;
    // A derived form's constructor calls it last.
    void FormCreate() override;

private:
    QString FSection, FTextFile, FProfile;
    bool FAlign, FBothChannels;
};
