/*
 * Builds the help window in code and moves it between its three pages. The caller stores addresses
 * and callbacks, then shows the window; showing runs initialize, which localizes the texts, marks
 * the help page as due for loading and applies the stored page choice. Page changes end in
 * applyDisplay, which loads content only once initialize has run. Browser signals come back
 * through navigated and setStatus, so CurrentURL follows the help page and the status bar shows
 * addresses. Closing the window deletes it.
 */
#include "foundation/forms/help/HtmlHelpBrowser.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/help/HtmlHelpSearch.h"
#include "foundation/forms/help/HtmlHelpTxtRscAdapter.h"
#include "foundation/core/help/HtmlHelpBrowserTools.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// SP_CustomBase stands for "no icon" here: such a button gets no glyph, and the constructor uses
// its hint as the caption.
TVclxButton *makeButton(QWidget *parent, const char *name, const QString &hint, QStyle::StandardPixmap icon)
{
    auto *b = new TVclxButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetHint(hint);
    if (icon != QStyle::SP_CustomBase)
        b->SetGlyph(parent->style()->standardIcon(icon).pixmap(16, 16).toImage());
    return b;
}

QTextBrowser *makeBrowser(QWidget *page, const char *name)
{
    auto *b = new QTextBrowser(page);
    b->setObjectName(QLatin1String(name));
    b->setOpenLinks(true);
    b->setOpenExternalLinks(false);
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(b);
    return b;
}

} // namespace

THelpBrowserForm::THelpBrowserForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpBrowserForm"));
    setWindowTitle(QStringLiteral("Help Browser"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(630, 454);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    BtnBack = makeButton(TopPanel, "BtnBack", QStringLiteral("#Back"), QStyle::SP_ArrowBack);
    BtnForward = makeButton(TopPanel, "BtnForward", QStringLiteral("#Forward"), QStyle::SP_ArrowForward);
    BtnHome = makeButton(TopPanel, "BtnHome", QStringLiteral("#Home"), QStyle::SP_DirHomeIcon);
    BtnRefresh = makeButton(TopPanel, "BtnRefresh", QStringLiteral("#Refresh"), QStyle::SP_BrowserReload);
    BtnPrint = makeButton(TopPanel, "BtnPrint", QStringLiteral("#Print"), QStyle::SP_FileDialogDetailedView);
    BtnContent = makeButton(TopPanel, "BtnContent", QStringLiteral("#BtnContent"), QStyle::SP_CustomBase);
    BtnIndex = makeButton(TopPanel, "BtnIndex", QStringLiteral("#BtnIndex"), QStyle::SP_CustomBase);
    BtnSearch = makeButton(TopPanel, "BtnSearch", QStringLiteral("#BtnSearch"), QStyle::SP_CustomBase);
    BtnStayOnTop = makeButton(TopPanel, "BtnStayOnTop", QStringLiteral("#BtnStayOnTop"), QStyle::SP_CustomBase);
    BtnClose = makeButton(TopPanel, "BtnClose", QStringLiteral("#HintClose"), QStyle::SP_TitleBarCloseButton);
    for (TVclxButton *b : {BtnContent, BtnIndex, BtnSearch, BtnStayOnTop})
        b->SetCaption(b->Hint());
    // The three page buttons share a group so that pressing one releases the others; applyDisplay
    // presses the new one and never releases the old one itself.
    for (TVclxButton *b : {BtnContent, BtnIndex, BtnSearch})
        b->SetGroupIndex(1);
    // A group of its own, with all buttons up allowed, makes this an on/off switch.
    BtnStayOnTop->SetGroupIndex(2);
    BtnStayOnTop->SetAllowAllUp(true);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    tsBrowser = new QWidget(PageControl);
    tsBrowser->setObjectName(QStringLiteral("tsBrowser"));
    tsIndex = new QWidget(PageControl);
    tsIndex->setObjectName(QStringLiteral("tsIndex"));
    tsSearch = new QWidget(PageControl);
    tsSearch->setObjectName(QStringLiteral("tsSearch"));
    // The search page starts with an empty layout; pageChanged adds the search form on the first
    // visit.
    new QVBoxLayout(tsSearch);
    tsSearch->layout()->setContentsMargins(0, 0, 0, 0);
    // The pages must be added in the order of THelpBrowserDisplay, because SetDisplay and
    // applyDisplay use the enum value as the page index: hbdSearch is 2, the third page.
    PageControl->addWidget(tsBrowser);
    PageControl->addWidget(tsIndex);
    PageControl->addWidget(tsSearch);
    WebBrowser = makeBrowser(tsBrowser, "WebBrowser");
    WebBrowserIndex = makeBrowser(tsIndex, "WebBrowserIndex");

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopPanel);
    layout->addWidget(PageControl, 1);
    layout->addWidget(StatusBar);

    SelfEnableTimer = new QTimer(this);
    SelfEnableTimer->setObjectName(QStringLiteral("SelfEnableTimer"));
    SelfEnableTimer->setInterval(1000);
    // Help stays usable while a modal dialog elsewhere disables the program.
    connect(SelfEnableTimer, &QTimer::timeout, this, [this] {
        if (isVisible() && !isEnabled())
            setEnabled(true);
        if (isVisible() && QApplication::activeModalWidget() && QApplication::activeModalWidget() != this)
            setWindowModality(Qt::NonModal);
    });
    SelfEnableTimer->start();

    BtnBack->OnClick = [this](QObject *) { shownBrowser()->backward(); };
    BtnForward->OnClick = [this](QObject *) { shownBrowser()->forward(); };
    BtnRefresh->OnClick = [this](QObject *) { Refresh(); };
    // The help page is brought up first, so Home works from the index and search pages too.
    // CurrentURL is not set here: navigated updates it when the source changes.
    BtnHome->OnClick = [this](QObject *) {
        applyDisplay(THelpBrowserDisplay::hbdContent);
        m_display = THelpBrowserDisplay::hbdContent;
        WebBrowser->setSource(QUrl(HomeURL));
    };
    BtnPrint->OnClick = [this](QObject *) {
        QPrinter printer;
        QPrintDialog dlg(&printer, this);
        if (dlg.exec() == QDialog::Accepted)
            shownBrowser()->print(&printer);
    };
    BtnClose->OnClick = [this](QObject *) { close(); };
    BtnContent->OnClick = [this](QObject *) { SetDisplay(THelpBrowserDisplay::hbdContent); };
    BtnIndex->OnClick = [this](QObject *) { SetDisplay(THelpBrowserDisplay::hbdIndex); };
    BtnSearch->OnClick = [this](QObject *) { SetDisplay(THelpBrowserDisplay::hbdSearch); };
    // The window does not change its own flag; it passes the address and the wanted state to the
    // callback. The suppress flag keeps initialize from raising a request when it merely sets the
    // button to match the window.
    BtnStayOnTop->OnClick = [this](QObject *) {
        if (!m_suppressStayOnTop && OnStayOnTopRequest)
            OnStayOnTopRequest(CurrentURL, BtnStayOnTop->Down());
    };
    connect(WebBrowser, &QTextBrowser::sourceChanged, this, [this](const QUrl &u) { navigated(WebBrowser, u); });
    connect(WebBrowserIndex, &QTextBrowser::sourceChanged, this,
            [this](const QUrl &u) { navigated(WebBrowserIndex, u); });
    // Qt sends an empty address when the mouse leaves a link, and setStatus then puts the page's
    // own status text back.
    for (QTextBrowser *b : {WebBrowser, WebBrowserIndex})
        connect(b, qOverload<const QUrl &>(&QTextBrowser::highlighted), this,
                [this](const QUrl &u) { setStatus(u.toString()); });
    // A link chosen on the index page opens on the help page.
    WebBrowserIndex->setOpenLinks(false);
    // Only an anchor within the index page scrolls in place. With the index at /help/idx.htm, a
    // link to /help/idx.htm#b scrolls, while /help/a.htm#b opens on the help page. CurrentURL is
    // set before SetDisplay because that call may do the pending first load, which would otherwise
    // start with an older address or the home page.
    connect(WebBrowserIndex, &QTextBrowser::anchorClicked, this, [this](const QUrl &u) {
        if (u.fragment().isEmpty() || u.path() != QUrl(IndexURL).path()) {
            CurrentURL = u.toString();
            SetDisplay(THelpBrowserDisplay::hbdContent);
            WebBrowser->setSource(u);
        } else {
            WebBrowserIndex->scrollToAnchor(u.fragment());
        }
    });
    layoutButtons();
}

THelpBrowserForm::~THelpBrowserForm() = default;

// Back, forward, refresh and print act on the browser this returns. Until the search form exists,
// the search page falls back to the help page's browser.
QTextBrowser *THelpBrowserForm::shownBrowser() const
{
    if (m_display == THelpBrowserDisplay::hbdIndex)
        return WebBrowserIndex;
    if (m_display == THelpBrowserDisplay::hbdSearch && SearchForm)
        return SearchForm->Browser;
    return WebBrowser;
}

// Empty text means "restore": the help and index pages show their address again, and the search
// page shows nothing.
void THelpBrowserForm::setStatus(const QString &text)
{
    if (!text.isEmpty()) {
        StatusBar->showMessage(text);
        return;
    }
    switch (m_display) {
    case THelpBrowserDisplay::hbdContent: StatusBar->showMessage(CurrentURL); break;
    case THelpBrowserDisplay::hbdIndex: StatusBar->showMessage(IndexURL); break;
    case THelpBrowserDisplay::hbdSearch: StatusBar->clearMessage(); break;
    }
}

// Only the help page moves CurrentURL; the index browser's address changes reach just the status
// bar.
void THelpBrowserForm::navigated(QTextBrowser *b, const QUrl &url)
{
    setStatus(url.toString());
    if (b == WebBrowser)
        CurrentURL = url.toString();
}

// Runs at every show, not just the first, so addresses stored since the last one take effect. The
// buttons are laid out after localizing because their widths depend on the captions, and
// applyDisplay comes last because it loads a page only when m_initialized is set.
void THelpBrowserForm::initialize()
{
    const auto texts = HtmlHelpKit::CreateHelpTexts(Language);
    HtmlHelpKit::LocalizeHelpComponent(texts.get(), this, true);
    m_searchStatus = texts->GetText(QStringLiteral("Search"));
    m_initialized = true;
    m_needsNavigation = true;
    m_suppressStayOnTop = true;
    BtnStayOnTop->SetDown(StayOnTop());
    m_suppressStayOnTop = false;
    layoutButtons();
    applyDisplay(m_display);
}

// Before initialize every call counts as a change, so the choice is recorded and its button
// pressed without loading anything. Later, asking for the page already shown returns early and
// leaves its content and status text alone.
void THelpBrowserForm::SetDisplay(THelpBrowserDisplay d)
{
    const bool change = PageControl->currentIndex() != int(d) || !m_initialized;
    m_display = d;
    if (!change)
        return;
    applyDisplay(d);
    setStatus(d == THelpBrowserDisplay::hbdSearch ? m_searchStatus : QString());
}

void THelpBrowserForm::applyDisplay(THelpBrowserDisplay d)
{
    m_display = d;
    PageControl->setCurrentIndex(int(d));
    TVclxButton *down[] = {BtnContent, BtnIndex, BtnSearch};
    down[int(d)]->SetDown(true);
    if (m_initialized)
        pageChanged();
}

void THelpBrowserForm::pageChanged()
{
    BtnStayOnTop->setVisible(m_display == THelpBrowserDisplay::hbdContent && m_canChangeFormStyle);
    switch (m_display) {
    case THelpBrowserDisplay::hbdIndex:
        WebBrowserIndex->setSource(QUrl());
        WebBrowserIndex->setSource(QUrl(IndexURL));
        break;
    case THelpBrowserDisplay::hbdSearch:
        // The search form is built once, on the first visit, and kept. Its texts, folder and
        // excluded file come from Language, HomeURL and IndexURL as they are then; later changes
        // to these do not reach it. A home page with the path /help/start.htm gives the folder
        // /help/.
        if (!SearchForm) {
            SearchForm = new TKlsHelpSearchForm(tsSearch);
            SearchForm->SetComboBoxFont(m_comboBoxFont);
            SearchForm->OnStatusText = [this](const QString &t) { setStatus(t); };
            const auto texts = HtmlHelpKit::CreateHelpTexts(Language);
            SearchForm->setWindowTitle(texts->GetText(QStringLiteral("Help")) + QStringLiteral(" - ") +
                                       texts->GetText(QStringLiteral("Search")));
            SearchForm->ProgressCaption = texts->GetText(QStringLiteral("CreatingSearchIndex"));
            SearchForm->SearchLabel->setText(texts->GetText(QStringLiteral("Search")));
            SearchForm->ReferenceLabel->setText(texts->GetText(QStringLiteral("Reference")));
            SearchForm->ExcludedFile = HtmlHelpKit::FileURLToPath(IndexURL);
            SearchForm->HelpFolder = QFileInfo(HtmlHelpKit::FileURLToPath(HomeURL)).absolutePath() + '/';
            tsSearch->layout()->addWidget(SearchForm);
            SearchForm->show();
        }
        break;
    case THelpBrowserDisplay::hbdContent:
        // The flag lets the help page load once per initialize, so coming back from the index or
        // search page keeps the page the reader was on. An empty CurrentURL starts at the home
        // page.
        if (m_needsNavigation) {
            m_needsNavigation = false;
            if (CurrentURL.isEmpty())
                CurrentURL = HomeURL;
            setStatus(CurrentURL);
            const QString url = CurrentURL;
            WebBrowser->setSource(QUrl(url));
        }
        break;
    }
}

void THelpBrowserForm::Refresh()
{
    shownBrowser()->reload();
}

void THelpBrowserForm::SetButtonSize(int Size)
{
    // Sizes below 20 are raised to 20: 10 gives 20, while 25 stays 25.
    m_buttonSize = std::max(Size, 20);
    layoutButtons();
}

void THelpBrowserForm::SetButtonFont(const QFont &f)
{
    for (TVclxButton *b : {BtnContent, BtnIndex, BtnSearch, BtnStayOnTop, BtnClose})
        b->setFont(f);
    layoutButtons();
}

void THelpBrowserForm::SetComboBoxFont(const QFont &f)
{
    // Kept as well as applied, because the search form may not exist yet; pageChanged hands the
    // font over when it creates the form.
    m_comboBoxFont = f;
    if (SearchForm)
        SearchForm->SetComboBoxFont(f);
}

void THelpBrowserForm::SetCanChangeFormStyle(bool Value)
{
    m_canChangeFormStyle = Value;
    // The same condition as in pageChanged: the button appears only on the help page and only when
    // changing the style is allowed.
    BtnStayOnTop->setVisible(Value && m_display == THelpBrowserDisplay::hbdContent);
}

void THelpBrowserForm::SetHasCloseButton(bool Value)
{
    BtnClose->setVisible(Value);
}

void THelpBrowserForm::SetHasNavigationBar(bool Value)
{
    TopPanel->setVisible(Value);
}

bool THelpBrowserForm::StayOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void THelpBrowserForm::SetStayOnTop(bool Value)
{
    // Qt hides a visible window when its flags change, so the caller has to show it again
    // afterwards.
    setWindowFlag(Qt::WindowStaysOnTopHint, Value);
}

// Places the buttons by hand from left to right: five squares, then four captioned ones. At size
// 25 the squares end at 125, where the first caption starts. A caption 50 pixels wide gives
// max(75, 66) = 75, one of 80 gives 96. The ampersand is removed before measuring.
void THelpBrowserForm::layoutButtons()
{
    const int s = m_buttonSize;
    TopPanel->setFixedHeight(s);
    int x = 0;
    for (TVclxButton *b : {BtnBack, BtnForward, BtnHome, BtnRefresh, BtnPrint}) {
        b->setGeometry(x, 0, s, s);
        x += s;
    }
    for (TVclxButton *b : {BtnContent, BtnIndex, BtnSearch, BtnStayOnTop}) {
        const int w = std::max(75, b->fontMetrics().horizontalAdvance(b->Caption().remove('&')) + 16);
        b->setGeometry(x, 0, w, s);
        // A hidden button takes no room, so the next one closes the gap. Before initialize all of
        // them count.
        if (b->isVisibleTo(TopPanel) || !m_initialized)
            x += w;
    }
    // The close button sits at the right edge but never over the others: with x at 425, a panel
    // 630 wide puts it at 605 and one 400 wide at 425.
    BtnClose->setGeometry(std::max(x, TopPanel->width() - s), 0, s, s);
}

void THelpBrowserForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    layoutButtons();
}

void THelpBrowserForm::ShowNonModal()
{
    if (isVisible()) {
        initialize();
        raise();
        activateWindow();
        return;
    }
    // Shown before initialize, so the button layout works with the panel's real width.
    show();
    initialize();
}

void THelpBrowserForm::ShowModal()
{
    // Qt applies modality only to a window that is hidden first. Deleting on close is switched off
    // around the hide, so that this step cannot end the form's life.
    if (isVisible()) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        hide();
        setAttribute(Qt::WA_DeleteOnClose, true);
    }
    // exec does not return until the window closes, so initialize is queued to run inside its
    // event loop. As the form is set to delete itself on close, exec also deletes it before
    // returning: no member may be used after that line.
    QTimer::singleShot(0, this, [this] { initialize(); });
    exec();
}

// Escape is the help component's to answer (it may be switched off there):
// the window does not close itself on it as a dialog would.
void THelpBrowserForm::keyPressEvent(QKeyEvent *e)
{
    // Only Escape without modifiers is held back; other keys keep their normal dialog behaviour.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void THelpBrowserForm::closeEvent(QCloseEvent *e)
{
    // The owner is told while the form still exists; deletion follows only after the close event
    // is accepted.
    if (OnCloseNotify)
        OnCloseNotify();
    QDialog::closeEvent(e);
}
