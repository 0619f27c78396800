#pragma once
// The help kit's worker behind THtmlHelp: resolves pages, opens the help
// window, the selection popup and the context development kit, and writes
// the generated index page and the message page.

#include "foundation/forms/help/HtmlHelpBrowser.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QPoint;
class TKlsHelpSelectForm;
class THtmlHelpDevelopmentKitForm;

class THtmlHelpHandler : public QObject {
    Q_OBJECT
public:
    explicit THtmlHelpHandler(QObject *owner = nullptr);
    ~THtmlHelpHandler() override;

    bool CanActiveX = true;
    bool DevelopmentKit = false;
    bool StayOnTop = false; // the help window's form style
    Qt::WindowStates WindowState = Qt::WindowNoState; // the help window's, set on every page opened
    bool SupportAllControls = true;
    QString ContentFile = QStringLiteral("helpcontent.htm");
    QString ContextFile = QStringLiteral("helpcontext.hcx");
    QString BkImage;
    int Language = 0;
    int BrowserWidth = 800, BrowserHeight = 600;
    // Opens a page in the system's browser when the help window cannot be
    // used; a new handler takes SystemBrowser, by default the desktop's URL
    // handler (tests put a recorder there).
    std::function<void(const QUrl &)> OpenExternal;
    static std::function<void(const QUrl &)> SystemBrowser;
    // Told when the help window has closed.
    std::function<void()> OnBrowserClosed;

    QString Path() const { return m_path; }
    void SetPath(const QString &Path);
    // The resolved help folder (absolute, ending in "/").
    QString HelpFolder() const { return m_helpFolder; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &Caption);
    bool CanChangeFormStyle() const { return m_canChangeFormStyle; }
    void SetCanChangeFormStyle(bool Value);
    bool HasCloseButton() const { return m_hasCloseButton; }
    void SetHasCloseButton(bool Value);
    bool HasNavigationBar() const { return m_hasNavigationBar; }
    void SetHasNavigationBar(bool Value);
    int ButtonSize() const { return m_buttonSize; }
    void SetButtonSize(int Size);
    int IndexFontSize() const { return m_indexFontSize; }
    void SetIndexFontSize(int Size);
    QFont ButtonFont, ComboBoxFont;
    QWidget *ParentWinControl() const { return m_parentWinControl; }
    void SetParentWinControl(QWidget *Parent);

    // Display: 0 page, 1 index, 2 search.
    void OpenPage(const QString &Page, bool StayOnTopStyle, bool Modal, bool NoExistenceCheck, bool TopicNotFound,
                  bool ForceStyleChange, int Display);
    void ShowContent(bool Modal);
    void ShowIndex(bool Modal);
    void ShowSearch(bool Modal);
    void ShowPage(const QString &Page, bool Modal);
    void ShowContext(const QString &Key, bool Modal);
    bool HasContext(const QString &Key) const;
    // Help for Window (or the control at ScreenPos below it): the popup, the
    // control's page (falling back to named parents) or the form's page.
    void ContextHelpAt(QWidget *Window, const QPoint *ScreenPos, bool Modal, bool Popup, bool Control);
    void CloseBrowser();
    void ReopenStayOnTop(const QString &Page, bool StayOnTopStyle);

    THelpBrowserForm *Browser() const { return m_browser; }
    TKlsHelpSelectForm *SelectForm() const { return m_select; }
    QString IndexPageFile() const { return m_indexPage; }
    QString MessagePageFile() const { return m_messagePage; }
    // The resolved context map file.
    QString ContextMapFile() const;

private:
    void makeTempPages();
    void writeIndexPage();
    QString backgroundURL() const;
    void closeAndWait();
    bool createBrowser(bool stayOnTopStyle, bool forceStyleChange, QWidget *modalOwner = nullptr);
    void placeBrowser(QWidget *b, QWidget *modalOwner) const;

    QString m_path, m_helpFolder, m_caption = QStringLiteral("HTML Help");
    bool m_canChangeFormStyle = true, m_hasCloseButton = true, m_hasNavigationBar = true;
    int m_buttonSize = 25, m_indexFontSize = 2;
    QPointer<QWidget> m_parentWinControl;
    QPointer<THelpBrowserForm> m_browser;
    TKlsHelpSelectForm *m_select = nullptr;
    QPointer<THtmlHelpDevelopmentKitForm> m_devKit;
    bool m_busy = false;
    bool m_indexWritten = false;
    QString m_indexPage, m_messagePage;
};
