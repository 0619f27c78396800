/*
 * Edits the window settings: the tool window and progress bar styles, some flags, and the
 * background picture and colour. LoadControls brings the controls in line with Cfg(), and the
 * click handlers write changes back and refresh the part of the page they affect. The background
 * colour is stored with blue in the high byte, while Qt and the colour dialog use red there. Each
 * crossing between the two therefore goes through BkColorToRgb or RgbToBkColor.
 */
#include "settings/forms/SetupWindowPage.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace setupui;

// Swaps the lowest and the third byte and keeps the middle one: 0x00FF8040 becomes 0x004080FF. The
// top byte is dropped.
quint32 BkColorToRgb(qint32 Value)
{
    const auto v = quint32(Value);
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// The same swap in the other direction, so a 24-bit colour survives a round trip unchanged. An
// alpha byte in the input is lost, and the result is never negative.
qint32 RgbToBkColor(quint32 Rgb)
{
    return qint32(((Rgb & 0xFF) << 16) | (Rgb & 0xFF00) | ((Rgb >> 16) & 0xFF));
}

TSetupWindowPage::TSetupWindowPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    // The position in the list is the number stored in ToolWindows: 0 dock, 1 tool window, 2 MDI
    // child. Reordering the entries would change the meaning of settings already saved. The same
    // holds for the progress bar list below.
    coboxToolWindowType = NewList(this, "coboxToolWindowType",
                                  {QStringLiteral("#ToolWindowTypeDock"), QStringLiteral("#ToolWindowTypeToolWindow"),
                                   QStringLiteral("#ToolWindowTypeMDIChild")});
    cbxProgressBarPosition = NewList(this, "cbxProgressBarPosition",
                                     {QStringLiteral("#ProgressBarPositionOverlayControlBar"),
                                      QStringLiteral("#ProgressBarPositionBottom"),
                                      QStringLiteral("#ProgressBarPositionCenter")});
    cbSaveMDIPositions =
        AddFlag(this, "cbSaveMDIPositions", QStringLiteral("#cbSaveMDIPositions"), &TCfg::SaveMDIPositions);
    cbFilterWindowsVisible = AddFlag(this, "cbFilterWindowsVisible", QStringLiteral("#cbFilterWindowsVisible"),
                                     &TCfg::FilterWindowsVisible);
    cbShowBkImage = AddFlag(this, "cbShowBkImage", QStringLiteral("#cbShowBkImage"), &TCfg::BkImage);
    // Has no caption yet; ShowBkImageName puts the picture's file name on it.
    BtnBkImage = NewButton(this, "BtnBkImage", QString());
    BtnBkImageDefault = NewButton(this, "BtnBkImageDefault", QStringLiteral("#BtnDefault"));
    rbBkColorSystem = NewRadio(this, "rbBkColorSystem", QStringLiteral("#rbBkColorSystem"));
    rbBkColorUser = NewRadio(this, "rbBkColorUser", QStringLiteral("#rbBkColorUser"));
    BkColorDisplayPanel = new QFrame(this);
    BkColorDisplayPanel->setObjectName(QStringLiteral("BkColorDisplayPanel"));
    BkColorDisplayPanel->setFrameShape(QFrame::Box);
    BkColorDisplayPanel->setFixedSize(48, 22);
    // Without this the frame would not paint the palette colour that ShowBkColor gives it.
    BkColorDisplayPanel->setAutoFillBackground(true);
    BtnBkColor = NewButton(this, "BtnBkColor", QStringLiteral("#BtnBkColor"));
    BtnBkColorDefault = NewButton(this, "BtnBkColorDefault", QStringLiteral("#BtnDefault"));

    auto *layout = new QVBoxLayout(this);
    auto *lists = new QFormLayout;
    lists->addRow(NewLabel(this, "lblToolWindowType", QStringLiteral("#lblToolWindowType")), coboxToolWindowType);
    lists->addRow(NewLabel(this, "lblProgressBarPosition", QStringLiteral("#lblProgressBarPosition")),
                  cbxProgressBarPosition);
    layout->addLayout(lists);
    layout->addWidget(cbSaveMDIPositions);
    layout->addWidget(cbFilterWindowsVisible);
    auto *background = NewGroup(this, "grpBackground", QStringLiteral("#grpBackground"));
    // Widgets added to this grid become children of the group box. Both colour radio buttons move
    // together, so they still share a parent and exclude each other.
    auto *grid = new QGridLayout(background);
    grid->addWidget(cbShowBkImage, 0, 0);
    grid->addWidget(BtnBkImage, 0, 1, 1, 2);
    grid->addWidget(BtnBkImageDefault, 0, 3);
    grid->addWidget(rbBkColorSystem, 1, 0);
    grid->addWidget(rbBkColorUser, 2, 0);
    grid->addWidget(BkColorDisplayPanel, 2, 1);
    grid->addWidget(BtnBkColor, 2, 2);
    grid->addWidget(BtnBkColorDefault, 2, 3);
    grid->setColumnStretch(2, 1);
    layout->addWidget(background);
    layout->addStretch();

    // The activated signal is sent for a choice by the user and not for an index set by code, so
    // loading the page does not write the setting back.
    connect(coboxToolWindowType, &QComboBox::activated, this, [this](int Index) { Cfg().ToolWindows = Index; });
    connect(cbxProgressBarPosition, &QComboBox::activated, this,
            [this](int Index) { Cfg().ProgressBarPosition = Index; });
    connect(cbShowBkImage, &QCheckBox::toggled, this, [this] { cbShowBkImageClick(); });
    // Both radio buttons report each change; the one switched on passes its mode to
    // BkColorModeClick.
    connect(rbBkColorSystem, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            BkColorModeClick(true);
    });
    connect(rbBkColorUser, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            BkColorModeClick(false);
    });
    BtnBkImage->OnClick = [this](QObject *) { BtnBkImageClick(); };
    BtnBkImageDefault->OnClick = [this](QObject *) { BtnBkImageDefaultClick(); };
    BtnBkColor->OnClick = [this](QObject *) { BtnBkColorClick(); };
    BtnBkColorDefault->OnClick = [this](QObject *) { BtnBkColorDefaultClick(); };
}

void TSetupWindowPage::LoadControls()
{
    ShowItem(coboxToolWindowType, Cfg().ToolWindows);
    ShowItem(cbxProgressBarPosition, Cfg().ProgressBarPosition);
    LoadFlags();
    // Called directly because an unchanged box sends no toggled signal, and the picture buttons
    // would then keep their old state.
    cbShowBkImageClick();
    ShowBkImageName();
    Choose(Cfg().BkColorSystem ? rbBkColorSystem : rbBkColorUser);
    ShowBkColor();
}

void TSetupWindowPage::cbShowBkImageClick()
{
    BtnBkImage->setEnabled(cbShowBkImage->isChecked());
    BtnBkImageDefault->setEnabled(cbShowBkImage->isChecked());
}

void TSetupWindowPage::ShowBkImageName()
{
    // Shows the name without its folder; the full path remains in the setting.
    BtnBkImage->SetCaption(QFileInfo(Cfg().BkImageFile).fileName());
}

void TSetupWindowPage::ShowBkColor()
{
    // Works on a copy of the palette, which takes effect when it is set again.
    QPalette palette = BkColorDisplayPanel->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(BkColorToRgb(Cfg().BkColor)));
    BkColorDisplayPanel->setPalette(palette);
}

void TSetupWindowPage::BtnBkImageClick()
{
    // The default picture lies in the program folder.
    const QFileInfo current(Cfg().BkImageFile);
    kls::FileDialogRequest request;
    // A stored name without a folder, such as bkws.jpg, is looked up in the program folder. An
    // absolute path opens the dialog in its own folder.
    request.Folder = current.isAbsolute() ? current.absolutePath() : ProgramFolder();
    request.FileName = QStringLiteral("*.jpg; *.bmp");
    request.Filter = Text(QStringLiteral("BkImageFilter")) + QStringLiteral(" (*.jpg *.jpeg *.bmp *.png)");
    request.Owner = &Dialog();
    const QString file = kls::dialogs().openFileName(request);
    // A cancelled dialog or a name that is not an existing file leaves the current picture as it
    // was.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    Cfg().BkImageFile = file;
    ShowBkImageName();
}

void TSetupWindowPage::BtnBkImageDefaultClick()
{
    // Stored without a folder, which is how BtnBkImageClick knows to start in the program folder.
    Cfg().BkImageFile = QStringLiteral("bkws.jpg");
    ShowBkImageName();
}

// The swatch and its two buttons make sense for a user colour alone, so they are hidden in system
// mode. BkColor is not touched, and switching back finds the earlier colour again.
void TSetupWindowPage::BkColorModeClick(bool System)
{
    Cfg().BkColorSystem = System;
    // The casts give the differently typed pointers one common type, which the braced list needs
    // for the loop.
    for (QWidget *w : {static_cast<QWidget *>(BkColorDisplayPanel), static_cast<QWidget *>(BtnBkColor),
                       static_cast<QWidget *>(BtnBkColorDefault)})
        w->setVisible(!System);
}

void TSetupWindowPage::BtnBkColorClick()
{
    // The colour shown and the default one stand among the custom colours.
    const quint32 shown = BkColorToRgb(Cfg().BkColor);
    const auto chosen =
        kls::dialogs().color(kls::ColorDialogRequest{QString(), shown, {shown, BkColorToRgb(DefaultBkColor())}, &Dialog()});
    // The result is empty when no colour was chosen, so it must be tested before it is
    // dereferenced below.
    if (!chosen)
        return;
    Cfg().BkColor = RgbToBkColor(*chosen);
    ShowBkColor();
}

void TSetupWindowPage::BtnBkColorDefaultClick()
{
    // DefaultBkColor already has the stored byte order, so it is assigned without a conversion;
    // the colour dialog call above has to convert it.
    Cfg().BkColor = DefaultBkColor();
    ShowBkColor();
}
