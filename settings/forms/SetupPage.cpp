/*
 * Binds check boxes and spin edits to fields of the dialog's working record through pointers to
 * members. AddFlag and AddNumber remember each control with its field and install the handler that
 * writes changes back; LoadFlags goes the other way and fills the controls from the record. A page
 * that uses them has to call LoadFlags from its LoadControls, or its controls would not show the
 * record.
 */
#include "settings/forms/SetupPage.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>

TSetupPage::TSetupPage(TDlgSetup &Dialog) : QWidget(nullptr), FDialog(Dialog) {}

TCfg &TSetupPage::Cfg() const
{
    return FDialog.Cfg;
}

QString TSetupPage::Text(const QString &Key) const
{
    return FDialog.Text(Key);
}

bool TSetupPage::ControlsReady() const
{
    return FDialog.ControlsReady();
}

void TSetupPage::ShowPage()
{
    FDialog.ShowPageOf(this);
}

QCheckBox *TSetupPage::AddFlag(QWidget *Parent, const char *Name, const QString &Caption, bool TCfg::*Field,
                               bool Inverted)
{
    QCheckBox *box = setupui::NewCheck(Parent, Name, Caption);
    FFlags.push_back({box, Field, Inverted});
    // With Inverted set, a tick stores false (true != true), and LoadFlags applies the same test
    // to get the tick back.
    connect(box, &QCheckBox::toggled, this, [this, Field, Inverted](bool On) { Cfg().*Field = On != Inverted; });
    return box;
}

TVclxSpinEdit *TSetupPage::AddNumber(QWidget *Parent, const char *Name, int Min, int Max, int32_t TCfg::*Field,
                                     int Increment)
{
    TVclxSpinEdit *edit = setupui::NewSpin(Parent, Name, Min, Max, Increment);
    FNumbers.push_back({edit, Field});
    edit->OnChange = [this, edit, Field](QObject *) {
        // Half-typed or out-of-range text leaves the field at its last valid number.
        if (edit->IsValidText())
            Cfg().*Field = edit->Value();
    };
    return edit;
}

void TSetupPage::LoadFlags()
{
    for (const TFlag &flag : FFlags)
        setupui::ShowChecked(flag.Box, Cfg().*flag.Field != flag.Inverted);
    for (const TNumber &number : FNumbers)
        setupui::ShowClamped(number.Edit, Cfg().*number.Field);
}
