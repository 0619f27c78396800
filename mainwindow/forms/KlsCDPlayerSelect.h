#pragma once
// The drive choice of the CD player: one item per CD drive, and a button
// that hands the disc to the system's own CD player instead.

#include <QDialog>

class QListWidget;
class TVclxButton;

class TCDPlayerSelectForm : public QDialog {
public:
    static constexpr int SystemPlayerChoice = 100;

    explicit TCDPlayerSelectForm(QWidget *AOwner = nullptr);

    // The chosen item's index, or SystemPlayerChoice; -1 before a choice.
    int Choice() const { return FChoice; }

    QListWidget *DriveListView;
    TVclxButton *BtnOk;
    TVclxButton *BtnCancel;
    TVclxButton *BtnMediaPlayer;

private:
    int FChoice = -1;
};
