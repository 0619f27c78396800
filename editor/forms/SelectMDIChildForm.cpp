/*
 * Lets the user pick one of the main window's open documents and hands that window back to the
 * caller. The constructor leaves the list empty, so FillList has to run before the dialog is
 * shown. Each line carries a guarded pointer to its window, which GetSelectedForm reads back,
 * while selection changes switch the OK button.
 */
#include "editor/forms/SelectMDIChildForm.h"

#include "editor/forms/EditorFormHelpers.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(QPointer<QWidget>)

TSelectMDIChildForm::TSelectMDIChildForm(QWidget *MainForm)
    : QDialog(MainForm)
{
    setObjectName(QStringLiteral("SelectMDIChildForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    auto *column = new QVBoxLayout(this);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    column->addWidget(ListBox, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOk = editorform::makeModalButton(this, "BtnOk", mrOk);
    BtnOk->SetDefault(true);
    BtnOk->setEnabled(false);
    BtnCancel = editorform::makeModalButton(this, "BtnCancel", mrCancel);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    column->addLayout(buttons);
    resize(360, 300);

    connect(ListBox, &QListWidget::itemSelectionChanged, this, [this] { ListBoxClick(); });
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { ListBoxDblClick(); });

    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klsselectmdichild.txr"));
}

void TSelectMDIChildForm::FillList(QWidget *MainForm)
{
    ListBox->clear();
    BtnOk->setEnabled(false);
    // Without a main window or a document area the list stays empty and OK stays disabled.
    QMdiArea *area = MainForm ? MainForm->findChild<QMdiArea *>() : nullptr;
    if (!area)
        return;
    // StackingOrder puts the topmost window last, hence the backward loop.
    QList<QMdiSubWindow *> children = area->subWindowList(QMdiArea::StackingOrder);
    // The front window first.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        // The line stands for the document widget inside the frame, not the frame; only an empty
        // frame is listed itself.
        QWidget *form = (*it)->widget() ? (*it)->widget() : *it;
        auto *item = new QListWidgetItem(form->windowTitle(), ListBox);
        item->setData(Qt::UserRole, QVariant::fromValue(QPointer<QWidget>(form)));
    }
}

// Also null when the picked window was destroyed after FillList, so check the result even after
// OK.
QWidget *TSelectMDIChildForm::GetSelectedForm() const
{
    const QList<QListWidgetItem *> selected = ListBox->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return selected.first()->data(Qt::UserRole).value<QPointer<QWidget>>().data();
}

void TSelectMDIChildForm::ListBoxClick()
{
    BtnOk->setEnabled(!ListBox->selectedItems().isEmpty());
}

void TSelectMDIChildForm::ListBoxDblClick()
{
    if (!ListBox->selectedItems().isEmpty())
        done(mrOk);
}

void TSelectMDIChildForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and must
    // not move the dialog again.
    if (Event->spontaneous())
        return;
    // A main window centred at (800, 500) puts a 360 x 300 dialog at (621, 351).
    if (QWidget *main = parentWidget())
        move(main->mapToGlobal(main->rect().center()) - rect().center());
}
