#pragma once
// Window settings of the general page: how tool windows and the progress
// bar appear, window positions, filter windows, and the main window's
// background picture and colour.

#include "settings/forms/SetupPage.h"

class QComboBox;
class QFrame;
class QRadioButton;
class TVclxButton;

class TSetupWindowPage : public TSetupPage {
    Q_OBJECT
public:
    explicit TSetupWindowPage(TDlgSetup &Dialog);

    QComboBox *coboxToolWindowType, *cbxProgressBarPosition;
    QCheckBox *cbSaveMDIPositions, *cbFilterWindowsVisible, *cbShowBkImage;
    TVclxButton *BtnBkImage, *BtnBkImageDefault;
    QRadioButton *rbBkColorSystem, *rbBkColorUser;
    QFrame *BkColorDisplayPanel;
    TVclxButton *BtnBkColor, *BtnBkColorDefault;

    void LoadControls() override;
    void cbShowBkImageClick();
    void BtnBkImageClick();
    void BtnBkImageDefaultClick();
    void BkColorModeClick(bool System);
    void BtnBkColorClick();
    void BtnBkColorDefaultClick();

private:
    void ShowBkImageName();
    void ShowBkColor();
};

// [Flags] BkColor keeps a colour as $00BBGGRR; the colour dialog speaks
// $RRGGBB.
quint32 BkColorToRgb(qint32 Value);
qint32 RgbToBkColor(quint32 Rgb);
