#pragma once
// The editor page: undo levels, redo, extra hints, and the colour scheme of
// the waveform views (written by the dialog itself on OK).

#include "settings/forms/SetupPage.h"

class QRadioButton;
class TVclxButton;

class TSetupEditorPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupEditorPage(TDlgSetup &Dialog);

    QCheckBox *cbUndo;
    QWidget *NumUndoPanel;
    QRadioButton *rbUndo1, *rbUndo2, *rbUndo5, *rbUndo10, *rbUndo20, *rbUndo50;
    QCheckBox *cbRedo, *cbExtraEditorHints;
    TVclxButton *BtnEditorColors;

    void LoadControls() override;
    void StoreOnOk() override;
    void cbUndoClick();
    void BtnEditorColorsClick();

private:
    // The level buttons, fewest levels first, with their level.
    struct TLevel {
        QRadioButton *Button;
        int Levels;
    };
    TLevel FLevels[6];
};
