#pragma once
// The question before saving from an editor with a selection: the whole
// document (mrOk), only the selected region (mrYes), or nothing (mrCancel).
// Its texts are the general text file's.

#include <QDialog>

class QLabel;
class TTxtRscAdapter;
class TVclxButton;

class TAskSaveDialog : public QDialog {
public:
    // Centred on MainForm when given.
    explicit TAskSaveDialog(QWidget *MainForm = nullptr);

    QLabel *Image = nullptr;
    QLabel *HintLabel = nullptr, *NoteLabel = nullptr, *QueryLabel = nullptr;
    TVclxButton *BtnAll = nullptr, *BtnRegion = nullptr, *Button3 = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TTxtRscAdapter *Texts = nullptr;
};
