#pragma once
// Web pages in a panel: local pages in a text browser, with a fallback panel
// (a notice and a button with the address) where a page cannot be shown.

#include "foundation/forms/controls/VclxTypes.h"

#include <QString>

class QTextBrowser;
class QWidget;
class TWebPageView;

// Process-wide: whether the browser control may be used (the start-up code
// clears it for "-X") and whether the failure warning is still to be shown.
extern bool WebBrowserAllowed;
extern bool WebBrowserWarnOnce;

// Decided at the first call and kept.
bool IsWebBrowserAvailable();
// Forgets the decision (tests change WebBrowserAllowed).
void ResetWebBrowserAvailability();

// A browser filling Panel that shows URL, or null when that fails; the first
// failure of the process shows a warning titled Title.
QTextBrowser *CreateWebBrowser(QWidget *Panel, const QString &URL, const QString &Title, const QString &Text1,
                               const QString &Text2, const QString &Text3);
// The browser, or a panel with a notice and a button showing URL whose click
// runs OnClick.
QWidget *CreateWebBrowserOrFallback(QWidget *Panel, const QString &URL, TNotifyEvent OnClick = {});

// The file of the web browser engine's module: "libklswebview.so" in the
// program folder unless set (tests name one that is not there).
extern QString WebPageViewModule;
// A page view of the web browser engine in Parent, or null when the engine
// cannot make one (its module or the engine missing). The module is loaded
// at the first call and kept.
TWebPageView *CreateWebPageView(QWidget *Parent);
