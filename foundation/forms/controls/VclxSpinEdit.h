#pragma once
// A single-line edit for an integer with an embedded pair of up/down arrows,
// range limits and an increment; its background turns to an error colour
// while the typed text is not a number within the range.

#include "foundation/forms/controls/VclxTypes.h"

#include <QColor>
#include <QLineEdit>

#include <algorithm>

class QToolButton;

// v limited to Min..Max (no range when both are equal); Clamped tells
// whether it lay outside.
template <class T> T LimitToRange(T v, T Min, T Max, bool *Clamped = nullptr)
{
    const bool outside = Min != Max && (v < std::min(Min, Max) || v > std::max(Min, Max));
    if (Clamped)
        *Clamped = outside;
    return outside ? std::clamp(v, std::min(Min, Max), std::max(Min, Max)) : v;
}

// The up/down arrow pair at the right of a spin edit; held arrows repeat.
class TVclxSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TVclxSpinButton(QWidget *parent);
    QToolButton *UpButton() const { return m_up; }
    QToolButton *DownButton() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QToolButton *m_up;
    QToolButton *m_down;
};

class TVclxSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TVclxSpinEdit(QWidget *parent = nullptr);

    int MinValue() const { return m_minValue; }
    void SetMinValue(int v);
    int MaxValue() const { return m_maxValue; }
    void SetMaxValue(int v);
    // The text as a number; MinValue when it is none, the nearer limit when
    // it lies outside the range (no range when both limits are equal).
    int Value() const;
    void SetValue(int v);
    int Increment() const { return m_increment; }
    void SetIncrement(int v) { m_increment = v; }

    bool EditorEnabled() const { return m_editorEnabled; }
    void SetEditorEnabled(bool v);
    QColor Color() const { return m_color; }
    void SetColor(const QColor &c);
    QColor ErrorColor() const { return m_errorColor; }
    void SetErrorColor(const QColor &c);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool v) { m_autoSelect = v; }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
    // 0: no limit.
    void SetMaxLength(int n) { setMaxLength(n > 0 ? n : 32767); }
    Qt::Alignment Alignment() const { return alignment() & Qt::AlignHorizontal_Mask; }
    void SetAlignment(Qt::Alignment a) { setAlignment((a & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter); }

    virtual bool IsValidChar(QChar key) const;
    virtual void UpClick();
    virtual void DownClick();
    virtual bool IsValidText() const;

    TVclxSpinButton *Button() const { return m_button; }

    TNotifyEvent OnChange;
    TNotifyEvent OnExit;

protected:
    // Rewrites the text from Value (normalised and clamped) on leaving.
    virtual void NormaliseText();
    // Refusal rule shared by both edits: without EditorEnabled only control
    // characters other than Backspace pass.
    bool EditorAllows(QChar key, bool valid) const;
    void UpdateColor();
    static void Beep();

    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void TextChanged();
    int ReadValue(bool *valid) const;

    int m_minValue = 0;
    int m_maxValue = 0;
    int m_increment = 1;
    bool m_editorEnabled = true;
    QColor m_color;
    QColor m_errorColor{255, 0, 0};
    bool m_autoSelect = true;
    TVclxSpinButton *m_button;
};
