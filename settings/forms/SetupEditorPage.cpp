/*
 * Edits the undo depth, the redo and extra-hints flags and the waveform colours. The check box and
 * the six level buttons are two views of one number, Cfg().Undo, where 0 means off. LoadControls()
 * turns that number into control states, and the handlers write it back at each click. Colours
 * take another path: they wait in the dialog's EditorColors, and StoreOnOk() writes them only when
 * EditorColorsChanged is set.
 */
#include "settings/forms/SetupEditorPage.h"

#include "editor/forms/views/WavEditorColorSetup.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace setupui;

TSetupEditorPage::TSetupEditorPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    cbUndo = NewCheck(this, "cbUndo", QStringLiteral("#cbUndo"));
    // The level buttons are children of this panel, so Qt keeps them mutually exclusive and they
    // hide with it.
    NumUndoPanel = new QWidget(this);
    NumUndoPanel->setObjectName(QStringLiteral("NumUndoPanel"));
    rbUndo1 = NewRadio(NumUndoPanel, "rbUndo1", QStringLiteral("x 1"));
    rbUndo2 = NewRadio(NumUndoPanel, "rbUndo2", QStringLiteral("x 2"));
    rbUndo5 = NewRadio(NumUndoPanel, "rbUndo5", QStringLiteral("x 5"));
    rbUndo10 = NewRadio(NumUndoPanel, "rbUndo10", QStringLiteral("x 10"));
    rbUndo20 = NewRadio(NumUndoPanel, "rbUndo20", QStringLiteral("x 20"));
    rbUndo50 = NewRadio(NumUndoPanel, "rbUndo50", QStringLiteral("x 50"));
    cbRedo = AddFlag(this, "cbRedo", QStringLiteral("#cbRedo"), &TCfg::Redo);
    cbExtraEditorHints =
        AddFlag(this, "cbExtraEditorHints", QStringLiteral("#cbExtraEditorHints"), &TCfg::ExtraEditorHints);
    BtnEditorColors = NewButton(this, "BtnEditorColors", QStringLiteral("#BtnEditorColors"));
    // LoadControls() and the signal handlers go through this table. cbUndoClick() counts down from
    // index 5, so a seventh level needs that loop and the array size changed as well.
    FLevels[0] = {rbUndo1, 1};
    FLevels[1] = {rbUndo2, 2};
    FLevels[2] = {rbUndo5, 5};
    FLevels[3] = {rbUndo10, 10};
    FLevels[4] = {rbUndo20, 20};
    FLevels[5] = {rbUndo50, 50};

    auto *levels = new QHBoxLayout(NumUndoPanel);
    levels->setContentsMargins(20, 0, 0, 0);
    for (const TLevel &level : FLevels) {
        levels->addWidget(level.Button);
        const int value = level.Levels;
        connect(level.Button, &QRadioButton::toggled, this, [this, value](bool On) {
            // The button going off fires toggled too. Without this test a change from x 10 to x 5
            // could store 10.
            if (On)
                Cfg().Undo = value;
        });
    }
    levels->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cbUndo);
    layout->addWidget(NumUndoPanel);
    layout->addWidget(cbRedo);
    layout->addWidget(cbExtraEditorHints);
    auto *colors = new QHBoxLayout;
    colors->addWidget(BtnEditorColors);
    colors->addStretch();
    layout->addLayout(colors);
    layout->addStretch();
    connect(cbUndo, &QCheckBox::toggled, this, [this] { cbUndoClick(); });
    BtnEditorColors->OnClick = [this](QObject *) { BtnEditorColorsClick(); };
}

void TSetupEditorPage::LoadControls()
{
    const int undo = Cfg().Undo;
    cbUndo->setChecked(undo > 0);
    NumUndoPanel->setVisible(undo > 0);
    if (undo > 0) {
        // A stored depth that has no button, such as 7, shows as x 10.
        QRadioButton *shown = rbUndo10;
        for (const TLevel &level : FLevels)
            if (level.Levels == undo)
                shown = level.Button;
        Choose(shown);
    }
    LoadFlags();
}

void TSetupEditorPage::cbUndoClick()
{
    // Undo is left alone while ControlsReady() is false.
    if (!ControlsReady())
        return;
    NumUndoPanel->setVisible(cbUndo->isChecked());
    if (!cbUndo->isChecked()) {
        Cfg().Undo = 0;
        return;
    }
    // Ticking the box again takes up the level still checked: with x 20 checked, Undo goes from 0
    // back to 20. With none checked, x 10 is chosen, the same fallback as in LoadControls().
    for (int i = 5; i >= 0; --i)
        if (FLevels[i].Button->isChecked()) {
            Cfg().Undo = FLevels[i].Levels;
            return;
        }
    Choose(rbUndo10);
}

void TSetupEditorPage::BtnEditorColorsClick()
{
    TWavEditorColorSetup setup(&Dialog());
    setup.Colors = Dialog().EditorColors;
    if (setup.exec() == mrOk) {
        Dialog().EditorColors = setup.Colors;
        Dialog().EditorColorsChanged = true;
    }
}

void TSetupEditorPage::StoreOnOk()
{
    if (Dialog().EditorColorsChanged)
        WriteEditorColors(Dialog().EditorColors);
}
