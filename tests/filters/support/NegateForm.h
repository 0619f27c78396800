/*
 * Wraps the negating engine in a complete filter dialog, so that a run started from the form has a
 * predictable result. The constructor makes the controls and then calls FormCreate, which adds the
 * presets and loads the user settings. Level travels through the ini and the presets but has no
 * effect on the engine.
 */
#pragma once
// A filter form over the negating test engine, with a preset and the four
// profile controls, for the tests of what every filter form shares.

#include "FilterTestSupport.h"

#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/IniFile.h"

#include <QComboBox>

class TNegateForm : public TFilterForm {
public:
    explicit TNegateForm(QWidget *Owner = nullptr)
        : TFilterForm(Owner)
    {
        setWindowTitle(QStringLiteral("Negate"));
        sedLevel = new TVclxSpinEdit(InfoPanel);
        sedLevel->setObjectName(QStringLiteral("sedLevel"));
        sedLevel->SetMinValue(0);
        sedLevel->SetMaxValue(20);
        sedLevel->SetValue(3);
        // Set after the starting value, so that SetValue(3) cannot trigger ClearUserProfile.
        sedLevel->OnChange = [this](QObject *) { ClearUserProfile(); };
        coBoxUserCfg = new QComboBox(InfoPanel);
        coBoxUserCfg->setObjectName(QStringLiteral("coBoxUserCfg"));
        coBoxUserCfg->setEditable(true);
        for (const char *name : {"BtnCfgDefault", "BtnUserCfgSave", "BtnUserCfgDelete"}) {
            auto *b = new TVclxButton(InfoPanel);
            b->setObjectName(QLatin1String(name));
        }
        // Must come last, since LoadSettings uses sedLevel without a null check. Called from a
        // constructor, it runs this class's FormCreate even for a derived form.
        FormCreate();
    }

    QString GetSectionName() const override { return QStringLiteral("NegateFilter"); }
    void LoadSettings(TCustomIniFile &Ini, const QString &Section) override
    {
        sedLevel->SetValue(Ini.ReadInteger(Section, QStringLiteral("Level"), 3));
    }
    void SaveSettings(TCustomIniFile &Ini, const QString &Section) override
    {
        Ini.WriteInteger(Section, QStringLiteral("Level"), sedLevel->Value());
    }
    bool Process() override
    {
        // Cleared before the run; clearing it afterwards would wipe out anything the run sets.
        Modified = false;
        return ProcessWithEngine(Engine, QStringLiteral("Negating"));
    }
    TVclxButton *Button(const char *Name) const { return findChild<TVclxButton *>(QLatin1String(Name)); }

    TVclxSpinEdit *sedLevel = nullptr;
    QComboBox *coBoxUserCfg = nullptr;
    // Shared by all runs of the form, so its Starts, Blocks and Seen add up.
    filtertest::TNegateEngine Engine;

protected:
    void FormCreate() override
    {
        TFilterForm::FormCreate();
        const int vinyl = AddPreset(QStringLiteral("Vinyl"));
        // Vinyl differs from the default Level of 3; Tape gets no value of its own here.
        SetPresetValue(vinyl, QStringLiteral("Level"), QStringLiteral("7"));
        AddPreset(QStringLiteral("Tape"));
        LoadUserCfg();
    }
};
