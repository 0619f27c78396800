/*
 * Builds a browser window around a page view that may be null, which is why the code tests
 * WebBrowser before each use. Showing the window queues a visit to HomeURL; the buttons and the
 * address box act on the view, and the view reports back through its callbacks, which update the
 * address list, the address text and the status line. Closing asks OnClose what should become of
 * the window.
 */
#include "foundation/forms/ui/SimpleWebBrowser.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsWebBrowser.h"
#include "foundation/forms/ui/WebPageView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QVBoxLayout>

TSimpleWebBrowserForm::TSimpleWebBrowserForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("SimpleWebBrowserForm");
    setWindowTitle("Internet-Browser");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(800, 600);
    CtrlPanel = new QWidget(this);
    CtrlPanel->setObjectName("CtrlPanel");
    CtrlPanel->setFixedHeight(32);
    // From here on eventFilter can run before the address box exists; its null test on URLComboBox
    // covers that time.
    CtrlPanel->installEventFilter(this);
    int x = 4;
    // Places each button at x and moves x on by 62, a width of 60 and a gap of 2, so the order of
    // the calls is the order on the panel. After five buttons x is 4 + 5 * 62 = 314, which puts
    // the address box at 354.
    auto button = [&](TVclxButton *&b, const char *name, const QString &caption, const QString &hint) {
        b = new TVclxButton(CtrlPanel);
        b->setObjectName(name);
        b->SetCaption(caption);
        b->SetHint(hint);
        b->setGeometry(x, 4, 60, 24);
        b->setCursor(Qt::PointingHandCursor);
        x += 62;
    };
    button(BtnBack, "BtnBack", "<", "Back");
    button(BtnForward, "BtnForward", ">", "Forward");
    button(BtnHome, "BtnHome", "Home", "Home");
    button(BtnRefresh, "BtnRefresh", "Refresh", "Refresh");
    button(BtnStop, "BtnStop", "Stop", "Stop");
    URLLabel = new QLabel("URL:", CtrlPanel);
    URLLabel->setGeometry(x + 4, 8, 32, 16);
    URLComboBox = new QComboBox(CtrlPanel);
    URLComboBox->setObjectName("URLComboBox");
    URLComboBox->setEditable(true);
    // The combo box must not add typed texts itself, since WebBrowserNavigateComplete fills the
    // list with the addresses actually reached.
    URLComboBox->setInsertPolicy(QComboBox::NoInsert);
    URLComboBox->move(x + 40, 5);
    URLComboBox->lineEdit()->installEventFilter(this);
    NavigatorPanel = new QFrame(this);
    NavigatorPanel->setObjectName("NavigatorPanel");
    static_cast<QFrame *>(NavigatorPanel)->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    WebBrowser = CreateWebPageView(NavigatorPanel);
    auto *nav = new QVBoxLayout(NavigatorPanel);
    nav->setContentsMargins(1, 1, 1, 1);
    if (WebBrowser)
        nav->addWidget(WebBrowser->Widget());
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CtrlPanel);
    layout->addWidget(NavigatorPanel, 1);
    layout->addWidget(StatusBar);

    BtnBack->OnClick = [this](QObject *) { BtnBackClick(); };
    BtnForward->OnClick = [this](QObject *) { BtnForwardClick(); };
    BtnHome->OnClick = [this](QObject *) { BtnHomeClick(); };
    BtnRefresh->OnClick = [this](QObject *) { BtnRefreshClick(); };
    BtnStop->OnClick = [this](QObject *) { BtnStopClick(); };
    // The activated signal comes from a user's choice and not from setEditText, so showing a
    // reached address does not navigate again.
    connect(URLComboBox, &QComboBox::activated, this, [this] { URLComboBoxClick(); });
    if (WebBrowser) {
        WebBrowser->OnNavigateComplete = [this](const QUrl &url) { WebBrowserNavigateComplete(url); };
        WebBrowser->OnStatusTextChange = [this](const QString &text) { WebBrowserStatusTextChange(text); };
        WebBrowser->OnProgressChange = [this](int progress, int max) { WebBrowserProgressChange(progress, max); };
    }
    move(0, 0);
}

void TSimpleWebBrowserForm::Navigate(const QString &url)
{
    // Pages that cannot be loaded show what the engine shows; errors are
    // not reported.
    if (WebBrowser)
        WebBrowser->Navigate(QUrl::fromUserInput(url, QString(), QUrl::AssumeLocalFile));
}

void TSimpleWebBrowserForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, such as a restore from minimised, and must
    // not reload the home page. The queued call runs once control is back in the event loop, so a
    // HomeURL set right after show() still counts.
    if (!e->spontaneous())
        QMetaObject::invokeMethod(this, &TSimpleWebBrowserForm::ShowHome, Qt::QueuedConnection);
}

void TSimpleWebBrowserForm::ShowHome()
{
    // Without a home address the view is left as it is, whereas the Home button navigates even
    // then.
    if (HomeURL.isEmpty())
        return;
    if (URLComboBox->findText(HomeURL, Qt::MatchFixedString) < 0)
        URLComboBox->addItem(HomeURL);
    URLComboBox->setEditText(HomeURL);
    Navigate(HomeURL);
}

void TSimpleWebBrowserForm::BtnBackClick()
{
    if (WebBrowser)
        WebBrowser->GoBack();
}

void TSimpleWebBrowserForm::BtnForwardClick()
{
    if (WebBrowser)
        WebBrowser->GoForward();
}

void TSimpleWebBrowserForm::BtnHomeClick()
{
    Navigate(HomeURL.isEmpty() ? QStringLiteral("127.0.0.1") : HomeURL);
}

void TSimpleWebBrowserForm::BtnRefreshClick()
{
    if (WebBrowser)
        WebBrowser->Refresh();
}

void TSimpleWebBrowserForm::BtnStopClick()
{
    if (WebBrowser)
        WebBrowser->Stop();
}

void TSimpleWebBrowserForm::URLComboBoxClick()
{
    Navigate(URLComboBox->currentText());
    if (WebBrowser)
        WebBrowser->Widget()->setFocus();
}

void TSimpleWebBrowserForm::WebBrowserNavigateComplete(const QUrl &url)
{
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // The match covers the whole text but ignores case. New addresses go to the end, so item 0 is
    // the oldest: with 20 entries a new one makes 21 and item 0 is dropped.
    if (URLComboBox->findText(address, Qt::MatchFixedString) < 0) {
        URLComboBox->addItem(address);
        if (URLComboBox->count() > 20)
            URLComboBox->removeItem(0);
    }
    StatusBar->showMessage(address);
    // Set last, because adding to an empty list or removing the current item can change the edit
    // text.
    URLComboBox->setEditText(address);
}

void TSimpleWebBrowserForm::WebBrowserStatusTextChange(const QString &text)
{
    StatusBar->showMessage(text);
}

void TSimpleWebBrowserForm::WebBrowserProgressChange(int Progress, int ProgressMax)
{
    // Both cases clear the line: -1 means the load has ended, and a maximum of 0 would divide by
    // zero. Otherwise 21 of 50 shows as "42.000000".
    if (Progress == -1 || ProgressMax == 0)
        StatusBar->clearMessage();
    else
        StatusBar->showMessage(QString::asprintf("%f", double(Progress) * 100 / ProgressMax));
}

void TSimpleWebBrowserForm::CtrlPanelResize()
{
    // Stretches the address box to 2 pixels from the panel's right edge: a panel 800 wide with the
    // box at 354 gives 444. The floor of 40 keeps it usable in a narrow window.
    URLComboBox->resize(std::max(40, CtrlPanel->width() - 2 - URLComboBox->x()), URLComboBox->height());
}

bool TSimpleWebBrowserForm::eventFilter(QObject *watched, QEvent *e)
{
    if (!URLComboBox) // still being built
        return QWidget::eventFilter(watched, e);
    if (watched == CtrlPanel && e->type() == QEvent::Resize)
        CtrlPanelResize();
    if (watched == URLComboBox->lineEdit() && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            URLComboBoxClick();
            // Consuming the key keeps the combo box from handling it too, which could start a
            // second navigation for a text already in its list.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TSimpleWebBrowserForm::closeEvent(QCloseEvent *e)
{
    TCloseAction action = caFree;
    if (OnClose)
        OnClose(this, action);
    // Runs whatever action OnClose chose. Neither handler may delete the form, as its members are
    // still used below.
    if (OnCloseCallback)
        OnCloseCallback(this);
    // Set anew on each close, so only caFree deletes the window; caNone keeps it open and the
    // other actions merely hide it.
    setAttribute(Qt::WA_DeleteOnClose, action == caFree);
    if (action == caNone)
        e->ignore();
    else
        QWidget::closeEvent(e);
}
