#pragma once
// The column of choices below (or above) the floating help button: contents,
// help for a window, help for a control, and switching the help button off.

#include <QWidget>

#include <functional>

class TVclxButton;

class THelpButtonSubForm : public QWidget {
    Q_OBJECT
public:
    // Beside the help button: inside Parent when one is given, else a
    // borderless stay-on-top window of its own.
    explicit THelpButtonSubForm(QWidget *Parent, int Language, bool HasCloseButton);

    int Language = 0;
    // -1 none (Esc), 0 contents, 1 window, 2 control, 3 exit.
    int Index = -1;
    std::function<void(int Index)> OnSelect;
    std::function<void()> OnClose;

    // Stores the choice, closes the column and reports the choice.
    void Select(int Index);

    TVclxButton *BtnHelpContent, *BtnHelpWindow, *BtnHelpCtrl, *BtnHelpExit;

protected:
    void keyPressEvent(QKeyEvent *e) override;
};
