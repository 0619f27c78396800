/*
 * Runs the floating help button: pressing it opens a column of choices, and two of these arm a
 * pick, in which the next left click outside names the window or control to explain.
 * ProcessMessage must see application events before their receivers do, and true means the event
 * is swallowed. Selection, the pending pick and the open column are shared state, and
 * SetActive(false) resets all three. The button never closes itself: it asks through OnWantClose,
 * and its owner must set MayClose first.
 */
#include "foundation/forms/help/HtmlHelpButtonForm.h"

#include "foundation/forms/help/HtmlHelp.h"
#include "foundation/forms/help/HtmlHelpButtonSubForm.h"
#include "foundation/forms/help/HtmlHelpControlSearch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

THelpButtonForm::THelpButtonForm(QWidget *Parent, int Language, THtmlHelp *Owner, bool SupportAllControls)
    : QWidget(Parent, Parent ? Qt::Widget : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Language(Language), HtmlHelp(Owner), SupportAllControls(SupportAllControls)
{
    setObjectName(QStringLiteral("HelpButtonForm"));
    setFixedSize(34, 34);
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::Panel);
    Panel->setLineWidth(1);
    Panel->setGeometry(0, 0, 34, 34);
    Image = new QLabel(Panel);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    Image->resize(32, 32);
    // SetActive ignores a value that is already set, so the state starts as true to make this
    // first call draw the raised look.
    m_active = true;
    SetActive(false);
}

// The column is not a child of the button, and the override cursor belongs to the whole
// application, so neither would go away with the button by itself.
THelpButtonForm::~THelpButtonForm()
{
    closeSubForm();
    if (m_pickPending)
        QApplication::restoreOverrideCursor();
}

// The result is in the coordinates that move and geometry use: the parent's for an embedded
// button, the screen's for a separate window.
QRect THelpButtonForm::area() const
{
    if (parentWidget())
        return parentWidget()->rect();
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Bit 1 of the corner means right and bit 2 bottom: 0 is top left, 3 bottom right, and values
// outside 1 to 3 land top left. QRect::right is the last pixel inside, hence the + 1: a parent 800
// wide gives 799 + 1 - 34 = 766.
void THelpButtonForm::PlaceInCorner(int Value)
{
    Corner = Value;
    const QRect a = area();
    move(Corner == 1 || Corner == 3 ? a.right() + 1 - width() : a.left(),
         Corner == 2 || Corner == 3 ? a.bottom() + 1 - height() : a.top());
}

void THelpButtonForm::SetActive(bool Value)
{
    if (Value == m_active)
        return;
    m_active = Value;
    Panel->setFrameShadow(Value ? QFrame::Sunken : QFrame::Raised);
    Image->move(Value ? 2 : 1, Value ? 2 : 1);
    Image->setAutoFillBackground(Value);
    if (Value) {
        openSubForm();
        return;
    }
    closeSubForm();
    if (m_pickPending) {
        m_pickPending = false;
        QApplication::restoreOverrideCursor();
    }
    Selection = -1;
}

void THelpButtonForm::openSubForm()
{
    closeSubForm();
    auto *column = new THelpButtonSubForm(parentWidget(), Language, HasCloseButton);
    column->OnSelect = [this](int Index) { choice(Index); };
    column->OnClose = [this] { m_subForm = nullptr; };
    // Below the button in the upper half, else above it.
    const QRect r = geometry();
    // With a parent 600 high, a button at the top ends at pixel 33 and the column starts at 34; a
    // button at 566 with a column 200 high puts it at 366.
    const bool upper = r.center().y() < area().center().y();
    column->move(r.left(), upper ? r.bottom() + 1 : r.top() - column->height());
    m_subForm = column;
    column->show();
    column->raise();
    if (column->isWindow())
        column->activateWindow();
    column->BtnHelpContent->setFocus();
}

void THelpButtonForm::closeSubForm()
{
    if (!m_subForm)
        return;
    THelpButtonSubForm *column = m_subForm;
    // The pointer and callbacks are cleared before close, so the closing column cannot call back
    // into this form.
    m_subForm = nullptr;
    column->OnSelect = nullptr;
    column->OnClose = nullptr;
    column->close();
}

void THelpButtonForm::choice(int Index)
{
    Selection = Index;
    switch (Index) {
    case 0:
        SetActive(false);
        HtmlHelp->ShowContent();
        if (CloseOnEsc)
            wantClose();
        break;
    case 1:
    case 2:
        // Switching between choices 1 and 2 during a pick must not push a second override cursor,
        // because SetActive restores just one.
        if (!m_pickPending)
            QApplication::setOverrideCursor(Qt::WhatsThisCursor);
        m_pickPending = true;
        break;
    case 3:
        wantClose();
        break;
    default:
        SetActive(false);
        break;
    }
}

void THelpButtonForm::pick(QWidget *Clicked)
{
    // Saved first, because SetActive(false) resets Selection to -1.
    const int chosen = Selection;
    SetActive(false);
    if (chosen == 1) {
        HtmlHelp->ShowWindowHelp(Clicked);
        return;
    }
    const HtmlHelpKit::THelpContext ctx = HtmlHelpKit::FindHelpContext(Clicked, &LastClick);
    // Without a control of its own, the click falls back to window help: for the help form found,
    // else the main form, else the clicked widget's window.
    if (!ctx.Control || HtmlHelpKit::IsHelpForm(ctx.Control)) {
        QWidget *form = ctx.Control ? ctx.Control : HtmlHelp->MainForm.data();
        HtmlHelp->ShowWindowHelp(form ? form : Clicked->window());
        return;
    }
    // Every Qt control has a window of its own: help for that control.
    HtmlHelp->ShowControlHelp(ctx.Control);
}

void THelpButtonForm::wantClose()
{
    if (OnWantClose)
        OnWantClose();
}

bool THelpButtonForm::owns(const QWidget *w) const
{
    return w == this || isAncestorOf(w) || (m_subForm && (w == m_subForm || m_subForm->isAncestorOf(w)));
}

// Goes by screen position rather than by receiver, and counts only visible widgets.
bool THelpButtonForm::covers(const QPoint &Global) const
{
    const auto on = [&Global](const QWidget *w) {
        return w && w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(Global);
    };
    return on(this) || on(m_subForm);
}

bool THelpButtonForm::ProcessMessage(QObject *Receiver, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::KeyRelease:
        // Swallows the release that follows an Escape taken below, so no other window sees half a
        // keystroke.
        if (!m_swallowKeyUp)
            return false;
        m_swallowKeyUp = false;
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(Event)->key() != Qt::Key_Escape || !CloseOnEsc || m_pickPending)
            return false;
        m_swallowKeyUp = true;
        wantClose();
        return true;
    // CloseOnEsc covers more than the key: leaving the application closes the button too, unless a
    // pick is pending.
    case QEvent::ApplicationDeactivate:
        if (CloseOnEsc && !m_pickPending)
            wantClose();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *w = qobject_cast<QWidget *>(Receiver);
        // Qt delivers a mouse press to the native window object before the widget; only the
        // widget's turn counts.
        if (!w)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(Event);
        const QPoint at = mouse->globalPosition().toPoint();
        // A press no control took goes on to the parents: where it happened
        // tells whether it is on the button or its column.
        const bool inside = owns(w) || covers(at);
        const bool left = mouse->button() == Qt::LeftButton;
        if (left)
            LastClick = at;
        if (m_pickPending) {
            // Other mouse buttons pass through and leave the pick pending, as do clicks on the
            // button or column, where the choice can still be changed.
            if (!left || inside)
                return false;
            // The click names the window or control; the clicked control
            // itself must not act on it.
            m_swallowMouseUp = true;
            pick(w);
            return true;
        }
        // With CloseOnEsc, a right click anywhere or a left click outside asks to close; without
        // it, a left click outside only folds the column away. The click still reaches its
        // receiver.
        if (CloseOnEsc && (mouse->button() == Qt::RightButton || (left && !inside)))
            wantClose();
        else if (left && !inside)
            SetActive(false);
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Pairs with the press that pick consumed, so the clicked control gets no release without
        // a press.
        if (!m_swallowMouseUp || static_cast<QMouseEvent *>(Event)->button() != Qt::LeftButton)
            return false;
        m_swallowMouseUp = false;
        return true;
    default:
        return false;
    }
}

void THelpButtonForm::mousePressEvent(QMouseEvent *e)
{
    // A press only switches the button on; pressing it again while active changes nothing.
    if (e->button() == Qt::LeftButton && !m_active)
        SetActive(true);
}

void THelpButtonForm::closeEvent(QCloseEvent *e)
{
    // Only the owner closes the button.
    if (!MayClose) {
        e->ignore();
        return;
    }
    // Its column and a pending pick (with the help cursor) go with it.
    SetActive(false);
    if (OnClosed)
        OnClosed();
    e->accept();
}
