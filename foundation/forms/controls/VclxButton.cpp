/*
 * Implements the push buttons' shared behaviour in one base class and the drawing in two
 * subclasses. Mouse, keys, mnemonic shortcuts and the window's Enter and Esc all end in Click,
 * which settles a group button's down state, then calls OnClick and may close a modal dialog. A
 * program-wide behaviour decides whether the down state changes at the press or is recorded there
 * and applied by Click. Buttons with the same parent and group index keep each other in step by
 * messages. TVclxButton paints a cached face with glyph and caption on top, while TVclxGlyphButton
 * shows an image chosen by its state.
 */
#include "foundation/forms/controls/VclxButton.h"

#include "foundation/forms/controls/ImageList.h"
#include "foundation/forms/controls/VclxButtonUtils.h"

#include <QApplication>
#include <QCache>
#include <QtMath>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

// Shared by all buttons. The toggle-at-press way works with m_downAtPress, the other with
// m_pendingToggle, so a change in the middle of a press would finish it by the other way's rules.
static TVclxButtonBehaviour g_behaviour = TVclxButtonBehaviour::PendingToggle;

void TVclxCustomButton::SetBehaviour(TVclxButtonBehaviour b)
{
    g_behaviour = b;
}

TVclxButtonBehaviour TVclxCustomButton::Behaviour()
{
    return g_behaviour;
}

static bool togglesAtPress()
{
    return g_behaviour == TVclxButtonBehaviour::ToggleAtPress;
}

// The keys that press a focused button.
static bool isPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

TVclxCustomButton::TVclxCustomButton(QWidget *parent) : QWidget(parent)
{
    resize(75, 25);
    setFocusPolicy(Qt::StrongFocus);
    // The signal covers the whole application, so FocusChanged has to sort out changes in other
    // windows.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { FocusChanged(now); });
    WatchWindow();
}

TVclxCustomButton::~TVclxCustomButton()
{
    // QWidget's own destructor moves the focus: the news must not reach a
    // button that is already half gone.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void TVclxCustomButton::SetCaption(const QString &c)
{
    if (c == m_caption)
        return;
    m_caption = c;
    // The mnemonic and the size hint both derive from the caption, so layouts and the shortcut
    // must follow it.
    UpdateShortcut();
    updateGeometry();
    update();
}

QSize TVclxCustomButton::sizeHint() const
{
    // A plain push button's designed size, widened to its caption, so that
    // buttons placed in layouts (dialogs) show whole.
    // Without the mnemonic marks: each "&" goes unless another follows it.
    // Layouts ask for this many times while a window is built.
    QString shown;
    shown.reserve(m_caption.size());
    // "&Open" measures as "Open". In "A&&B" the first mark stays because another follows, and the
    // second goes, which gives "A&B".
    for (qsizetype i = 0; i < m_caption.size(); ++i)
        if (m_caption[i] != QLatin1Char('&') || (i + 1 < m_caption.size() && m_caption[i + 1] == QLatin1Char('&')))
            shown += m_caption[i];
    const int textWidth = fontMetrics().horizontalAdvance(shown);
    // Never below 75 by 25: a caption 50 pixels wide gives 66 and so 75, one of 100 gives 116.
    return QSize(std::max(75, textWidth + 16), std::max(25, fontMetrics().height() + 8));
}

void TVclxCustomButton::UpdateShortcut()
{
    // The old key is released first, or it would go on pressing the button after a caption change.
    // An id of 0 means that no shortcut is held.
    if (m_shortcutId != 0)
        releaseShortcut(m_shortcutId);
    m_shortcutId = 0;
    const QKeySequence key = QKeySequence::mnemonic(m_caption);
    if (!key.isEmpty())
        m_shortcutId = grabShortcut(key);
}

void TVclxCustomButton::SetStyle(TVclxButtonStyleFlags s)
{
    m_style = s;
    update();
}

void TVclxCustomButton::SetColor(const QColor &c)
{
    m_color = c;
    update();
}

void TVclxCustomButton::SetTabStop(bool value)
{
    m_tabStop = value;
    UpdateFocusPolicy();
}

void TVclxCustomButton::UpdateFocusPolicy()
{
    // The focus style outranks the tab stop. Where focus is allowed, a missing tab stop only takes
    // the button out of the Tab order and leaves click focus.
    if (!FocusStyleAllowsFocus())
        setFocusPolicy(Qt::NoFocus);
    else
        setFocusPolicy(m_tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

// --- groups -----------------------------------------------------------------

void TVclxCustomButton::SetGroupIndex(int index)
{
    if (index == m_groupIndex)
        return;
    m_groupIndex = index;
    // If this button is down, down siblings of the new group come up; they also take over its
    // AllowAllUp.
    BroadcastGroup();
}

void TVclxCustomButton::SetAllowAllUp(bool value)
{
    if (value == m_allowAllUp)
        return;
    m_allowAllUp = value;
    BroadcastGroup();
}

// Changes the down state within the group's rules. A button without a group cannot go down, and a
// down button whose group must keep one down cannot be released through here; it comes up when a
// sibling goes down.
void TVclxCustomButton::SetDown(bool value)
{
    if (m_groupIndex == 0)
        value = false;
    if (value == m_down)
        return;
    if (m_down && !m_allowAllUp)
        return;
    m_down = value;
    update();
    // Only going down concerns the siblings, so a release sends no message.
    if (value)
        BroadcastGroup();
}

void TVclxCustomButton::BroadcastGroup()
{
    if (m_groupIndex == 0 || !parentWidget())
        return;
    // A group reaches only as far as the direct children of one parent. The list includes this
    // button, which ignores its own message.
    const auto siblings = parentWidget()->findChildren<TVclxCustomButton *>(Qt::FindDirectChildrenOnly);
    for (TVclxCustomButton *b : siblings)
        b->GroupMessageReceived(m_groupIndex, this);
}

void TVclxCustomButton::GroupMessageReceived(int groupIndex, TVclxCustomButton *sender)
{
    if (sender == this || groupIndex != m_groupIndex)
        return;
    if (sender->Down() && m_down) {
        // Written directly because SetDown would refuse the release when AllowAllUp is off. It
        // also sends no message back, so a broadcast ends after one round.
        m_down = false;
        update();
    }
    // Keeps the setting equal across the group: the last sender's value holds for its members.
    m_allowAllUp = sender->AllowAllUp();
}

void TVclxCustomButton::RecordToggle()
{
    // 1 asks Click to put the button down, 0 to bring it up, and -1 elsewhere means nothing is
    // pending. Whether coming up is allowed is left to SetDown.
    m_pendingToggle = m_down ? 0 : 1;
}

// Every keyboard route calls this before Click. Depending on the behaviour, the state changes here
// or only in Click.
void TVclxCustomButton::KeyToggle()
{
    if (togglesAtPress())
        ApplyToggleRule();
    else
        RecordToggle();
}

void TVclxCustomButton::ApplyToggleRule()
{
    if (m_groupIndex < 1)
        return;
    // With AllowAllUp each press flips the state; without it a press can only put the button down.
    if (m_allowAllUp)
        SetDown(!m_down);
    else
        SetDown(true);
    update();
}

// --- click, default and cancel ----------------------------------------------

void TVclxCustomButton::Click()
{
    if (togglesAtPress()) {
        // Only a mouse press on a button that was already down is undone here. A key has toggled
        // already in KeyToggle and must not toggle a second time.
        if (m_mousePressed && m_groupIndex >= 1 && m_allowAllUp && m_downAtPress && m_down) {
            SetDown(false);
            update();
        }
    } else if (m_pendingToggle != -1) {
        // The new state is set before OnClick, so the handler sees it. The pending value is used
        // up even without a group, so a later Click with no press before it toggles nothing.
        if (m_groupIndex >= 1) {
            SetDown(m_pendingToggle == 1);
            update();
        }
        m_pendingToggle = -1;
    }
    // Guarded because OnClick may delete the form. It may delete this button as well, so no member
    // is touched after the handler.
    QPointer<QDialog> form = qobject_cast<QDialog *>(window());
    // Stored before OnClick, which leaves the handler the last word on the result.
    if (form)
        form->setResult(m_modalResult);
    if (OnClick)
        OnClick(this);
    // A modal form ends with the result it holds after OnClick, which may
    // have set it back to none to keep the form open.
    if (form && form->result() != mrNone && form->isModal() && form->isVisible())
        form->done(form->result());
}

void TVclxCustomButton::SetDefault(bool value)
{
    m_default = value;
    QWidget *w = window();
    const QWidget *focused = w->focusWidget();
    for (TVclxCustomButton *b : w->findChildren<TVclxCustomButton *>())
        b->UpdateActiveDefault(const_cast<QWidget *>(focused));
    // findChildren leaves out the window itself, which matters when the button is its own window.
    if (w == this)
        UpdateActiveDefault(const_cast<QWidget *>(focused));
}

void TVclxCustomButton::FocusChanged(QWidget *now)
{
    // Focus moving to another window leaves this window's mark as it was. A null widget passes and
    // lets the mark fall back to Default.
    if (now && now->window() != window())
        return;
    UpdateActiveDefault(now);
}

// Decides which button answers Enter. A focused button takes the part itself, otherwise it is the
// one with Default set: with the focus in an edit field a default OK button is active, and tabbing
// to a Cancel button moves the mark there. A focused QPushButton takes it from all the buttons of
// this class.
void TVclxCustomButton::UpdateActiveDefault(QWidget *focused)
{
    bool active;
    if (focused && (qobject_cast<QPushButton *>(focused) || qobject_cast<TVclxCustomButton *>(focused)))
        active = focused == this;
    else
        active = m_default;
    if (active != m_activeDefault) {
        m_activeDefault = active;
        update();
    }
}

// Moves the event filter to the window the button now belongs to. Besides ParentChange, it runs on
// Show, because moving an ancestor to another window sends this button no ParentChange. A button
// that is its own window installs no filter.
void TVclxCustomButton::WatchWindow()
{
    QWidget *w = window();
    if (w == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = nullptr;
    if (w != this) {
        w->installEventFilter(this);
        m_watchedWindow = w;
    }
}

// True from DialogKey swallows the key, so neither the window nor the filters still to be asked
// act on it; false lets it travel on.
bool TVclxCustomButton::eventFilter(QObject *watched, QEvent *e)
{
    // Keys that no control of the window took reach the window itself: Enter
    // and Esc then go to the default and the cancel button.
    if (watched == m_watchedWindow && e->type() == QEvent::KeyPress)
        return DialogKey(static_cast<QKeyEvent *>(e));
    return QWidget::eventFilter(watched, e);
}

bool TVclxCustomButton::DialogKey(QKeyEvent *e)
{
    // The keypad modifier is not in the mask, so Enter on the number pad counts as well.
    if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool esc = e->key() == Qt::Key_Escape;
    if (!((enter && m_activeDefault) || (esc && m_cancel)))
        return false;
    if (!CanFocus() || !isVisible())
        return false;
    // Same order as a real key press: toggle or record first, then click.
    KeyToggle();
    Click();
    return true;
}

bool TVclxCustomButton::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Shortcut:
        // A disabled or hidden button does nothing, but the event still counts as handled.
        if (isEnabled() && isVisible()) {
            KeyToggle();
            Click();
        }
        return true;
    case QEvent::ParentChange:
        WatchWindow();
        break;
    case QEvent::Show:
        // The active-default flag starts from Default when the window appears.
        WatchWindow();
        UpdateActiveDefault(window()->focusWidget());
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

// --- keyboard and mouse -----------------------------------------------------

void TVclxCustomButton::keyPressEvent(QKeyEvent *e)
{
    // Other keys are left to QWidget, which passes them up the parents; that is how Esc gets to
    // the window's filter.
    if (!isPressKey(e->key())) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Accepted even when nothing happens below, or Enter would travel on to the window and press
    // the default button too.
    e->accept();
    // Neither auto-repeat nor a second press key may toggle again while one is held.
    if (m_keyPressed || e->isAutoRepeat())
        return;
    m_keyPressed = true;
    KeyToggle();
    update();
}

void TVclxCustomButton::keyReleaseEvent(QKeyEvent *e)
{
    if (!isPressKey(e->key())) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    e->accept();
    if (e->isAutoRepeat())
        return;
    // The press is cleared before Click, whose handler may delete the button. A release whose
    // press went to another widget, or that follows a loss of focus, finds no press here and does
    // not click.
    const bool wasPressed = m_keyPressed;
    m_keyPressed = false;
    update();
    if (wasPressed && isVisible() && isEnabled() && hasFocus())
        Click();
}

void TVclxCustomButton::MouseDown(bool doubleClick)
{
    if (togglesAtPress()) {
        // Taken before SetDown changes it: Click, release and leave need to know whether this
        // press put the button down or found it so.
        m_downAtPress = m_down;
        if (m_groupIndex >= 1 && !m_down)
            SetDown(true);
    } else if (m_groupIndex >= 1) {
        RecordToggle();
    }
    m_mousePressed = true;
    // A plain press asks for its click through m_frameworkClick, a double click through
    // m_doubleClicked. mouseReleaseEvent serves the two in separate places.
    if (doubleClick)
        m_doubleClicked = true;
    else
        m_frameworkClick = true;
    if (isEnabled() && isVisible() && m_tabStop && CanFocus())
        setFocus(Qt::MouseFocusReason);
    update();
}

void TVclxCustomButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        MouseDown(false);
    QWidget::mousePressEvent(e);
}

void TVclxCustomButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    // For other buttons QWidget turns the double click into a mousePressEvent. A left one does not
    // take that road, or MouseDown would run for it as a plain press too.
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    // The handler may delete the button, so it is checked before the press is carried on.
    QPointer<TVclxCustomButton> self(this);
    if (OnDblClick)
        OnDblClick(this);
    if (self)
        MouseDown(true);
}

void TVclxCustomButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    const bool inside = rect().contains(e->position().toPoint());
    QPointer<TVclxCustomButton> self(this);
    // The click of a plain press comes before the release handling, as the
    // windowing system delivers it; a release outside cancels it.
    if (m_frameworkClick && inside) {
        // Cleared before Click, so that a handler running its own event loop does not find the
        // click still due.
        m_frameworkClick = false;
        Click();
        if (!self)
            return;
    }
    m_frameworkClick = false;
    if (togglesAtPress()) {
        // From here Click no longer sees a mouse press, so a double click leaves the release of a
        // button that was down to the lines below.
        m_mousePressed = false;
        if (m_doubleClicked) {
            Click();
            if (!self)
                return;
        }
        // Brings up a button that the press found down. After a plain click Click has done this
        // already, and SetDown then changes nothing.
        if (inside && m_groupIndex >= 1 && m_allowAllUp && m_downAtPress)
            SetDown(false);
    } else {
        // Drops what a press recorded if the release fell outside. A double click records the
        // toggle afresh, and Click applies it right away.
        m_pendingToggle = -1;
        if (m_doubleClicked) {
            RecordToggle();
            Click();
            if (!self)
                return;
        }
        m_mousePressed = false;
    }
    m_doubleClicked = false;
    update();
}

void TVclxCustomButton::enterEvent(QEnterEvent *e)
{
    m_hover = true;
    m_mouseInside = true;
    // Coming back with the press still held puts a group button down. Without a group SetDown
    // turns the request into up.
    if (m_mousePressed)
        SetDown(true);
    if (isEnabled())
        update();
    QWidget::enterEvent(e);
}

void TVclxCustomButton::leaveEvent(QEvent *e)
{
    // Takes back only a down state that this press brought about. SetDown refuses where the group
    // must keep one button down.
    if (togglesAtPress() && m_mousePressed && !m_downAtPress)
        SetDown(false);
    m_hover = false;
    m_mouseInside = false;
    if (isEnabled())
        update();
    QWidget::leaveEvent(e);
}

void TVclxCustomButton::focusInEvent(QFocusEvent *e)
{
    update();
    QWidget::focusInEvent(e);
}

void TVclxCustomButton::focusOutEvent(QFocusEvent *e)
{
    // The release may now go to another widget, so the press is given up and the pressed look with
    // it.
    m_keyPressed = false;
    update();
    QWidget::focusOutEvent(e);
}

void TVclxCustomButton::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) {
        // The hover look comes back only when the mouse next enters.
        m_hover = false;
        update();
    } else if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(e);
}

bool TVclxCustomButton::PressedLook() const
{
    // A mouse press shows only while the pointer is inside, so dragging out lets the button look
    // released unless it is down or a key is held.
    return m_down || (m_mousePressed && m_mouseInside) || m_keyPressed;
}

QColor TVclxCustomButton::BackgroundColor() const
{
    // The face paints its corners in the parent's colour so that they merge with the surroundings.
    const QWidget *p = parentWidget();
    return (p ? p->palette() : palette()).color(QPalette::Window);
}

// --- TVclxButton --------------------------------------------------------------

TVclxButton::TVclxButton(QWidget *parent) : TVclxCustomButton(parent)
{
    SetStyle(bsHover | bsRound);
}

void TVclxButton::SetGlyph(const QImage &glyph)
{
    m_glyph = glyph;
    // The bottom left pixel names the colour to be made transparent.
    m_transparentColor = glyph.isNull() ? QColor() : QColor(glyph.pixel(0, glyph.height() - 1));
    // A strip of square cells sets the count by itself: 64 by 16 gives 4, and 96 by 16 gives 6,
    // cut to 4. For 20 by 16 the count stays as it was, so SetNumGlyphs must come after SetGlyph
    // to override it.
    if (!glyph.isNull() && glyph.height() > 0 && glyph.width() % glyph.height() == 0)
        m_numGlyphs = std::clamp(glyph.width() / glyph.height(), 1, 4);
    m_glyphChanged = true;
    update();
}

void TVclxButton::SetImages(TImageList *images)
{
    m_images = images;
    m_glyphChanged = true;
    update();
}

void TVclxButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    m_glyphChanged = true;
    update();
}

void TVclxButton::SetColorHi(const QColor &c)
{
    m_colorHi = c;
    update();
}

void TVclxButton::SetFocusStyle(TVclxButtonFocusStyle s)
{
    m_focusStyle = s;
    // The new style may allow or forbid focus, and the policy has to follow.
    UpdateFocusPolicy();
    update();
}

void TVclxButton::SetFocusColor(const QColor &c)
{
    m_focusColor = c;
    update();
}

void TVclxButton::SetHoverColor(const QColor &c)
{
    m_hoverColor = c;
    update();
}

void TVclxButton::SetBorderColor(const QColor &c)
{
    m_borderColor = c;
    update();
}

void TVclxButton::SetNumGlyphs(int n)
{
    // The lower bound also keeps GlyphImage from dividing by zero.
    m_numGlyphs = std::clamp(n, 1, 4);
    m_glyphChanged = true;
    update();
}

void TVclxButton::SetLayout(TButtonLayout l)
{
    m_layout = l;
    update();
}

// Builds the masked glyph once and returns it from the cache until a setter marks it stale. The
// button's own glyph goes before the image list, and the result is null when neither yields a
// picture.
QImage TVclxButton::GlyphImage()
{
    if (!m_glyphChanged)
        return m_glyphCache;
    m_glyphChanged = false;
    m_glyphCache = QImage();
    if (!m_glyph.isNull()) {
        // Only the first cell of the strip is used: 16 pixels of a 64 pixel strip with 4 glyphs. A
        // strip narrower than its count gives 0 and no picture.
        const int gw = m_glyph.width() / m_numGlyphs;
        if (gw > 0)
            m_glyphCache = MaskedImage(m_glyph.copy(0, 0, gw, m_glyph.height()), m_transparentColor);
    } else if (m_images && m_imageIndex >= 0 && m_imageIndex < m_images->Count()) {
        const QImage img = m_images->Image(m_imageIndex);
        m_glyphCache = MaskedImage(img, QColor(img.pixel(0, img.height() - 1)));
    }
    return m_glyphCache;
}

void TVclxButton::paintEvent(QPaintEvent *)
{
    if (!parentWidget())
        return;
    QPainter p(this);
    Paint(p);
}

namespace {
// Single pixels and lines with inclusive ends, as the face rules count them.
struct Pixels {
    QPainter &p;
    void dot(int x, int y, const QColor &c)
    {
        p.setPen(c);
        p.drawPoint(x, y);
    }
    void hline(int x0, int x1, int y, const QColor &c)
    {
        // On very small buttons the ends cross, as with 4 to w - 5 at a width of 8. drawLine would
        // draw such a line backwards instead of leaving it out.
        if (x1 < x0)
            return;
        p.setPen(c);
        p.drawLine(x0, y, x1, y);
    }
    void vline(int x, int y0, int y1, const QColor &c)
    {
        if (y1 < y0)
            return;
        p.setPen(c);
        p.drawLine(x, y0, x, y1);
    }
    // The system's dotted focus rectangle on (l,t)-(r,b), right and bottom excluded.
    void focusRect(int l, int t, int r, int b, const QColor &c)
    {
        p.setPen(c);
        // All four sides take the pixels whose x + y is even, so the dots meet at the corners.
        // From (3,3) the top row has dots at x = 3, 5, 7 and so on.
        for (int x = l; x < r; ++x) {
            if ((x + t) % 2 == 0)
                p.drawPoint(x, t);
            if ((x + b - 1) % 2 == 0)
                p.drawPoint(x, b - 1);
        }
        for (int y = t; y < b; ++y) {
            if ((l + y) % 2 == 0)
                p.drawPoint(l, y);
            if ((r - 1 + y) % 2 == 0)
                p.drawPoint(r - 1, y);
        }
    }
};
} // namespace

namespace {
// Everything the face (background, gradient, border, frame and focus
// rectangle) is drawn from.
struct TButtonFace {
    int w, h;
    qreal dpr;
    // An invalid frame or focusDots leaves that part undrawn.
    QColor bg, border, top, bottom, frame, focusDots;
    bool enabled, round;

    // Packs every field into raw bytes, four ints and six colours. A field that Draw reads must
    // also go in here, or the cache would hand out a face drawn from other values. The flags tell
    // an invalid frame from a fully transparent one: enabled and round give 3, and a frame makes
    // it 7.
    QByteArray Key() const
    {
        QByteArray k;
        k.reserve(64);
        for (int v : {w, h, int(dpr * 100), int(enabled) | int(round) << 1 | int(frame.isValid()) << 2
                                                 | int(focusDots.isValid()) << 3})
            k.append(reinterpret_cast<const char *>(&v), sizeof v);
        for (const QColor &c : {bg, border, top, bottom, frame, focusDots}) {
            const QRgb v = c.isValid() ? c.rgba() : 0;
            k.append(reinterpret_cast<const char *>(&v), sizeof v);
        }
        return k;
    }

    // The order matters, since later parts paint over earlier ones: background and gradient, then
    // corners, border, outer edges, and last the frame and the focus dots.
    void Draw(QPainter &p) const
    {
        Pixels px{p};
        p.fillRect(QRect(0, 0, w, h), bg);
        DrawGradientLines(p, 2, 2, true, top, bottom, h - 4, w - 4);

        const QPoint corners[] = {{0, 0},         {1, 0},         {0, 1},         {w - 1, 0},     {w - 2, 0},
                                  {w - 1, 1},     {w - 1, 2},     {w - 1, h - 1}, {w - 1, h - 2}, {w - 2, h - 1},
                                  {0, h - 1},     {0, h - 2},     {1, h - 1},     {2, h - 1}};
        for (const QPoint &c : corners)
            px.dot(c.x(), c.y(), bg);

        if (round) {
            // The straight lines stop 4 pixels short of each end, at x = 4 to 70 for a width of
            // 75. The blended dots below round off the corners; each is mirrored by w - 1 - x, so
            // 3 pairs with w - 4.
            px.hline(4, w - 5, 1, border);
            px.hline(4, w - 5, h - 2, border);
            px.vline(1, 4, h - 5, border);
            px.vline(w - 2, 4, h - 5, border);
            const QColor b08 = BlendColor(border, bg, 0.8), b05 = BlendColor(border, bg, 0.5);
            for (const QPoint &c : {QPoint(3, 1), QPoint(1, 3), QPoint(w - 4, 1), QPoint(w - 2, 3),
                                    QPoint(3, h - 2), QPoint(1, h - 4), QPoint(w - 4, h - 2), QPoint(w - 2, h - 4)})
                px.dot(c.x(), c.y(), b08);
            for (const QPoint &c : {QPoint(1, 2), QPoint(2, 1), QPoint(w - 2, 2), QPoint(w - 3, 1),
                                    QPoint(1, h - 3), QPoint(2, h - 2), QPoint(w - 2, h - 3), QPoint(w - 3, h - 2)})
                px.dot(c.x(), c.y(), b05);
            px.dot(2, 2, BlendColor(top, border, 0.5));
            px.dot(w - 3, 2, BlendColor(top, border, 0.5));
            px.dot(2, h - 3, BlendColor(bottom, border, 0.5));
            px.dot(w - 3, h - 3, BlendColor(bottom, border, 0.5));
            const QColor t08 = BlendColor(top, border, 0.8), bt08 = BlendColor(bottom, border, 0.8);
            for (const QPoint &c : {QPoint(2, 3), QPoint(3, 2), QPoint(w - 3, 3), QPoint(w - 4, 2)})
                px.dot(c.x(), c.y(), t08);
            for (const QPoint &c : {QPoint(2, h - 4), QPoint(3, h - 3), QPoint(w - 3, h - 4), QPoint(w - 4, h - 3)})
                px.dot(c.x(), c.y(), bt08);
        } else {
            px.hline(1, w - 2, 1, border);
            px.hline(1, w - 2, h - 2, border);
            px.vline(1, 1, h - 2, border);
            px.vline(w - 2, 1, h - 2, border);
        }

        // A disabled button draws its outer edges in the background colour, which makes them
        // vanish.
        const QColor upperLeft = enabled ? BlendColor(bg, border, 0.9) : bg;
        if (round) {
            px.hline(2, w - 3, 0, upperLeft);
            px.vline(0, 2, h - 3, upperLeft);
            px.dot(1, 1, upperLeft);
            px.dot(w - 2, 1, upperLeft);
            px.dot(1, h - 2, upperLeft);
        } else {
            px.hline(0, w - 1, 0, upperLeft);
            px.vline(0, 0, h - 1, upperLeft);
            px.dot(1, 0, upperLeft);
            px.dot(w - 1, 1, upperLeft);
            px.dot(1, h - 1, upperLeft);
        }
        // Begins where the upper left edge stops: in the square shape the bottom row starts at x =
        // 2, as the two pixels before it belong to the other edge.
        const QColor lowerRight = enabled ? ShadeColor(bg, 1.3) : bg;
        if (round) {
            px.hline(3, w - 3, h - 1, lowerRight);
            px.vline(w - 1, 3, h - 3, lowerRight);
            px.dot(w - 2, h - 2, lowerRight);
        } else {
            px.hline(2, w - 1, h - 1, lowerRight);
            px.vline(w - 1, 2, h - 1, lowerRight);
        }

        if (frame.isValid()) {
            // Two pixels thick on each side. The lines start at 3 along their length, so the
            // blended corner pixel at (2,2) stays.
            for (int y : {2, 3, h - 3, h - 4})
                px.hline(3, w - 4, y, frame);
            for (int x : {2, 3, w - 3, w - 4})
                px.vline(x, 3, h - 5, frame);
        }
        if (focusDots.isValid())
            px.focusRect(3, 3, w - 3, h - 3, focusDots);
    }
};

// Faces drawn before, by what they were drawn from: a row of buttons shares
// a few faces, and a button disabled and enabled again (around every edit)
// finds both of its faces here instead of drawing them pixel by pixel anew.
QImage FaceImage(const TButtonFace &Face)
{
    // The limit is 2,097,152 pixels, room for about 1,118 faces of 75 by 25 at a ratio of 1.
    static QCache<QByteArray, QImage> cache(1 << 21); // cost: pixels
    const QByteArray key = Face.Key();
    // Returned by value, because the cache owns the image and may drop it at a later insert.
    if (const QImage *image = cache.object(key))
        return *image;
    // Rounded up so that no part of a pixel is cut off: 75 by 25 at a ratio of 1.25 gives 94 by
    // 32.
    QImage image(QSize(qCeil(Face.w * Face.dpr), qCeil(Face.h * Face.dpr)), QImage::Format_ARGB32_Premultiplied);
    // Set before painting, so that Draw can go on counting in logical pixels.
    image.setDevicePixelRatio(Face.dpr);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is copied into the cache.
        QPainter p(&image);
        Face.Draw(p);
    }
    const qsizetype cost = std::max<qsizetype>(1, qsizetype(image.width()) * image.height());
    // QCache deletes at once an object that costs more than its limit, so such a face is returned
    // without being stored.
    if (cost <= cache.maxCost())
        cache.insert(key, new QImage(image), cost);
    return image;
}
} // namespace

void TVclxButton::Paint(QPainter &p)
{
    const int w = width(), h = height();
    const QColor bg = BackgroundColor();
    const bool enabled = isEnabled();

    // The colours left empty here are invalid until set below; frame and focusDots may stay so.
    TButtonFace face{w, h, p.device() ? p.device()->devicePixelRatio() : 1.0, bg, {}, {}, {}, {}, {}, enabled,
                     bool(Style() & bsRound)};
    face.border = enabled ? m_borderColor : ShadeColor(bg, 0.8);
    if (!enabled) {
        face.top = face.bottom = ShadeColor(bg, 1.2);
    } else if (PressedLook()) {
        // Pressed, the two colours change ends and are both shaded, so the gradient runs the other
        // way.
        face.top = ShadeColor(Color(), 0.9);
        face.bottom = ShadeColor(m_colorHi, 0.9);
    } else {
        face.top = m_colorHi;
        face.bottom = Color();
    }
    const bool focused = hasFocus();
    // The hover frame goes before the focus frame, as there is only one. The focus dots are
    // decided separately and can appear with either.
    if (enabled && Hovered() && (Style() & bsHover))
        face.frame = m_hoverColor;
    else if (focused && (m_focusStyle == bfColor || m_focusStyle == bfDotColor))
        face.frame = m_focusColor;
    if (focused && (m_focusStyle == bfDot || m_focusStyle == bfDotColor))
        face.focusDots = palette().color(QPalette::WindowText);
    p.drawImage(0, 0, FaceImage(face));

    // Content: glyph and caption laid out in (4,4)-(w-4,h-4).
    const int left = 4, topY = 4, right = w - 4, bottomY = h - 4;
    const int cw = right - left, ch = bottomY - topY;
    // An odd pixel left over goes in front: 20 pixels between 4 and 71 leave 47, of which 24 come
    // before, so the start is 28.
    auto centre = [](int a, int b, int s) { return a + (b - a - s + 1) / 2; };
    const QString text = Caption();
    const bool hasText = !text.isEmpty();
    const QImage glyph = GlyphImage();
    const bool hasGlyph = !glyph.isNull();
    p.setFont(font());
    const QSize ts = hasText ? p.fontMetrics().size(Qt::TextShowMnemonic, text) : QSize();
    const int tw = ts.width(), th = ts.height();
    const int gw = glyph.width(), gh = glyph.height();
    int tx = 0, ty = 0, gx = 0, gy = 0;
    if (hasText && !hasGlyph) {
        tx = centre(left, right, tw);
        ty = centre(topY, bottomY, th);
    } else if (hasGlyph && !hasText) {
        gx = centre(left, right, gw);
        gy = centre(topY, bottomY, gh);
    } else if (hasGlyph && hasText) {
        // Along the layout's axis the two stand 2 pixels apart and centred
        // as a pair; across it each is centred on its own.
        auto pair = [](int start, int extent, int firstSize, int secondSize, int &first, int &second) {
            // For a start of 4, an extent of 67 and sizes 16 and 30, the first begins at 4 + 20 /
            // 2 = 14 and the second at 32.
            first = start + (extent - firstSize - secondSize - 1) / 2;
            second = first + firstSize + 2;
        };
        const bool sideBySide = m_layout == blGlyphLeft || m_layout == blGlyphRight;
        if (m_layout == blGlyphLeft)
            pair(left, cw, gw, tw, gx, tx);
        else if (m_layout == blGlyphRight)
            pair(left, cw, tw, gw, tx, gx);
        else if (m_layout == blGlyphTop)
            pair(topY, ch, gh, th, gy, ty);
        else
            pair(topY, ch, th, gh, ty, gy);
        if (sideBySide) {
            gy = centre(topY, bottomY, gh);
            ty = centre(topY, bottomY, th);
        } else {
            gx = centre(left, right, gw);
            tx = centre(left, right, tw);
        }
    }
    if (hasGlyph)
        p.drawImage(gx, gy, enabled ? glyph : GreyedImage(glyph));
    if (hasText) {
        p.setPen(enabled ? palette().color(QPalette::WindowText) : ShadeColor(bg, 0.8));
        // Reaches to the end of the content area, so a caption too long for it is clipped there.
        // This form of QRect includes its last corner, hence the - 1.
        p.drawText(QRect(QPoint(tx, ty), QPoint(right - 1, bottomY - 1)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, text);
    }
}

// --- TVclxGlyphButton ---------------------------------------------------------

TVclxGlyphButton::TVclxGlyphButton(QWidget *parent) : TVclxCustomButton(parent)
{
    SetStyle(bsHover);
}

void TVclxGlyphButton::SetStateGlyph(TState s, const QImage &glyph)
{
    m_glyphs[s] = glyph;
    // Kept per state, since each image may have a different corner colour.
    m_transparentColors[s] = glyph.isNull() ? QColor() : QColor(glyph.pixel(0, glyph.height() - 1));
    update();
}

void TVclxGlyphButton::SetFocusStyle(TVclxGlyphButtonFocusStyle s)
{
    m_focusStyle = s;
    UpdateFocusPolicy();
    if (isVisible())
        repaint();
}

void TVclxGlyphButton::SetTransparent(bool t)
{
    m_transparent = t;
    if (isVisible())
        repaint();
}

// Picks the image to show, hover before focus, and uses a hover or focus image only if one was
// set. Pressed and hovered without a gsHoverDown image, a focused button falls to gsFocusDown if
// it has that, else to gsDown. The disabled, down and normal states are returned unchecked, and
// Paint then draws a plain box if the image is missing.
TVclxGlyphButton::TState TVclxGlyphButton::CurrentState() const
{
    if (!isEnabled())
        return gsDisabled;
    auto has = [this](TState s) { return !m_glyphs[s].isNull(); };
    const bool focusShown = hasFocus() && m_focusStyle != TVclxGlyphButtonFocusStyle::bfNone;
    if (PressedLook()) {
        if (Hovered() && has(gsHoverDown))
            return gsHoverDown;
        if (focusShown && has(gsFocusDown))
            return gsFocusDown;
        return gsDown;
    }
    if (Hovered() && has(gsHover))
        return gsHover;
    if (focusShown && has(gsFocus))
        return gsFocus;
    return gsNormal;
}

void TVclxGlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Paint(p);
}

void TVclxGlyphButton::Paint(QPainter &p)
{
    const int w = width(), h = height();
    const TState s = CurrentState();
    const QImage &img = m_glyphs[s];
    if (!img.isNull()) {
        if (m_transparent)
            p.drawImage(0, 0, MaskedImage(img, m_transparentColors[s]));
        else
            p.drawImage(0, 0, img);
    } else {
        p.fillRect(rect(), Color());
        p.setPen(ShadeColor(Color(), 0.8));
        // The outline of drawRect covers one pixel more than the size given, so w - 1 and h - 1
        // end on the last column and row.
        p.drawRect(0, 0, w - 1, h - 1);
    }
    const bool focused = hasFocus();
    if (focused && (m_focusStyle == TVclxGlyphButtonFocusStyle::bfDot ||
                    m_focusStyle == TVclxGlyphButtonFocusStyle::bfDotGlyph)) {
        Pixels px{p};
        px.focusRect(2, 2, w - 2, h - 2, palette().color(QPalette::WindowText));
    }
    const QString text = Caption();
    if (!text.isEmpty()) {
        p.setFont(font());
        const QSize ts = p.fontMetrics().size(Qt::TextShowMnemonic, text);
        const int l = 2, t = 2, cw = w - 4, ch = h - 4;
        // Each half is rounded down by itself: at a width of 75 a caption of 21 starts at 2 + 35 -
        // 10 = 27.
        const int x = l + cw / 2 - ts.width() / 2, y = t + ch / 2 - ts.height() / 2;
        p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : QColor(128, 128, 128));
        p.drawText(QRect(x, y, ts.width(), ts.height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                   text);
    }
}
