/*
 * Edits an integer whose only store is the text itself: reading parses and limits it, and SetValue
 * writes the limited number back. A text change runs through TextChanged, which recolours the
 * background and then calls OnChange. Key presses are filtered before QLineEdit sees them, while
 * the arrow buttons and the Up and Down keys step the value. Typing may leave an invalid text
 * standing, shown in the error colour, until the control is left and the text is normalised.
 */
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

// --- arrows ------------------------------------------------------------------------

TVclxSpinButton::TVclxSpinButton(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::ArrowCursor);
    m_up = new QToolButton(this);
    m_up->setObjectName("UpButton");
    m_down = new QToolButton(this);
    m_down->setObjectName("DownButton");
    // The arrows never take the focus, so using them does not count as leaving the edit and
    // triggers neither normalising nor OnExit.
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    resize(15, 17);
}

void TVclxSpinButton::resizeEvent(QResizeEvent *)
{
    // The lower arrow gets the odd pixel: a height of 17 splits into 8 and 9.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

// --- edit ----------------------------------------------------------------------------

TVclxSpinEdit::TVclxSpinEdit(QWidget *parent) : QLineEdit(parent)
{
    m_color = palette().color(QPalette::Base);
    m_button = new TVclxSpinButton(this);
    connect(m_button->UpButton(), &QToolButton::clicked, this, [this] { UpClick(); });
    connect(m_button->DownButton(), &QToolButton::clicked, this, [this] { DownClick(); });
    // Connected before the first setText, so the initial "0" already passes through TextChanged
    // and sets the background.
    connect(this, &QLineEdit::textChanged, this, &TVclxSpinEdit::TextChanged);
    setText("0");
    // A minimum height that keeps the text readable, as four border widths,
    // the font height, a quarter of it and two pixels.
    const int fh = fontMetrics().height();
    const int sysFh = QFontMetrics(QApplication::font()).height();
    // With both fonts 16 pixels high this is 4 + 16 + 4 + 2 = 26.
    setMinimumHeight(4 + fh + std::min(fh, sysFh) / 4 + 2);
    resize(121, std::max(21, minimumHeight()));
}

void TVclxSpinEdit::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    const int bw = m_button->width();
    // Inside the edit's 2-pixel frame, at the right.
    m_button->setGeometry(width() - bw - 2, 2, bw, std::max(0, height() - 4));
    // Keeps long text from running underneath the arrows.
    setTextMargins(0, 0, bw + 3, 0);
}

// A text that is no int, including an empty or overflowing one, yields the minimum; a number
// outside the range yields the nearer limit. Both clear valid. With 1..10, "" reads as 1 and "42"
// as 10.
int TVclxSpinEdit::ReadValue(bool *valid) const
{
    bool ok = false;
    int v = text().toInt(&ok);
    *valid = ok;
    if (!ok)
        return m_minValue;
    bool clamped = false;
    v = LimitToRange(v, m_minValue, m_maxValue, &clamped);
    *valid = !clamped;
    return v;
}

int TVclxSpinEdit::Value() const
{
    bool valid;
    return ReadValue(&valid);
}

bool TVclxSpinEdit::IsValidText() const
{
    bool valid;
    ReadValue(&valid);
    return valid;
}

// An unchanged text emits no textChanged, so setting the value already shown does not call
// OnChange.
void TVclxSpinEdit::SetValue(int v)
{
    setText(QString::number(LimitToRange(v, m_minValue, m_maxValue)));
}

void TVclxSpinEdit::SetMinValue(int v)
{
    // Value still works with the old limits here. With 0..10 and an empty text it is 0, so a new
    // minimum of 5 writes "5".
    if (Value() < v)
        SetValue(v);
    m_minValue = v;
    UpdateColor();
}

void TVclxSpinEdit::SetMaxValue(int v)
{
    if (Value() > v)
        SetValue(v);
    m_maxValue = v;
    // A new limit can make the same text valid or invalid without any textChanged signal, so the
    // colour is refreshed by hand.
    UpdateColor();
}

void TVclxSpinEdit::SetEditorEnabled(bool v)
{
    m_editorEnabled = v;
    // Dropped text would bypass the key filter.
    setAcceptDrops(v);
}

void TVclxSpinEdit::SetColor(const QColor &c)
{
    m_color = c;
    UpdateColor();
}

void TVclxSpinEdit::SetErrorColor(const QColor &c)
{
    m_errorColor = c;
    UpdateColor();
}

void TVclxSpinEdit::UpdateColor()
{
    QPalette pal = palette();
    // IsValidText is virtual, so a derived edit is judged by its own parsing.
    pal.setColor(QPalette::Base, IsValidText() ? m_color : m_errorColor);
    setPalette(pal);
}

void TVclxSpinEdit::TextChanged()
{
    UpdateColor();
    if (OnChange)
        OnChange(this);
}

void TVclxSpinEdit::Beep()
{
    QApplication::beep();
}

// Steps from the limited value, not the raw text: with 1..10 and an increment of 1, an empty text
// becomes 2 and "42" becomes 10. Only read-only blocks this; the arrows still work without
// EditorEnabled.
void TVclxSpinEdit::UpClick()
{
    if (isReadOnly())
        Beep();
    else
        SetValue(Value() + m_increment);
}

void TVclxSpinEdit::DownClick()
{
    if (isReadOnly())
        Beep();
    else
        SetValue(Value() - m_increment);
}

bool TVclxSpinEdit::EditorAllows(QChar key, bool valid) const
{
    if (!valid)
        return false;
    if (m_editorEnabled)
        return true;
    // Character 3 from Ctrl+C passes, so copying still works; Backspace is 8 and would change the
    // text.
    return key.unicode() < 32 && key.unicode() != 8;
}

// Judges single characters only. "1-2" can be typed, and IsValidText then rejects it as a whole.
bool TVclxSpinEdit::IsValidChar(QChar key) const
{
    const ushort k = key.unicode();
    const bool valid = (k < 32 && k != 13) || key == '+' || key == '-' || (k >= '0' && k <= '9');
    return EditorAllows(key, valid);
}

void TVclxSpinEdit::keyPressEvent(QKeyEvent *e)
{
    // Enter is first the window's: its default button answers it. Only
    // when nothing there takes it does the edit refuse it as a character.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && window() != this) {
        // The window gets a copy, so its answer does not touch the accepted state of e. The check
        // against window() above keeps an edit that is itself a window from sending the key to
        // itself endlessly.
        QKeyEvent dialogKey(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), e->count());
        if (QCoreApplication::sendEvent(window(), &dialogKey) && dialogKey.isAccepted()) {
            e->accept();
            return;
        }
    }
    if (e->key() == Qt::Key_Up) {
        UpClick();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Down) {
        DownClick();
        e->accept();
        return;
    }
    const bool editAllowed = m_editorEnabled && !isReadOnly();
    // Cut and Paste arrive as control characters below 32, which IsValidChar would let through, so
    // they need their own check.
    if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste)) {
        if (editAllowed)
            QLineEdit::keyPressEvent(e);
        else
            e->accept();
        return;
    }
    if (e->key() == Qt::Key_Delete && !m_editorEnabled) {
        Beep();
        e->accept();
        return;
    }
    const QString t = e->text();
    // Delete can carry character 127 as its text, which the filter would refuse, so it is exempted
    // by key. Cursor keys have no text and pass straight on.
    if (!t.isEmpty() && e->key() != Qt::Key_Delete && !IsValidChar(t.at(0))) {
        Beep();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TVclxSpinEdit::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu *menu = createStandardContextMenu();
    if (!m_editorEnabled || isReadOnly()) {
        for (QAction *a : menu->actions()) {
            const QString name = a->objectName();
            if (name == "edit-cut" || name == "edit-paste" || name == "edit-delete")
                a->setEnabled(false);
        }
    }
    // popup returns at once, so the menu has to free itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void TVclxSpinEdit::mousePressEvent(QMouseEvent *e)
{
    // The middle button pastes the selection on X11.
    if (e->button() == Qt::MiddleButton && (!m_editorEnabled || isReadOnly())) {
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

// QLineEdit inserts the X11 selection on the release, so swallowing the press alone would not stop
// it.
void TVclxSpinEdit::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton && (!m_editorEnabled || isReadOnly())) {
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TVclxSpinEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    // With the left button down the user is placing the cursor by a click, which selecting
    // everything would undo.
    if (m_autoSelect && !(QApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
    else if (!m_autoSelect)
        deselect();
}

void TVclxSpinEdit::NormaliseText()
{
    SetValue(Value());
}

void TVclxSpinEdit::focusOutEvent(QFocusEvent *e)
{
    // A popup menu or another window taking over is no leaving of the control.
    const bool leaving = e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
    // Normalising comes before OnExit, so its handler reads the final text: "007" is already "7".
    if (leaving)
        NormaliseText();
    QLineEdit::focusOutEvent(e);
    if (leaving && OnExit)
        OnExit(this);
}
