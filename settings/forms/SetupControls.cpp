/*
 * Creates the named controls of the settings pages and puts stored values into them. The makers
 * pass each new control through Named and hand it back with its parent set, so Qt deletes it with
 * that parent. The loading helpers differ in whether handlers run, which the pages rely on when
 * they show the record.
 */
#include "settings/forms/SetupControls.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace setupui {

namespace {

// Returns the control with its own type, so a maker can create, name and return it in one
// expression.
template <class T>
T *Named(T *Control, const char *Name)
{
    Control->setObjectName(QLatin1String(Name));
    return Control;
}

} // namespace

QCheckBox *NewCheck(QWidget *Parent, const char *Name, const QString &Caption)
{
    return Named(new QCheckBox(Caption, Parent), Name);
}

QRadioButton *NewRadio(QWidget *Parent, const char *Name, const QString &Caption)
{
    return Named(new QRadioButton(Caption, Parent), Name);
}

QComboBox *NewList(QWidget *Parent, const char *Name, const QStringList &Items)
{
    auto *box = Named(new QComboBox(Parent), Name);
    box->addItems(Items);
    // Opens at least 8 rows high and grows with the list, so ten items show without scrolling.
    box->setMaxVisibleItems(std::max(8, int(Items.size())));
    return box;
}

QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Caption)
{
    return Named(new QLabel(Caption, Parent), Name);
}

QLineEdit *NewEdit(QWidget *Parent, const char *Name)
{
    return Named(new QLineEdit(Parent), Name);
}

QGroupBox *NewGroup(QWidget *Parent, const char *Name, const QString &Caption)
{
    return Named(new QGroupBox(Caption, Parent), Name);
}

TVclxButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *button = Named(new TVclxButton(Parent), Name);
    button->SetCaption(Caption);
    button->setMinimumHeight(24);
    return button;
}

TVclxSpinEdit *NewSpin(QWidget *Parent, const char *Name, int Min, int Max, int Increment)
{
    auto *edit = Named(new TVclxSpinEdit(Parent), Name);
    edit->SetMinValue(Min);
    edit->SetMaxValue(Max);
    edit->SetIncrement(Increment);
    edit->setFixedWidth(80);
    return edit;
}

void ShowChecked(QAbstractButton *Box, bool Checked)
{
    Box->setChecked(Checked);
}

void Choose(QRadioButton *Button)
{
    // setChecked on a checked button emits nothing, so the signal is sent by hand; otherwise a
    // page's dependent controls would not be updated on a repeated load.
    if (Button->isChecked())
        emit Button->toggled(true);
    else
        Button->setChecked(true);
}

void ShowClamped(TVclxSpinEdit *Edit, int Value)
{
    // std::clamp needs a minimum no greater than the maximum, so the edit's range must be set
    // sensibly first.
    Edit->SetValue(std::clamp(Value, Edit->MinValue(), Edit->MaxValue()));
}

void ShowItem(QComboBox *Box, int Index, int Fallback)
{
    // In a list of four items, 4 and -1 both lead to Fallback, which is itself passed on
    // unchecked.
    Box->setCurrentIndex(Index >= 0 && Index < Box->count() ? Index : Fallback);
}

} // namespace setupui
