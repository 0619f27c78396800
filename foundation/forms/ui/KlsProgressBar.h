#pragma once
// A small borderless window over the main window that shows the progress of
// a long operation: a caption line, a percentage bar, the animated figure and
// a Cancel button. The percentage also shows in the application title. The
// operation creates it, sets caption and progress, polls Canceled between
// blocks and frees it at the end; the window never closes by itself.

#include <QWidget>

class QLabel;
class QTimer;
class THandleManPanel;
class TVclxButton;

// A horizontal percentage bar with its value written in the middle. A value
// set shows at once, but no sooner than 20 ms after the last one shown: an
// operation that steps through hundreds of blocks in a few milliseconds
// repaints (and, on X, sends) the bar at a frame rate, not at every step.
class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget *parent = nullptr);
    int Progress() const { return m_progress; }
    void SetProgress(int v);
    void SetForeColor(const QColor &c);
    void SetBackColor(const QColor &c);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void Show();

    int m_progress = 0;
    qint64 m_shownAt = -1; // ms of the monotonic clock; -1: never
    bool m_showPending = false;
    QColor m_fore{0, 0, 255};
    QColor m_back{0, 0, 0};
};

class TProgressBarForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressBarForm(QWidget *parent = nullptr);
    ~TProgressBarForm() override;

    int Progress() const;
    // 0..100; while 0 < value < 100 the application title shows it.
    void SetProgress(int value);
    QString Caption() const;
    void SetCaption(const QString &text);
    bool Canceled() const { return m_canceled; }
    void ResetCanceled() { m_canceled = false; }
    // Hidden and back to as it was built, for the next operation to show it
    // again: building the window anew for every short operation cost more
    // than the operation.
    void Rewind();

    // Over the main window's progress area (true) or off the screen (false).
    void PlaceProgressWindow(bool Show);
    // Whether this program is in the foreground and not minimised.
    virtual bool IsAppForeground() const;
    // Whether a long operation runs: some progress window shows. Idle work
    // on the documents waits meanwhile, as their stores change under it and
    // the operation's own event pumping would run it at every step.
    static bool OperationRunning() { return FShown > 0; }

    // Handlers (named as on the form).
    void StartupTimerTimer();
    void WindowPosTimerTimer();
    void MainPanelResize();
    void BtnCancelClick();

    QWidget *Panel1 = nullptr;
    QWidget *MainPanel = nullptr;
    QLabel *CaptionLabel = nullptr;
    TGauge *Gauge = nullptr;
    QWidget *AnimationPanel = nullptr;
    QWidget *CancelButtonPanel = nullptr;
    TVclxButton *BtnCancel = nullptr;
    QTimer *StartupTimer = nullptr;
    QTimer *WindowPosTimer = nullptr;
    THandleManPanel *Figure() const { return m_figure; }

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void FormCreate();
    void FormShow();
    void Layout();

    void Counted(bool Shown);

    static inline int FShown = 0;
    bool m_counted = false;
    bool m_canceled = false;
    THandleManPanel *m_figure = nullptr;
    int m_startupTicks = 0;
};
