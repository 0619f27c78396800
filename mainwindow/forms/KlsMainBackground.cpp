/*
 * Paints a picture behind the document windows by filtering the events of the area's viewport. A
 * resize asks for a full repaint; a paint loads the picture on demand, draws it and is then
 * swallowed, so the area does not paint over it. While the switch is off, the window is hidden or
 * no picture could be loaded, events go on to the area's own handling. DrawnRect tells where the
 * last picture went.
 */
#include "mainwindow/forms/KlsMainBackground.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/ui/KlsDraw.h"

#include <QEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>

namespace {

const QString DefaultPicture = QStringLiteral("bkws.jpg");

} // namespace

TMainBackground::TMainBackground(QMdiArea *Area, TCfg &Cfg) : QObject(Area), FArea(Area), FCfg(Cfg)
{
    Area->viewport()->installEventFilter(this);
}

bool TMainBackground::LoadPicture()
{
    if (!FPicture.isNull())
        return true;
    if (FTried)
        return false;
    // Set before the load, so a failed attempt counts too and later paints don't go to the disk
    // again until DropPicture clears it.
    FTried = true;
    QString file = FCfg.BkImageFile;
    if (!file.contains(QLatin1Char('/')))
        file = ProgramFolder() + file;
    if (!QFileInfo::exists(file)) {
        // The fallback name goes into the configuration as well, replacing the name that was not
        // found.
        FCfg.BkImageFile = DefaultPicture;
        file = ProgramFolder() + DefaultPicture;
    }
    // Any other file is read by its contents: a bitmap, or one of the
    // other kinds the settings dialog offers (.jpeg, .png).
    const bool jpeg = QFileInfo(file).suffix().toLower() == QLatin1String("jpg");
    QImage picture;
    if (picture.load(file, jpeg ? "JPG" : nullptr))
        FPicture = picture;
    return !FPicture.isNull();
}

void TMainBackground::DropPicture()
{
    FPicture = QImage();
    FTried = false;
    DrawnRect = QRect();
}

bool TMainBackground::eventFilter(QObject *Watched, QEvent *Event)
{
    // Until the window shows, the area keeps its own background.
    if (Watched != FArea->viewport() || !FCfg.BkImage || !FArea->window()->isVisible())
        return QObject::eventFilter(Watched, Event);
    if (Event->type() == QEvent::Resize) {
        // The scaled picture depends on the whole client size, so the newly exposed strip alone is
        // not enough.
        FArea->viewport()->update();
        return false;
    }
    if (Event->type() != QEvent::Paint)
        return false;
    if (!LoadPicture())
        return false;
    for (const QMdiSubWindow *child : FArea->subWindowList())
        if (child->isMaximized()) {
            DrawnRect = QRect();
            return true;
        }
    auto *paint = static_cast<QPaintEvent *>(Event);
    QPainter p(FArea->viewport());
    p.setClipRegion(paint->region());
    const QRect client = FArea->viewport()->rect();
    DrawBitmapScaledCentered(p, client, FPicture, true, true, DrawnRect);
    // What the picture leaves uncovered gets the area's own brush.
    const QRegion rest = QRegion(client).subtracted(QRegion(DrawnRect));
    for (const QRect &r : rest)
        p.fillRect(r, FArea->background());
    return true;
}
