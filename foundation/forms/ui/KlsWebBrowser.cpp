#include "foundation/forms/ui/KlsWebBrowser.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/WebPageView.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/core/text/Txtrsc.h"
#include "platform/core/DialogService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QLabel>
#include <QLibrary>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

bool WebBrowserAllowed = true;
bool WebBrowserWarnOnce = true;
static bool g_tested = false;
static bool g_available = false;

bool IsWebBrowserAvailable()
{
    if (!g_tested) {
        g_tested = true;
        if (!WebBrowserAllowed) {
            g_available = false;
        } else {
            QTextBrowser probe;
            g_available = true;
        }
    }
    return g_available;
}

void ResetWebBrowserAvailability()
{
    g_tested = false;
}

// The child fills the panel.
static void fill(QWidget *Panel, QWidget *child)
{
    if (!Panel->layout()) {
        auto *layout = new QVBoxLayout(Panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    Panel->layout()->addWidget(child);
    child->show();
}

// Only pages on this machine can be shown: a local file that exists.
static QUrl localPage(const QString &URL)
{
    QUrl url = QUrl::fromUserInput(URL, QString(), QUrl::AssumeLocalFile);
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
        return {};
    return url;
}

QTextBrowser *CreateWebBrowser(QWidget *Panel, const QString &URL, const QString &Title, const QString &Text1,
                               const QString &Text2, const QString &Text3)
{
    const QUrl url = Panel ? localPage(URL) : QUrl();
    if (url.isValid()) {
        auto *browser = new QTextBrowser(Panel);
        browser->setObjectName("WebBrowser");
        browser->setOpenExternalLinks(true);
        fill(Panel, browser);
        browser->setSource(url);
        return browser;
    }
    if (WebBrowserWarnOnce) {
        WebBrowserWarnOnce = false;
        kls::messageBox(Text1 + "\n" + Text2 + "\n\n" + Text3, Title, kls::MsgButtons::Ok, kls::MsgIcon::Warning);
    }
    return nullptr;
}

QWidget *CreateWebBrowserOrFallback(QWidget *Panel, const QString &URL, TNotifyEvent OnClick)
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + "klsgeneral.txr");
    if (WebBrowserAllowed) {
        if (QTextBrowser *b = CreateWebBrowser(Panel, URL, texts.GetText("ErrorActiveXWebBrowser"),
                                               texts.GetText("ErrorActiveXtext1"), texts.GetText("ErrorActiveXtext2"),
                                               texts.GetText("ErrorActiveXtext3")))
            return b;
    }
    auto *panel = new QFrame(Panel);
    panel->setObjectName("FallbackPanel");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont f("Arial");
    f.setPointSize(10);
    f.setBold(true);
    panel->setFont(f);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *caption = new QLabel(texts.GetText("ErrorActiveXWebBrowser"), panel);
    caption->setObjectName("Caption");
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    auto *button = new TVclxButton(panel);
    button->setObjectName("BtnURL");
    button->SetCaption(URL.toLower().replace("&", "&&")); // shown as it is, no accelerator
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(25);
    button->OnClick = OnClick;
    layout->addWidget(caption, 1);
    layout->addWidget(button);
    fill(Panel, panel);
    return panel;
}

// Qt's own modules set that context with this (exported, though in no
// public header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

QString WebPageViewModule;

TWebPageView *CreateWebPageView(QWidget *Parent)
{
    // One load per module file; a failed load is not tried again.
    static QString loadedFrom;
    static TCreateWebPageView create = nullptr;
    const QString file = WebPageViewModule.isEmpty() ? ProgramFolder() + QStringLiteral("libklswebview.so")
                                                     : WebPageViewModule;
    if (file != loadedFrom) {
        loadedFrom = file;
        // The engine shares its pictures through one context of the
        // application, which Qt makes at the start only when asked to (and
        // every start would pay for it); it must be there before the
        // engine is loaded.
        if (!QOpenGLContext::globalShareContext()) {
            auto *context = new QOpenGLContext(QCoreApplication::instance());
            context->create();
            qt_gl_set_global_share_context(context);
        }
        QLibrary module(file);
        // The engine's threads outlive any window: the module stays loaded.
        module.setLoadHints(QLibrary::PreventUnloadHint);
        create = reinterpret_cast<TCreateWebPageView>(module.resolve(CreateWebPageViewExport));
    }
    return create ? create(Parent) : nullptr;
}
