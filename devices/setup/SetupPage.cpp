/*
 * Gives a setup page access to its dialog's configuration and ties check boxes to bool fields in
 * it: AddFlag records each pair and writes toggles back, LoadFlags shows the stored values.
 */
#include "devices/setup/SetupPage.h"

#include "devices/setup/KlsSetup.h"
#include "devices/setup/SetupControls.h"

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
    // An inverted box stores the opposite: ticked writes false, cleared writes true.
    connect(box, &QCheckBox::toggled, this, [this, Field, Inverted](bool On) { Cfg().*Field = On != Inverted; });
    return box;
}

void TSetupPage::LoadFlags()
{
    for (const TFlag &flag : FFlags)
        setupui::ShowChecked(flag.Box, Cfg().*flag.Field != flag.Inverted);
}
