#pragma once
// The files to be joined into one recording, in the order the user gives
// them. While the dialog is open each line is a four-digit position, a blank
// and the file name; after OK the lines are the bare names in that order.

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;

class TKlsTrkProSortFiles : public QDialog {
public:
    // Appends the names of the files to add to List.
    using TAddFilesEvent = std::function<void(QObject *Sender, QStringList &List)>;

    explicit TKlsTrkProSortFiles(QWidget *MainForm = nullptr);

    QListWidget *ListBox = nullptr;
    QPushButton *BtnUp = nullptr, *BtnDown = nullptr, *BtnAdd = nullptr, *BtnRemove = nullptr, *BtnClear = nullptr;
    QPushButton *BtnOk = nullptr, *BtnCancel = nullptr;
    TAddFilesEvent OnAddFiles;

    // The lines of the list, as they stand.
    QStringList Items() const;
    void SetItems(const QStringList &Names);

    void FormCreate();
    void FormShow();
    void BtnOkClick();
    void BtnUpClick();
    void BtnDownClick();
    void BtnAddClick();
    void BtnRemoveClick();
    void BtnClearClick();
    void ListBoxKeyUp(int Key, Qt::KeyboardModifiers Shift);

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Lines From .. end numbered again from their position.
    void Renumber(int From);
    void Exchange(int A, int B);

    QSize FMinimum;
};
