#pragma once
// The optional floating help button: a small picture that opens a column of
// choices (contents, help for a window, help for a control, exit); after a
// window or control choice, the next click elsewhere asks for help on what
// was clicked. It sees the program's events through its THtmlHelp.

#include <QPointer>
#include <QWidget>

#include <functional>

class QEvent;
class QFrame;
class QLabel;
class THelpButtonSubForm;
class THtmlHelp;

class THelpButtonForm : public QWidget {
    Q_OBJECT
public:
    // Inside Parent when one is given (positions in its coordinates), else a
    // borderless stay-on-top window on the screen.
    THelpButtonForm(QWidget *Parent, int Language, THtmlHelp *Owner, bool SupportAllControls);
    ~THelpButtonForm() override;

    int Language = 0;
    // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    int Corner = 0;
    bool MayClose = false;
    bool HasCloseButton = false;
    bool CloseAfterSelection = false;
    bool CloseOnEsc = false;
    bool OpenActive = false;
    std::function<void()> OnClosed, OnWantClose;
    THtmlHelp *HtmlHelp;
    // -1 none, 0 contents, 1 window, 2 control, 3 exit.
    int Selection = -1;
    bool SupportAllControls = true;
    // Screen point of the last left click.
    QPoint LastClick;

    // Moves the button into the corner of its parent (or of the screen's
    // work area).
    void PlaceInCorner(int Corner);
    bool Active() const { return m_active; }
    // Active: lowered, with its column open. Inactive: raised, the column
    // closed and a pending pick dropped.
    void SetActive(bool Value);
    THelpButtonSubForm *SubForm() const { return m_subForm; }
    // A window or control choice waits for the click that names it.
    bool PickPending() const { return m_pickPending; }
    // An event of the program; true when the button took it.
    bool ProcessMessage(QObject *Receiver, QEvent *Event);

    QFrame *Panel;
    QLabel *Image;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void openSubForm();
    void closeSubForm();
    void choice(int Index);
    void pick(QWidget *Clicked);
    void wantClose();
    bool owns(const QWidget *w) const;
    // The screen point lies on the button or its column.
    bool covers(const QPoint &Global) const;
    QRect area() const;

    bool m_active = false;
    bool m_pickPending = false;
    bool m_swallowKeyUp = false;
    bool m_swallowMouseUp = false;
    QPointer<THelpButtonSubForm> m_subForm;
};
