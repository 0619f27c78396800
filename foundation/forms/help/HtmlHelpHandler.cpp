/*
 * Shows help pages in a single reused browser window, or hands their URLs to an outside opener
 * when that window is turned off. The Show methods lead to OpenPage, which prepares the temporary
 * pages, creates the browser if none is open, resolves the page to a file URL and shows it.
 * ContextHelpAt turns a widget or screen point into a key, and ShowContext looks that key up in
 * the map file. Settings for the window's look are stored here and also passed to an open browser,
 * so a window created later gets them too. While the development dialog runs, m_busy turns new
 * Show requests away.
 */
#include "foundation/forms/help/HtmlHelpHandler.h"

#include "foundation/forms/help/HtmlHelpControlSearch.h"
#include "foundation/forms/help/HtmlHelpDevelopmentKit.h"
#include "foundation/forms/help/HtmlHelpSelect.h"
#include "foundation/forms/ui/KlsWorkArea.h"
#include "foundation/core/help/HTMLscan.h"
#include "foundation/core/help/HtmlHelpBrowserTools.h"
#include "foundation/core/help/HtmlHelpContext.h"
#include "foundation/core/help/HtmlHelpTxtRsc.h"
#include "platform/core/DialogService.h"
#include "platform/core/Folders.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QStyle>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <algorithm>

using namespace HtmlHelpKit;

// The constructor copies this into OpenExternal, so replacing it affects handlers created
// afterwards, not existing ones.
std::function<void(const QUrl &)> THtmlHelpHandler::SystemBrowser = [](const QUrl &url) {
    QDesktopServices::openUrl(url);
};

THtmlHelpHandler::THtmlHelpHandler(QObject *owner) : QObject(owner)
{
    OpenExternal = SystemBrowser;
    ButtonFont = QFont(QStringLiteral("Arial"), 8);
    ComboBoxFont = ButtonFont;
    // An empty path resolves to the current folder, so m_helpFolder is set before any page is
    // asked for.
    SetPath(QString());
}

THtmlHelpHandler::~THtmlHelpHandler()
{
    if (m_browser)
        delete m_browser.data();
    // The popup is created without a parent, so it is freed here. It is null when no popup was
    // ever requested, which delete accepts.
    delete m_select;
    // The temporary files were created with auto-removal off and have to be removed by hand.
    for (const QString &f : {m_indexPage, m_messagePage})
        if (!f.isEmpty())
            QFile::remove(f);
}

void THtmlHelpHandler::SetPath(const QString &Path)
{
    m_path = Path;
    m_helpFolder = ResolveHelpPath(Path.isEmpty() ? kls::currentFolder() : Path, QString());
    // The index lists the pages of the help folder, so a new folder makes it stale; the next
    // OpenPage writes it again.
    m_indexWritten = false;
}

QString THtmlHelpHandler::ContextMapFile() const
{
    return ContextFile.isEmpty() ? QString() : ResolveHelpPath(m_helpFolder, ContextFile);
}

void THtmlHelpHandler::SetCaption(const QString &Caption)
{
    m_caption = Caption;
    if (m_browser)
        m_browser->setWindowTitle(Caption);
}

void THtmlHelpHandler::SetCanChangeFormStyle(bool Value)
{
    m_canChangeFormStyle = Value;
    if (m_browser)
        m_browser->SetCanChangeFormStyle(Value);
}

void THtmlHelpHandler::SetHasCloseButton(bool Value)
{
    m_hasCloseButton = Value;
    if (m_browser)
        m_browser->SetHasCloseButton(Value);
}

void THtmlHelpHandler::SetHasNavigationBar(bool Value)
{
    m_hasNavigationBar = Value;
    if (m_browser)
        m_browser->SetHasNavigationBar(Value);
}

void THtmlHelpHandler::SetButtonSize(int Size)
{
    // Sizes below 20 are raised: 12 is stored and passed on as 20.
    m_buttonSize = std::max(Size, 20);
    if (m_browser)
        m_browser->SetButtonSize(m_buttonSize);
}

void THtmlHelpHandler::SetIndexFontSize(int Size)
{
    if (Size == m_indexFontSize)
        return;
    m_indexFontSize = Size;
    m_indexWritten = false;
    // The page is rewritten at once only while the index is on show; otherwise the cleared flag
    // leaves it to the next OpenPage.
    if (m_browser && m_browser->Display() == THelpBrowserDisplay::hbdIndex) {
        writeIndexPage();
        m_browser->Refresh();
    }
}

// Moves an open browser into Parent as an ordinary child, or makes it a window of its own again
// when Parent is null. With no browser open, the value waits for createBrowser.
void THtmlHelpHandler::SetParentWinControl(QWidget *Parent)
{
    m_parentWinControl = Parent;
    if (!m_browser)
        return;
    if (Parent) {
        m_browser->setParent(Parent, Qt::Widget);
        if (!Parent->layout())
            new QVBoxLayout(Parent);
        Parent->layout()->addWidget(m_browser);
    } else {
        m_browser->setParent(nullptr, Qt::Window);
    }
    // setParent hides a widget, so it has to be shown again.
    m_browser->show();
}

QString THtmlHelpHandler::backgroundURL() const
{
    return BkImage.isEmpty() ? QString() : PathToFileURL(ResolveHelpPath(m_helpFolder, BkImage));
}

void THtmlHelpHandler::makeTempPages()
{
    // The names are made once and kept until the destructor. If the index file could not be
    // created its name stays empty, and the next call tries again.
    if (!m_indexPage.isEmpty())
        return;
    QString folder = kls::tempFolder();
    if (folder.isEmpty())
        folder = kls::currentFolder();
    for (auto [prefix, target] : {std::pair{"~hi", &m_indexPage}, std::pair{"~he", &m_messagePage}}) {
        QTemporaryFile f(kls::withTrailingSlash(folder) + QLatin1String(prefix) + QStringLiteral("XXXXXX.htm"));
        // Without this the file would vanish as f goes out of scope, and its reserved name with
        // it.
        f.setAutoRemove(false);
        if (f.open())
            *target = f.fileName();
    }
}

// Needs makeTempPages to have run, as m_indexPage is the file it writes.
void THtmlHelpHandler::writeIndexPage()
{
    QStringList links;
    ScanPages(links, m_helpFolder, QStringLiteral("*.htm*"), m_indexPage, false,
              !QFileInfo(m_indexPage).path().isEmpty());
    WriteIndexPage(links, m_indexPage, QStringLiteral("help index"), m_indexFontSize, backgroundURL());
    m_indexWritten = true;
}

// Closes the browser and returns only once the object is destroyed, so that a new one can be
// created straight away. The form must delete itself on closing, or the loop would not end.
void THtmlHelpHandler::closeAndWait()
{
    if (!m_browser)
        return;
    // OnCloseNotify sets m_browser to null during close(), so a guarded pointer of its own tells
    // when the object is really gone.
    QPointer<THelpBrowserForm> b = m_browser;
    b->close();
    while (b) {
        // processEvents by itself can leave deferred deletions to an outer event loop, so they are
        // delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool THtmlHelpHandler::createBrowser(bool stayOnTopStyle, bool forceStyleChange, QWidget *modalOwner)
{
    // Under a modal dialog only the dialog's own windows take input: the help
    // window becomes one of them.
    QWidget *owner = m_parentWinControl ? m_parentWinControl.data() : modalOwner;
    auto *b = new THelpBrowserForm(owner);
    if (m_parentWinControl) {
        b->setWindowFlags(Qt::Widget);
        if (!m_parentWinControl->layout())
            new QVBoxLayout(m_parentWinControl);
        m_parentWinControl->layout()->addWidget(b);
    }
    b->SetHasCloseButton(m_hasCloseButton);
    b->SetHasNavigationBar(m_hasNavigationBar);
    b->setWindowTitle(m_caption);
    b->Language = Language;
    // Inside a parent control the browser is no window, so staying on top does not apply.
    b->SetStayOnTop(stayOnTopStyle && !m_parentWinControl);
    b->SetButtonFont(ButtonFont);
    b->SetComboBoxFont(ComboBoxFont);
    b->SetButtonSize(m_buttonSize);
    // The style switch is offered on ordinary windows when allowed. ReopenStayOnTop forces it for
    // a window it puts on top, or the user could not switch back.
    b->SetCanChangeFormStyle(forceStyleChange || (m_canChangeFormStyle && !stayOnTopStyle && !m_parentWinControl));
    // m_browser is cleared first, so a page opened from within OnBrowserClosed gets a new window.
    b->OnCloseNotify = [this] {
        m_browser = nullptr;
        if (OnBrowserClosed)
            OnBrowserClosed();
    };
    b->OnStayOnTopRequest = [this](const QString &url, bool onTop) { ReopenStayOnTop(url, onTop); };
    if (!m_parentWinControl)
        placeBrowser(b, modalOwner);
    m_browser = b;
    return true;
}

// Puts the window, frame included, into the bottom right corner of the work area, on the modal
// dialog's screen when there is one.
void THtmlHelpHandler::placeBrowser(QWidget *b, QWidget *modalOwner) const
{
    QScreen *screen = modalOwner ? modalOwner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The window manager's frame comes on top of the size asked for: shown
    // windows' frames tell how much. A dialog of fixed size gets no resize
    // border where the help window has one, so the widest frame counts.
    QMargins frame;
    for (const QWidget *shown : QApplication::topLevelWidgets()) {
        if (shown == b || !shown->isVisible())
            continue;
        const QRect outer = shown->frameGeometry(), inner = shown->geometry();
        // Each side keeps the widest margin seen: a window with its frame at x = 100 and its
        // contents at x = 104 has a left margin of 4.
        frame = QMargins(std::max(frame.left(), inner.left() - outer.left()),
                         std::max(frame.top(), inner.top() - outer.top()),
                         std::max(frame.right(), outer.right() - inner.right()),
                         std::max(frame.bottom(), outer.bottom() - inner.bottom()));
    }
    // Alone (the help without a main window) nothing tells the frame yet: a
    // title bar and borders as the style draws them are reckoned instead, or
    // the frame placed in the corner would reach past the screen's edge.
    if (frame.isNull()) {
        const int border = b->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, b) + 2;
        frame = QMargins(border, b->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, b) + border, border, border);
    }
    // The room left for the contents: an area of 1920 by 1040 with margins of 4 and a title side
    // of 30 leaves 1912 by 1006.
    const QSize room = area.size().shrunkBy(frame);
    b->resize(std::min(BrowserWidth, room.width()), std::min(BrowserHeight, room.height()));
    // The size it really takes (its controls may ask for more).
    const QSize size = b->size().expandedTo(b->minimumSizeHint()).boundedTo(room).grownBy(frame);
    // size includes the frame while resize counts the contents alone, so the frame is taken off
    // again.
    b->resize(size.shrunkBy(frame));
    // QRect::right() is the last pixel inside, hence the + 1: an area from 0 to 1919 and a framed
    // width of 800 give x = 1120.
    QPoint at(area.right() + 1 - size.width(), area.bottom() + 1 - size.height());
    // Asked for as the frame's place: a manager puts the frame's corner
    // there, whatever frame it gives the window.
    PlaceFrame(b, at);
    KeepFrameInWorkArea(b);
}

// Page is a file name, with or without suffix and anchor, or, with TopicNotFound, the key that the
// message page names. An open browser is reused, so StayOnTopStyle and ForceStyleChange take
// effect only when one is created.
void THtmlHelpHandler::OpenPage(const QString &Page, bool StayOnTopStyle, bool Modal, bool NoExistenceCheck,
                                bool TopicNotFound, bool ForceStyleChange, int Display)
{
    makeTempPages();
    if (!m_indexWritten)
        writeIndexPage();
    // A modal dialog disables the program: help must then stay on top of it
    // and belong to it.
    QWidget *modal = QApplication::activeModalWidget();
    // Help shown modally is itself the active modal widget and must not become its own owner.
    if (modal == m_browser)
        modal = nullptr;
    if (modal) {
        // Owner and stay-on-top are settled at creation, so a window that does not belong to this
        // dialog is closed and built anew. One inside a parent control is left where it is.
        if (m_browser && !m_parentWinControl && (!m_browser->StayOnTop() || m_browser->parentWidget() != modal))
            closeAndWait();
        StayOnTopStyle = true;
    }
    if (!m_browser && CanActiveX && !createBrowser(StayOnTopStyle, ForceStyleChange, modal))
        CanActiveX = false;

    QString page;
    if (TopicNotFound) {
        WriteMessagePage(m_messagePage, Page, HelpText(Language, QStringLiteral("Error")), backgroundURL(),
                         HelpText(Language, QStringLiteral("ErrorHelpTopicNotFound")));
        page = m_messagePage;
    } else {
        const int hash = Page.indexOf('#');
        QString file = hash < 0 ? Page : Page.left(hash);
        const QString anchor = hash < 0 ? QString() : Page.mid(hash);
        // "setup#ports" becomes "setup.htm#ports"; the anchor keeps its '#' and is put back after
        // the path is resolved.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".htm");
        page = ResolveHelpPath(m_helpFolder, file) + anchor;
    }
    // A missing page falls back to the contents page. The anchor is left out of the test because
    // it is not part of the file name.
    if (!NoExistenceCheck) {
        const int hash = page.indexOf('#');
        if (!QFileInfo::exists(hash < 0 ? page : page.left(hash)))
            page = ResolveHelpPath(m_helpFolder, ContentFile);
    }
    const QString url = PathToFileURL(page);
    if (!m_browser) {
        if (OpenExternal)
            OpenExternal(QUrl(url));
        return;
    }
    if (!m_parentWinControl)
        m_browser->setWindowState(WindowState);
    // 0 shows the page, 1 the index and 2 the search; values outside are clamped, so 5 counts as
    // 2.
    m_browser->SetDisplay(THelpBrowserDisplay(std::clamp(Display, 0, 2)));
    m_browser->CurrentURL = url;
    m_browser->HomeURL = PathToFileURL(ResolveHelpPath(m_helpFolder, ContentFile));
    m_browser->IndexURL = PathToFileURL(m_indexPage);
    if (Modal)
        m_browser->ShowModal();
    else
        m_browser->ShowNonModal();
}

void THtmlHelpHandler::ShowContent(bool Modal)
{
    if (!m_busy)
        OpenPage(ContentFile, StayOnTop, Modal, false, false, false, 0);
}

void THtmlHelpHandler::ShowIndex(bool Modal)
{
    if (!m_busy)
        OpenPage(ContentFile, StayOnTop, Modal, false, false, false, 1);
}

void THtmlHelpHandler::ShowSearch(bool Modal)
{
    if (m_busy)
        return;
    // Search exists only in the built-in browser, so a message takes the place of the external
    // opener here.
    if (!CanActiveX) {
        kls::messageBox(HelpText(Language, QStringLiteral("ErrorActiveXWebBrowser")),
                        HelpText(Language, QStringLiteral("Error")), kls::MsgButtons::Ok, kls::MsgIcon::Error);
        return;
    }
    OpenPage(ContentFile, StayOnTop, Modal, false, false, false, 2);
}

void THtmlHelpHandler::ShowPage(const QString &Page, bool Modal)
{
    if (!m_busy)
        OpenPage(Page, StayOnTop, Modal, false, false, false, 0);
}

bool THtmlHelpHandler::HasContext(const QString &Key) const
{
    return HtmlHelpKit::HasContext(ContextMapFile(), Key);
}

void THtmlHelpHandler::ShowContext(const QString &Key, bool Modal)
{
    if (m_busy || ContextFile.isEmpty())
        return;
    if (DevelopmentKit) {
        if (!m_devKit) {
            m_devKit = new THtmlHelpDevelopmentKitForm();
            m_devKit->SetHomePage(ResolveHelpPath(m_helpFolder, ContentFile));
            m_devKit->SetContextFile(ContextMapFile());
        }
        // EditContext runs an event loop in which further help requests can arrive; the flag keeps
        // them from opening a page or a second dialog.
        m_busy = true;
        const bool confirmed = m_devKit->EditContext(Key);
        m_busy = false;
        if (!confirmed)
            return;
    }
    // The map is read after the dialog, so an assignment just saved is the one opened.
    const QString page = ReadContext(ContextMapFile(), Key);
    // A key without a page opens the message page that names it. The existence check is off, or a
    // failed message page would turn into the contents page.
    if (page.isEmpty())
        OpenPage(Key, StayOnTop, Modal, true, true, false, 0);
    else
        OpenPage(page, StayOnTop, Modal, false, false, false, 0);
}

// Finds the control and form at Window or ScreenPos, then either offers the popup or goes to
// ShowContext with "Form.Control" or "Form" as the key.
void THtmlHelpHandler::ContextHelpAt(QWidget *Window, const QPoint *ScreenPos, bool Modal, bool Popup, bool Control)
{
    const THelpContext ctx = FindHelpContext(Window, ScreenPos);
    if (Popup) {
        if (!m_select) {
            m_select = new TKlsHelpSelectForm();
            // The popup's answer comes back here with Popup false, so it leads to a page and not
            // to another popup.
            m_select->OnContextHelp = [this](QWidget *w, bool control, bool modal) {
                if (w)
                    ContextHelpAt(w, nullptr, modal, false, control);
            };
            m_select->OnContent = [this] { ShowContent(false); };
            m_select->OnIndex = [this] { ShowIndex(false); };
        }
        m_select->RequestWindow = ctx.Control ? ctx.Control : Window;
        m_select->RequestModal = Modal;
        m_select->Language = Language;
        m_select->ShowAt(ScreenPos, Modal);
        return;
    }
    if (Control && !ctx.ControlName.isEmpty()) {
        const QString key = ctx.FormName + '.' + ctx.ControlName;
        // An unmapped control passes the request to its parent. For Edit1 inside GroupBox1 on
        // OptionsForm the keys tried are "OptionsForm.Edit1", "OptionsForm.GroupBox1" and at last
        // "OptionsForm". In development mode there is no climbing, so the author can assign a page
        // to the very control asked about.
        if (HasContext(key) || DevelopmentKit)
            ShowContext(key, Modal);
        else if (ctx.Control->parentWidget() && !IsHelpForm(ctx.Control))
            ContextHelpAt(ctx.Control->parentWidget(), nullptr, Modal, false, true);
        else
            ShowContext(key, Modal);
        return;
    }
    ShowContext(ctx.FormName, Modal);
}

void THtmlHelpHandler::CloseBrowser()
{
    // m_browser is not cleared here; the OnCloseNotify callback does that.
    if (m_browser)
        m_browser->close();
}

void THtmlHelpHandler::ReopenStayOnTop(const QString &Page, bool StayOnTopStyle)
{
    // Page may be the closing window's own: kept before the window goes.
    const QString page = Page;
    // The display has to be read before closeAndWait, which destroys the window that knows it.
    const int display = m_browser ? int(m_browser->Display()) : 0;
    closeAndWait();
    // The fragment is added back to the path, so the new window opens at the same anchor.
    // StayOnTop still applies when the request is to turn the style off.
    OpenPage(FileURLToPath(page) + (QUrl(page).hasFragment() ? '#' + QUrl(page).fragment() : QString()),
             StayOnTopStyle || StayOnTop, false, true, false, StayOnTopStyle, display);
}
