#pragma once
// The profile and button controls every filter's settings window carries:
// the profile drop-down with its label, save and delete, and the defaults,
// OK and Cancel buttons. As rows (the profile row, and ButtonsTop further
// down the buttons) below a filter's settings, or as a narrow column beside
// them. The controls carry the names the profile manager finds them by; OK
// and Cancel end a modal dialog with their results unless the window takes
// their clicks itself.

#include <QWidget>

class QComboBox;
class QLabel;
class TVclxButton;

class TFilterSettingsPanel : public QWidget {
    Q_OBJECT
public:
    // On Parent, 330 pixels wide, the profile row at ProfileTop and the
    // buttons at ButtonsTop (both in Parent's coordinates); OK and Cancel
    // named OkName and CancelName.
    TFilterSettingsPanel(QWidget *Parent, int ProfileTop, int ButtonsTop, const char *OkName = "BtnCfgOk",
                         const char *CancelName = "BtnCfgCancel");
    // As a column on Parent at Left, Top, Width wide: label, drop-down, save
    // and delete, defaults, then OK and Cancel.
    static TFilterSettingsPanel *NewColumn(QWidget *Parent, int Left, int Top, int Width);

    QWidget *UserProfilePanel = nullptr;
    QLabel *lblUserProfile = nullptr;
    QComboBox *coBoxUserCfg = nullptr;
    TVclxButton *BtnUserCfgSave = nullptr;
    TVclxButton *BtnUserCfgDelete = nullptr;
    TVclxButton *BtnCfgDefault = nullptr;
    TVclxButton *BtnCfgOk = nullptr;
    TVclxButton *BtnCfgCancel = nullptr;

    // The top of the button row in the panel's own coordinates.
    int ButtonsTop() const { return FButtonsTop; }

private:
    explicit TFilterSettingsPanel(QWidget *Parent);
    void CreateControls(QWidget *ProfileParent, const char *OkName, const char *CancelName);

    int FButtonsTop = 0;
};
