#pragma once
// A small browser window on the web browser engine: back, forward, home,
// refresh and stop, an address list of the last 20 pages and a status line.
// Without the engine the window has no page view (WebBrowser is null) and
// its creator does without it.

#include "foundation/forms/controls/VclxTypes.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QStatusBar;
class TVclxButton;
class TWebPageView;

class TSimpleWebBrowserForm : public QWidget {
    Q_OBJECT
public:
    explicit TSimpleWebBrowserForm(QWidget *parent = nullptr);

    QString HomeURL;
    TCloseEvent OnClose;
    std::function<void(QObject *Sender)> OnCloseCallback;

    QWidget *CtrlPanel = nullptr;
    TVclxButton *BtnBack = nullptr;
    TVclxButton *BtnForward = nullptr;
    TVclxButton *BtnHome = nullptr;
    TVclxButton *BtnRefresh = nullptr;
    TVclxButton *BtnStop = nullptr;
    QLabel *URLLabel = nullptr;
    QComboBox *URLComboBox = nullptr;
    QWidget *NavigatorPanel = nullptr;
    TWebPageView *WebBrowser = nullptr;
    QStatusBar *StatusBar = nullptr;

    void Navigate(const QString &url);

    // Handlers (named as on the form).
    void BtnBackClick();
    void BtnForwardClick();
    void BtnHomeClick();
    void BtnRefreshClick();
    void BtnStopClick();
    void URLComboBoxClick();
    void WebBrowserNavigateComplete(const QUrl &url);
    void WebBrowserStatusTextChange(const QString &text);
    void WebBrowserProgressChange(int Progress, int ProgressMax);
    void CtrlPanelResize();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void ShowHome();
};
