#pragma once
// The offline filter of an effect whose settings window is a window of its
// own (reverb, echo, dynamics processor): it remembers the profile to run
// with, which its section names ("<Section>.<name>"; the section alone means
// the current settings). Configure edits the settings in the effect's
// window, shown modally; Process runs the effect's job with that profile's
// settings as they stand at the start of the run.

#include "filters/forms/framework/KlsFilterForm.h"

#include <memory>

class TFilterDescriptor;
class TProcessorForm;

// The profile that a filter's settings section names: the text after
// "<Base>." (any case), or none for any other section.
QString ProfileOfSection(const QString &Base, const QString &Section);

class TProcessorFilterForm : public TFilterForm {
    Q_OBJECT
public:
    QString ProcessingText;

    // Remembers the profile that Section names, and loads its settings.
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override;
    // The effect's window saves the settings themselves.
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override;
    // True when the window was left with OK; its profile becomes the one to
    // run with.
    bool Configure() override;
    TFilterSetup *EditedSetup() override;
    QString Profile() const { return FProfile; }

protected:
    TProcessorFilterForm(QWidget *Owner, const TFilterDescriptor &Descriptor);
    // The effect's settings window.
    virtual std::unique_ptr<TProcessorForm> NewWindow() = 0;
    // A derived form's constructor calls it last.
    void FormCreate() override;

private:
    QString FProfile;
};
