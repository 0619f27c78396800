#pragma once
// A page view of the web browser engine. The engine is large and slow to
// load, so only a module of its own links it (libklswebview.so in the
// program folder); the program loads that module when a browser window is
// first opened, and this header is all the two share.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

class TWebPageView {
public:
    virtual ~TWebPageView() = default;

    // The view's widget, owned by the parent it was made with.
    virtual QWidget *Widget() = 0;
    virtual void Navigate(const QUrl &Url) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;
    // The page's address and title as the engine has them now.
    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;

    // Called only when assigned: a page reached (also one of history),
    // a status text (the link under the pointer), and the load's progress
    // (Progress of ProgressMax; -1 when the load has ended).
    std::function<void(const QUrl &Url)> OnNavigateComplete;
    std::function<void(const QString &Text)> OnStatusTextChange;
    std::function<void(int Progress, int ProgressMax)> OnProgressChange;
};

// The module's one export: a view in Parent, or null when the engine cannot
// make one.
using TCreateWebPageView = TWebPageView *(*)(QWidget *Parent);
inline constexpr const char *CreateWebPageViewExport = "KlsCreateWebPageView";
