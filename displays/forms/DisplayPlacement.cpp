/*
 * Gives a display window its border, size and place by style, and carries its rectangle from one
 * run to the next. Apply reads the ini section when the window is built, Track notes the geometry
 * while the window stands normally, and Store writes the last noted one back. ToggleFullView swaps
 * flags and geometry, and its flag keeps Track from noting the full-screen rectangle.
 */
#include "displays/forms/DisplayPlacement.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "platform/core/IniFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

TDisplayPlacement::TDisplayPlacement(const QString &Section)
    : FSection(Section)
    , FStyleMode(ReadToolWindowsMode())
{
}

void TDisplayPlacement::Apply(QWidget *Form, QSize Floating, QSize Docked, const QRect &Placed)
{
    QSize size = Docked;
    if (FStyleMode == 1) {
        Form->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        size = Floating;
        TCfgRect saved;
        ReadIniFileRect(CfgIniFileName(), FSection, QStringLiteral("Window"), saved);
        if (saved.Right - saved.Left > 10 && saved.Bottom - saved.Top > 10) {
            // TCfgRect has exclusive right and bottom edges, QRect inclusive ones: Left 100 and
            // Right 600 give a QRect from 100 to 599, 500 wide. Store adds the 1 back.
            Form->setGeometry(QRect(QPoint(saved.Left, saved.Top), QPoint(saved.Right - 1, saved.Bottom - 1)));
            // An invalid size skips the resize and centring below.
            size = QSize();
        }
    } else if (FStyleMode == 2) {
        size = Floating;
    } else {
        // Borderless and docked once the tool dock exists; a window of its own until then.
        size.setWidth(std::max(MinDockedWidth, TIniFile(CfgIniFileName()).ReadInteger(FSection, QStringLiteral("DockWidth"), size.width())));
    }
    if (Placed.isValid() && !Placed.isEmpty())
        Form->setGeometry(Placed);
    else if (size.isValid()) {
        Form->resize(size);
        // A floating window without a rectangle of its own starts in the
        // middle of the screen.
        if (FStyleMode == 1)
            if (const QScreen *screen = Form->screen() ? Form->screen() : QGuiApplication::primaryScreen())
                Form->move(screen->geometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void TDisplayPlacement::Track(const QWidget *Form)
{
    if (!FFullView && Form->windowState() == Qt::WindowNoState && FStyleMode != 2)
        FWindowRect = Form->geometry();
}

void TDisplayPlacement::Store() const
{
    // Nothing was tracked, so the stored entry stays as it is.
    if (!FWindowRect.isValid())
        return;
    if (FStyleMode == 1)
        WriteIniFileRect(CfgIniFileName(), FSection, QStringLiteral("Window"),
                         TCfgRect{FWindowRect.left(), FWindowRect.top(), FWindowRect.right() + 1, FWindowRect.bottom() + 1});
    else if (FStyleMode != 2)
        TIniFile(CfgIniFileName()).WriteInteger(FSection, QStringLiteral("DockWidth"), FWindowRect.width());
}

bool TDisplayPlacement::ToggleFullView(QWidget *Form)
{
    if (!FFullView) {
        FFullView = true;
        FNormalFlags = Form->windowFlags();
        FNormalGeometry = Form->geometry();
        Form->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // setWindowFlags hides the window, so it must be shown again, here and on the way back.
        Form->showMaximized();
        return true;
    }
    if (FStyleMode == 2)
        return false;
    FFullView = false;
    Form->setWindowFlags(FNormalFlags);
    Form->setWindowState(Qt::WindowNoState);
    Form->setGeometry(FNormalGeometry);
    Form->show();
    return true;
}
