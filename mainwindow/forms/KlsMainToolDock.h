#pragma once
// The tool dock at the bottom of the main window: the analysis windows sit in
// it side by side, each in its own framed container with a splitter right of
// it, so the user can change their widths. Controls are laid out as the
// classic alignments would place them: a 2-pixel spacer at the left and at the
// bottom, the columns from left to right, the free space (the client spacer)
// after them.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QTimer;

// A bar the user drags: a vertical bar reports horizontal moves, a
// horizontal bar vertical ones (positive: right or down).
class TToolDockSplitter : public QWidget {
public:
    TToolDockSplitter(Qt::Orientation Orientation, QWidget *Parent);
    Qt::Orientation Orientation() const { return FOrientation; }
    std::function<void(int Delta)> OnMoved;
    // Width (vertical bar) or height (horizontal bar) of the bar.
    static constexpr int Thickness = 3;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    int Coordinate(QMouseEvent *Event) const;
    Qt::Orientation FOrientation;
    int FLast = 0;
    bool FDragging = false;
};

// The frame around one docked form: a 1-pixel border in its own colour and an
// inner panel that carries the form.
class TMyContainerPanel : public QWidget {
public:
    explicit TMyContainerPanel(QWidget *Parent);
    // Puts the form into the inner panel; the container takes the form's width.
    void SetForm(QWidget *Form);
    QWidget *Form() const { return FForm; }
    QWidget *InnerPanel() const { return FInner; }
    // The form's width became another: the container follows it.
    void FollowFormWidth();
    static constexpr int BorderWidth = 1;

protected:
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void InnerPanelResize();
    QWidget *FInner;
    QPointer<QWidget> FForm;
    // Set while the container itself changes sizes, so the inner panel's
    // resize does not feed back.
    int FInnerTag = 0;
};

class TKlsMainToolDockPanel : public QWidget {
public:
    explicit TKlsMainToolDockPanel(QWidget *Parent);

    // Adds the form as a new column at the right end (nothing for null or a
    // form already docked).
    void DockForm(QWidget *Form);
    // Takes the form out with its container and splitter; true when something
    // was removed.
    bool UndockForm(QWidget *Form);
    bool IsDocked(const QWidget *Form) const;
    // Only the spacers are left (or not even those).
    bool IsEmpty() const;

    // The parts, for the window that shows them and for tests.
    struct TColumn {
        QWidget *Form;
        TMyContainerPanel *Container;
        TToolDockSplitter *Splitter;
    };
    const std::vector<TColumn> &Columns() const { return FColumns; }
    // The free space right of the columns (null before the first docking).
    QWidget *ClientSpacer() const { return FClientSpacer; }
    // The number of controls the dock holds: the three spacers and two per column.
    int ControlCount() const;
    // One step of the 500 ms timer: containers follow their forms' widths.
    void TimerTick();
    static constexpr int SpacerSize = 2;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void CreateSpacers();
    void Arrange();
    int ClientSpacerWidth() const;

    QWidget *FLeftSpacer = nullptr;
    QWidget *FBottomSpacer = nullptr;
    QWidget *FClientSpacer = nullptr;
    std::vector<TColumn> FColumns;
    QTimer *FTimer;
};
