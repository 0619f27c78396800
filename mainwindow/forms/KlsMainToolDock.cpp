/*
 * Keeps a row of docked windows packed from the left, each in a framed container with a draggable
 * bar after it. Docking, undocking, a drag on a bar, a resize of the dock and the timer tick all
 * end in Arrange, which reads the containers' current widths and derives the positions from them.
 * A column's width is therefore kept only in its container, while its height comes from the dock.
 * Width changes travel both ways: from the container down to the form through the inner panel's
 * resize, and from the form up through the timer. A tag in the container keeps the two directions
 * from answering each other.
 */
#include "mainwindow/forms/KlsMainToolDock.h"


#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

// ---- TToolDockSplitter

TToolDockSplitter::TToolDockSplitter(Qt::Orientation Orientation, QWidget *Parent)
    : QWidget(Parent), FOrientation(Orientation)
{
    setCursor(Orientation == Qt::Vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    if (Orientation == Qt::Vertical)
        setFixedWidth(Thickness);
    else
        setFixedHeight(Thickness);
}

int TToolDockSplitter::Coordinate(QMouseEvent *Event) const
{
    // Global coordinates, because the bar itself moves during a drag and local ones would shift
    // with it.
    const QPointF p = Event->globalPosition();
    return int(FOrientation == Qt::Vertical ? p.x() : p.y());
}

void TToolDockSplitter::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    FLast = Coordinate(Event);
}

void TToolDockSplitter::mouseMoveEvent(QMouseEvent *Event)
{
    if (!FDragging)
        return;
    const int at = Coordinate(Event);
    // Reports the step since the last event, not since the press: a press at 300 followed by moves
    // to 304 and 310 gives 4 and then 6. OnMoved must therefore add to the current size.
    if (at != FLast && OnMoved)
        OnMoved(at - FLast);
    FLast = at;
}

void TToolDockSplitter::mouseReleaseEvent(QMouseEvent *)
{
    FDragging = false;
}

// ---- TMyContainerPanel

TMyContainerPanel::TMyContainerPanel(QWidget *Parent) : QWidget(Parent)
{
    setAutoFillBackground(true);
    // The inner panel covers everything but the border, so this window colour shows only as the
    // frame.
    QPalette frame = palette();
    frame.setColor(QPalette::Window, QColor(145, 155, 156));
    setPalette(frame);
    FInner = new QWidget(this);
    FInner->setObjectName(QStringLiteral("InnerPanel"));
    FInner->setAutoFillBackground(true);
    QPalette face = FInner->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    FInner->setPalette(face);
    FInner->installEventFilter(this);
}

void TMyContainerPanel::SetForm(QWidget *Form)
{
    FForm = Form;
    Form->setParent(FInner);
    Form->move(0, 0);
    // With the tag set, InnerPanelResize ignores a resize caused here, so the form keeps its own
    // width. A form of 200 pixels gives a container of 202.
    FInnerTag = 1;
    resize(Form->width() + 2 * BorderWidth, height());
    FInnerTag = 0;
    Form->resize(Form->width(), FInner->height());
    Form->show();
}

void TMyContainerPanel::resizeEvent(QResizeEvent *)
{
    FInner->setGeometry(rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth));
}

bool TMyContainerPanel::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FInner && Event->type() == QEvent::Resize)
        InnerPanelResize();
    return QWidget::eventFilter(Watched, Event);
}

void TMyContainerPanel::InnerPanelResize()
{
    // FForm turns null by itself when the form is destroyed; the empty container then has nothing
    // to size.
    if (!FForm || FInnerTag != 0)
        return;
    FInnerTag = 1;
    FForm->setGeometry(0, 0, FInner->width(), FInner->height());
    FInnerTag = 0;
}

void TMyContainerPanel::FollowFormWidth()
{
    // Differing widths mean the form resized itself. If it grew to 250 in an inner panel of 200,
    // the container becomes 252, and the tag keeps the form from being sized back meanwhile.
    if (!FForm || FForm->width() == FInner->width())
        return;
    FInnerTag = 1;
    resize(FForm->width() + 2 * BorderWidth, height());
    FInnerTag = 0;
}

// ---- TKlsMainToolDockPanel

TKlsMainToolDockPanel::TKlsMainToolDockPanel(QWidget *Parent) : QWidget(Parent), FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ToolDock"));
    // The timer follows the docked forms' widths: it runs only while a form
    // is docked, so an empty dock wakes nobody.
    FTimer->setInterval(500);
    connect(FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
}

void TKlsMainToolDockPanel::CreateSpacers()
{
    auto make = [this](QWidget *&Spacer, const char *Name) {
        if (!Spacer) {
            // Made once, at the first docking. A child added to a parent that is already visible
            // stays hidden until it is shown.
            Spacer = new QWidget(this);
            Spacer->setObjectName(QLatin1String(Name));
            Spacer->show();
        }
    };
    make(FLeftSpacer, "LeftSpacer");
    make(FBottomSpacer, "BottomSpacer");
    make(FClientSpacer, "ClientSpacer");
}

int TKlsMainToolDockPanel::ClientSpacerWidth() const
{
    // A dock 800 wide with one container of 300 and its 3-pixel splitter leaves 800 - 2 - 303 =
    // 495.
    int used = SpacerSize;
    for (const TColumn &c : FColumns)
        used += c.Container->width() + c.Splitter->width();
    return std::max(0, width() - used);
}

void TKlsMainToolDockPanel::DockForm(QWidget *Form)
{
    if (!Form || IsDocked(Form))
        return;
    CreateSpacers();
    // Cut to the free space; a full dock still gives the new column a width
    // the user can widen with its splitter.
    Form->resize(std::max(10, std::min(Form->width(), ClientSpacerWidth() - 8)),
                 Form->height());

    auto *container = new TMyContainerPanel(this);
    container->setObjectName(QStringLiteral("ToolDockContainer"));
    container->resize(container->width(), height() - SpacerSize);
    container->SetForm(Form);
    auto *splitter = new TToolDockSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("ToolDockSplitter"));
    // The splitter sizes the column left of it; at least 1 pixel wide.
    splitter->OnMoved = [this, container](int Delta) {
        // Only the width is set here; Arrange then shifts the columns to the right. The captured
        // container goes away together with this splitter in UndockForm.
        container->resize(std::max(1, container->width() + Delta), container->height());
        Arrange();
    };
    FColumns.push_back({Form, container, splitter});
    if (!FTimer->isActive())
        FTimer->start();
    Arrange();
    container->show();
    splitter->show();
}

bool TKlsMainToolDockPanel::UndockForm(QWidget *Form)
{
    if (!Form || !IsDocked(Form))
        return false;
    Form->hide();
    // The form must leave the inner panel before the container is deleted, or Qt would delete it
    // as a child.
    Form->setParent(nullptr);
    Form->move(Form->x(), -1000);
    bool removed = false;
    for (auto it = FColumns.begin(); it != FColumns.end();) {
        if (it->Form != Form) {
            ++it;
            continue;
        }
        for (QWidget *w : {static_cast<QWidget *>(it->Container), static_cast<QWidget *>(it->Splitter)}) {
            w->hide();
            w->setParent(nullptr);
            // Deletion waits for the event loop, so an event one of these widgets is still
            // handling can finish.
            w->deleteLater();
        }
        removed = true;
        it = FColumns.erase(it);
    }
    if (FColumns.empty())
        FTimer->stop();
    Arrange();
    return removed;
}

bool TKlsMainToolDockPanel::IsDocked(const QWidget *Form) const
{
    return Form && std::any_of(FColumns.begin(), FColumns.end(), [Form](const TColumn &c) { return c.Form == Form; });
}

int TKlsMainToolDockPanel::ControlCount() const
{
    return (FLeftSpacer ? 1 : 0) + (FBottomSpacer ? 1 : 0) + (FClientSpacer ? 1 : 0) + 2 * int(FColumns.size());
}

bool TKlsMainToolDockPanel::IsEmpty() const
{
    // The three spacers alone count 3 and the first column makes it 5, so anything below 4 means
    // no column.
    return ControlCount() < 4;
}

void TKlsMainToolDockPanel::TimerTick()
{
    for (const TColumn &c : FColumns)
        c.Container->FollowFormWidth();
    Arrange();
}

void TKlsMainToolDockPanel::resizeEvent(QResizeEvent *)
{
    Arrange();
}

void TKlsMainToolDockPanel::Arrange()
{
    // The three spacers are created together, so a missing left one means nothing was ever docked.
    if (!FLeftSpacer)
        return;
    const int h = std::max(0, height() - SpacerSize);
    FBottomSpacer->setGeometry(0, h, width(), SpacerSize);
    FLeftSpacer->setGeometry(0, 0, SpacerSize, h);
    int x = SpacerSize;
    for (const TColumn &c : FColumns) {
        // The container keeps its width. One of 202 starts at 2, its splitter at 204 and the next
        // column at 207.
        c.Container->setGeometry(x, 0, c.Container->width(), h);
        x += c.Container->width();
        c.Splitter->setGeometry(x, 0, c.Splitter->width(), h);
        x += c.Splitter->width();
    }
    FClientSpacer->setGeometry(x, 0, std::max(0, width() - x), h);
}
