// libklswebview.so: the browser engine's page view behind the small
// interface the program's browser window uses. Only this module links the
// engine, so the program pays for it only when a browser window opens.
#include "foundation/forms/ui/WebPageView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace {

class TWebEnginePageView final : public QWebEngineView, public TWebPageView {
public:
    explicit TWebEnginePageView(QWidget *Parent) : QWebEngineView(Parent)
    {
        setObjectName(QStringLiteral("WebBrowser"));
        connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl &Url) {
            if (OnNavigateComplete)
                OnNavigateComplete(Url);
        });
        connect(page(), &QWebEnginePage::linkHovered, this, [this](const QString &Link) {
            if (OnStatusTextChange)
                OnStatusTextChange(Link);
        });
        connect(this, &QWebEngineView::loadProgress, this, [this](int Percent) {
            if (OnProgressChange)
                OnProgressChange(Percent, 100);
        });
        connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
            if (OnProgressChange)
                OnProgressChange(-1, 100);
        });
    }

    QWidget *Widget() override { return this; }
    void Navigate(const QUrl &Url) override { load(Url); }
    void GoBack() override { back(); }
    void GoForward() override { forward(); }
    void Refresh() override { reload(); }
    void Stop() override { stop(); }
    QUrl Url() const override { return url(); }
    QString Title() const override { return title(); }
};

// The engine draws in a helper program of its own; without it, making a
// view would end the process.
bool HelperInstalled()
{
    const QString own = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (!own.isEmpty())
        return QFileInfo(own).isExecutable();
    const QString name = QStringLiteral("/QtWebEngineProcess");
    return QFileInfo(QCoreApplication::applicationDirPath() + name).isExecutable()
           || QFileInfo(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + name).isExecutable();
}

// Before the engine's first start in this process.
void PrepareEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // Run as root, the engine's sandbox cannot start.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The windows of a program started without the context the engine
    // shares its pictures through do not share it: the engine then draws
    // its pages in software.
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--disable-gpu")) {
            flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) TWebPageView *KlsCreateWebPageView(QWidget *Parent)
{
    if (!HelperInstalled())
        return nullptr;
    PrepareEngine();
    return new TWebEnginePageView(Parent);
}
