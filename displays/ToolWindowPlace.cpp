/*
 * Turns a window style and its ini section into a size or a full rectangle, and writes the place
 * back under the same keys. The two functions must agree on keys and edge convention, or a window
 * would shift or grow with each run.
 */
#include "displays/ToolWindowPlace.h"

#include "foundation/config/KlsCfg.h"
#include "foundation/config/KlsCfgAccess.h"
#include "platform/core/IniFile.h"

#include <QWidget>

void PlaceToolWindow(QWidget *W, int StyleMode, const QString &Section, QSize Docked, QSize Floating,
                     const QRect &Placed)
{
    QSize size = Docked;
    if (StyleMode == 1) {
        // Changing the flags hides the widget, so it has to be shown after this call.
        W->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        size = Floating;
        TCfgRect saved;
        ReadIniFileRect(CfgIniFileName(), Section, QStringLiteral("Window"), saved);
        if (saved.Right - saved.Left > 10 && saved.Bottom - saved.Top > 10) {
            // Stored right and bottom edges are exclusive, QRect's inclusive: 100 to 300 becomes
            // 100 to 299, width 200.
            W->setGeometry(QRect(QPoint(saved.Left, saved.Top), QPoint(saved.Right - 1, saved.Bottom - 1)));
            // An invalid size keeps the resize below from overriding the restored rectangle.
            size = QSize();
        }
    } else if (StyleMode == 2) {
        size = Floating;
    } else {
        size.setWidth(TIniFile(CfgIniFileName()).ReadInteger(Section, QStringLiteral("DockWidth"), size.width()));
    }
    if (Placed.isValid() && !Placed.isEmpty())
        W->setGeometry(Placed);
    else if (size.isValid())
        W->resize(size);
}

void StoreToolWindowPlace(int StyleMode, const QString &Section, const QRect &Rect)
{
    if (!Rect.isValid())
        return;
    if (StyleMode == 1)
        WriteIniFileRect(CfgIniFileName(), Section, QStringLiteral("Window"),
                         TCfgRect{Rect.left(), Rect.top(), Rect.right() + 1, Rect.bottom() + 1});
    else if (StyleMode != 2)
        TIniFile(CfgIniFileName()).WriteInteger(Section, QStringLiteral("DockWidth"), Rect.width());
}
