#pragma once
// The filter chooser: the program's filters as a tree by category, with
// texts of its own. Its owners create it at the first use and keep it, so
// it opens again on the filter chosen last.

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

class TTrackProcessorSelectFilterForm : public QDialog {
public:
    // Language: the language of the owner's texts.
    TTrackProcessorSelectFilterForm(QWidget *Owner, int Language);

    // Shows the chooser modally: the chosen filter's display name, empty
    // for Cancel or no choice.
    QString Choose();
    // The display name of the chosen filter; empty while a category or
    // nothing is chosen.
    QString SelectedFilter() const { return FSelectedFilter; }

    QTreeWidget *Tree;
    QPushButton *BtnOk, *BtnCancel;

private:
    QString FSelectedFilter;
};
