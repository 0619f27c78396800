#pragma once
// The borderless about box: the version, the system, the credits, and page
// buttons for the package overview, the news, the contact page, the list of
// plug-ins and a memory report. The main window shows it modally from Help
// > About and, without page buttons and OK, as the start-up splash.

#include "foundation/forms/controls/VclxTypes.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QUrl;
class TTxtRscAdapter;
class TVclxButton;
struct TMemoryStatusEx;
struct TProcessMemoryCounters;

// The report lines, each a line of the memo; Text gives a key's text.
using TAboutText = std::function<QString(const QString &Key)>;
// Filter plug-ins (those named "VST:…" are left out), the VST list (names
// and files), the enabled and disabled codec plug-ins.
QStringList AboutPluginLines(const QStringList &FilterPlugins, const QStringList &VstNames,
                             const QStringList &VstFiles, const QStringList &EnabledCodecs,
                             const QStringList &DisabledCodecs, const TAboutText &Text);
// The machine's memory, and the program's when App is given.
QStringList AboutMemoryLines(const TMemoryStatusEx &Status, const TProcessMemoryCounters *App, const TAboutText &Text);

class TDlgAbout : public QDialog {
public:
    explicit TDlgAbout(QWidget *Owner = nullptr);

    void SetVersion(const QString &Version, const QString &PostFix);
    void SetNavigationVisible(bool Value);
    // Shows Page (nullptr: the info page) in the main panel.
    void ShowPage(QWidget *Page);
    QWidget *CurrentPage() const { return FPage; }

    // Opens an address or file with the system (tests replace it).
    static std::function<void(const QUrl &)> ShellOpen;

    TNotifyEvent OnClosed;

    QWidget *TopPanel, *NavigationPanel, *MainPanel;
    QWidget *PaintBox1, *PaintBox2, *PaintBox3;
    QLabel *ProgramLogoImage, *VersionLabel, *VersionPostFixLabel, *CopyrightLabel;
    TVclxButton *BtnInfo, *BtnPackageInfo, *BtnNews, *BtnContact, *BtnPlugins, *BtnMemory;
    QLabel *ProgrammerLabel, *AddressLabel, *CityLabel, *URLLabel, *MailLabel, *VeltraxLogoImage;
    QLabel *CreditsLabel, *OSVersionLabel, *lblPlugins, *lblPluginSplash;
    TVclxButton *OKBtn;
    QWidget *PackageInfoPanel, *NewsPanel, *ContactPanel;
    QPlainTextEdit *PluginMemo, *MemoryInfoMemo;

    void OKBtnClick();
    void URLLabelClick();
    void MailLabelClick();
    void VeltraxLogoImageClick();
    void PaintBox1Click();
    void BtnInfoClick() { ShowPage(nullptr); }
    void BtnPackageInfoClick() { ShowPage(PackageInfoPanel); }
    void BtnNewsClick() { ShowPage(NewsPanel); }
    void BtnContactClick() { ShowPage(ContactPanel); }
    void BtnPluginsClick();
    void BtnMemoryClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    void FormCreate();
    void FormShow();
    // Fills a browser page the first time it is shown.
    void FillBrowserPage(QWidget *Panel, const QString &File);
    // A web address in the browser window, else with the system.
    void ShowWebAddress(const QString &Address, const QString &Caption);
    QString Text(const QString &Key) const;

    TTxtRscAdapter *FTexts = nullptr;
    QSize FDesignedSize;
    QWidget *FPage = nullptr;
    bool FClosedSent = false;
};
