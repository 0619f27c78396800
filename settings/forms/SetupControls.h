#pragma once
// Small makers and loading rules shared by the settings pages: controls are
// made named and captioned (captions "#Key" are localised with the dialog's
// texts), and while a page shows the record a check box or radio button that
// becomes checked runs its handler as a user's click would.

#include <QString>
#include <QStringList>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class TVclxButton;
class TVclxSpinEdit;

namespace setupui {

QCheckBox *NewCheck(QWidget *Parent, const char *Name, const QString &Caption);
QRadioButton *NewRadio(QWidget *Parent, const char *Name, const QString &Caption);
QComboBox *NewList(QWidget *Parent, const char *Name, const QStringList &Items);
QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Caption);
QLineEdit *NewEdit(QWidget *Parent, const char *Name);
QGroupBox *NewGroup(QWidget *Parent, const char *Name, const QString &Caption);
TVclxButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption);
TVclxSpinEdit *NewSpin(QWidget *Parent, const char *Name, int Min, int Max, int Increment = 1);

// Sets a check box; its handler (on toggled) runs when the state changes.
void ShowChecked(QAbstractButton *Box, bool Checked);
// Checks a radio button; its handler (on toggled) runs also when it was
// checked already.
void Choose(QRadioButton *Button);
// Shows Value clamped to the spin edit's range.
void ShowClamped(TVclxSpinEdit *Edit, int Value);
// Shows Index when it is an item of the list, else Fallback; no handler runs.
void ShowItem(QComboBox *Box, int Index, int Fallback = 0);

} // namespace setupui
