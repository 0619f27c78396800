// The View and Window menus' commands on the MDI children, the default
// window position, hiding the program into the tray and bringing it back.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/KlsAppVisible.h"
#include "mainwindow/forms/KlsMainDisplays.h"
#include "mainwindow/forms/KlsMainSupport.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

std::function<bool()> TMainForm::TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

void TMainForm::BindViewCommands()
{
    BindItem("MnuViewCloseAll", [this] { MnuViewCloseAllClick(); });
    BindItem("MnuWindowCloseAll", [this] { MnuWindowCloseAllClick(); });
    BindItem("MnuWindowCascade", [this] { MnuWindowCascadeClick(); });
    BindItem("MnuWindowHTile", [this] { MnuWindowTileClick(true); });
    BindItem("MnuWindowVTile", [this] { MnuWindowTileClick(false); });
    BindItem("MnuWindowMinimize", [this] { MnuWindowMinimizeClick(); });
    BindItem("MnuWindowArrange", [this] { MnuWindowArrangeClick(); });
    BindItem("MnuViewDefaultPos", [this] { MnuViewDefaultPosClick(); });
    BindItem("MnuViewDefault", [this] { MnuViewDefaultClick(); });
    BindItem("MnuFileHide", [this] { HideToTray(); });
}

void TMainForm::MnuViewCloseAllClick()
{
    // Every document window once, editors too (each asks its own question);
    // one that refuses stays and the others still close.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow *child : MdiArea->subWindowList())
        children << child;
    for (const QPointer<QMdiSubWindow> &child : children)
        if (child)
            child->close();
    RequestMenuRefresh();
}

void TMainForm::MnuWindowCloseAllClick()
{
    // One at a time: a child that refuses to close (a cancelled save
    // question) ends the round and the others stay open.
    for (;;) {
        const QList<QMdiSubWindow *> children = MdiArea->subWindowList();
        if (children.isEmpty())
            break;
        children.first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (MdiArea->subWindowList().size() >= children.size())
            break;
    }
    UpdateStatusBar();
    UpdateControls(LastControlsState);
}

void TMainForm::MnuWindowCascadeClick()
{
    CascadeChildren();
}

void TMainForm::MnuWindowTileClick(bool Horizontal)
{
    // Horizontal tiling stacks the windows one above the other, vertical
    // tiling sets them side by side; minimized ones keep their place.
    QList<QMdiSubWindow *> children;
    for (QMdiSubWindow *child : MdiArea->subWindowList())
        if (!child->isMinimized() && child->isVisible())
            children << child;
    if (children.isEmpty())
        return;
    const QRect area = MdiArea->viewport()->rect();
    const int n = int(children.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *child = children[i];
        if (child->isMaximized())
            child->showNormal();
        if (Horizontal) {
            const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
            child->setGeometry(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
            child->setGeometry(left, 0, right - left, area.height());
        }
    }
}

void TMainForm::MnuWindowMinimizeClick()
{
    QMdiSubWindow *active = MdiArea->activeSubWindow();
    for (QMdiSubWindow *child : MdiArea->subWindowList())
        child->showMinimized();
    if (active)
        active->showMinimized();
}

void TMainForm::MnuWindowArrangeClick()
{
    // The check timer arranges them.
    ArrangeIconsPending = true;
}

void TMainForm::ArrangeIcons()
{
    // Minimized children in rows along the bottom edge, from the left.
    ArrangeIconsPending = false;
    const QRect area = MdiArea->viewport()->rect();
    int x = 0, y = -1;
    for (QMdiSubWindow *child : MdiArea->subWindowList()) {
        if (!child->isMinimized())
            continue;
        const QSize size = child->size();
        if (y < 0)
            y = area.bottom() + 1 - size.height();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        child->move(x, y);
        x += size.width();
    }
}

TCfgRect TMainForm::DefaultPositionRect(TCfgRect Area)
{
    while (Area.Right - Area.Left > 1000) {
        --Area.Right;
        ++Area.Left;
    }
    while (Area.Bottom - Area.Top > 750) {
        --Area.Bottom;
        if (Area.Top < 50)
            ++Area.Top;
    }
    return Area;
}

void TMainForm::MnuViewDefaultPosClick()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    Cfg.Position = DefaultPositionRect(
        TCfgRect{work.left(), work.top(), work.left() + work.width(), work.top() + work.height()});
    showNormal();
    ApplyRect(this, Cfg.Position, true);
}

void TMainForm::HideToTray()
{
    if (!TrayAvailable()) {
        // Nothing would bring the program back: it goes to the task bar instead.
        showMinimized();
        return;
    }
    AddTrayIcon();
    SetAppVisible(false);
}

void TMainForm::AddTrayIcon()
{
    if (TrayIcon)
        return;
    auto *icon = new QSystemTrayIcon(QApplication::windowIcon(), this);
    icon->setObjectName(QStringLiteral("TrayIcon"));
    icon->setToolTip(QStringLiteral("Klarisonic"));
    connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
        if (Reason == QSystemTrayIcon::Trigger || Reason == QSystemTrayIcon::DoubleClick
            || Reason == QSystemTrayIcon::Context)
            PostMessage(TMainMessage::TrayIcon);
    });
    icon->show();
    TrayIcon = icon;
}

void TMainForm::RemoveTrayIcon()
{
    delete TrayIcon;
    TrayIcon = nullptr;
}

void TMainForm::WMTrayIcon()
{
    RemoveTrayIcon();
    SetAppVisible(true);
    show();
    raise();
    activateWindow();
}

void TMainForm::WMBringToFront(QWidget *Window)
{
    if (!Window)
        return;
    Window->raise();
    Window->activateWindow();
}

void TMainForm::ExitImage1Click()
{
    close();
}
