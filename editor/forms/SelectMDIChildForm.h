#pragma once
// Lists the main window's open child windows by caption and returns the
// one picked (OK, or a double-click on its line).

#include <QDialog>

class QListWidget;
class TTxtRscAdapter;
class TVclxButton;

class TSelectMDIChildForm : public QDialog {
public:
    // Centred on MainForm when given.
    explicit TSelectMDIChildForm(QWidget *MainForm = nullptr);

    // One line per child window of MainForm's document area, in its order
    // (the front one first); OK disabled until a line is picked.
    void FillList(QWidget *MainForm);
    // The window of the selected line; none without a selection.
    QWidget *GetSelectedForm() const;

    QListWidget *ListBox = nullptr;
    TVclxButton *BtnOk = nullptr, *BtnCancel = nullptr;

    void ListBoxClick();
    void ListBoxDblClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TTxtRscAdapter *Texts = nullptr;
};
