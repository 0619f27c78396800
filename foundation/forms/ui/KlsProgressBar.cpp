/*
 * Shows the progress of a long operation in a small frameless window with a gauge, a cancel button
 * and an animated figure. SetProgress feeds the gauge, which limits its own repaints, and puts the
 * percentage into the application's display name. Showing the window places it and starts
 * StartupTimer, which builds the figure in steps and then hands over to WindowPosTimer, which
 * keeps the window in place. Both timers and the delayed repaints need a running event loop.
 * Rewind resets the window for another operation.
 */
#include "foundation/forms/ui/KlsProgressBar.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/Handman.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "foundation/forms/ui/KlsProgressRect.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

// --- gauge ----------------------------------------------------------------------------

TGauge::TGauge(QWidget *parent) : QWidget(parent)
{
    // Its paint covers it whole: each step of a running operation repaints
    // the gauge alone, not the panel behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, m_back.alpha() == 255);
}

namespace {
// Shortest time between two gauge repaints caused by progress, which makes at most 50 a second.
constexpr qint64 GaugeFrameMs = 20;

qint64 MonotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

// Values that arrive too soon are stored but painted later. With the last repaint 5 ms ago a timer
// is set for 15 ms; further values until then only replace m_progress, so the timer paints the
// newest and the final value is not lost.
void TGauge::SetProgress(int v)
{
    v = std::clamp(v, 0, 100);
    if (v == m_progress)
        return;
    m_progress = v;
    if (m_showPending)
        return;
    // A negative m_shownAt counts as a full frame gone by, so the value is shown at once.
    const qint64 since = m_shownAt < 0 ? GaugeFrameMs : MonotonicMs() - m_shownAt;
    if (since >= GaugeFrameMs || !isVisible()) {
        Show();
        return;
    }
    m_showPending = true;
    QTimer::singleShot(int(GaugeFrameMs - since), this, [this] {
        m_showPending = false;
        Show();
    });
}

void TGauge::Show()
{
    m_shownAt = MonotonicMs();
    update();
}

void TGauge::SetForeColor(const QColor &c)
{
    m_fore = c;
    update();
}

void TGauge::SetBackColor(const QColor &c)
{
    m_back = c;
    // A translucent colour needs the panel painted behind it, so the attribute has to follow the
    // alpha value.
    setAttribute(Qt::WA_OpaquePaintEvent, m_back.alpha() == 255);
    update();
}

void TGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_back);
    // Whole pixels, rounded down: at 33 a gauge 250 wide is filled for 82.
    const int filled = width() * m_progress / 100;
    p.fillRect(0, 0, filled, height(), m_fore);
    // The value in the middle, white over the bar.
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_progress) + "%");
}

// --- form -------------------------------------------------------------------------------

static void setBackground(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

TProgressBarForm::TProgressBarForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // The window must not take the focus from the one the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName("ProgressBarForm");
    setWindowTitle("Progress");
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);
    resize(592, 65);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    setBackground(Panel1, Qt::black);
    MainPanel = new QWidget(Panel1);
    MainPanel->setObjectName("MainPanel");
    setBackground(MainPanel, Qt::yellow);
    CaptionLabel = new QLabel(MainPanel);
    CaptionLabel->setObjectName("CaptionLabel");
    CaptionLabel->move(3, 1);
    Gauge = new TGauge(MainPanel);
    Gauge->setObjectName("Gauge");
    Gauge->setGeometry(3, 16, 100, 13);
    AnimationPanel = new QWidget(MainPanel);
    AnimationPanel->setObjectName("AnimationPanel");
    setBackground(AnimationPanel, Qt::yellow);
    CancelButtonPanel = new QWidget(MainPanel);
    CancelButtonPanel->setObjectName("CancelButtonPanel");
    BtnCancel = new TVclxButton(CancelButtonPanel);
    BtnCancel->setObjectName("BtnCancel");
    BtnCancel->SetCaption("#Cancel");
    BtnCancel->setCursor(Qt::PointingHandCursor);
    BtnCancel->OnClick = [this](QObject *) { BtnCancelClick(); };
    StartupTimer = new QTimer(this);
    StartupTimer->setObjectName("StartupTimer");
    StartupTimer->setInterval(110);
    connect(StartupTimer, &QTimer::timeout, this, &TProgressBarForm::StartupTimerTimer);
    WindowPosTimer = new QTimer(this);
    WindowPosTimer->setObjectName("WindowPosTimer");
    WindowPosTimer->setInterval(500);
    connect(WindowPosTimer, &QTimer::timeout, this, &TProgressBarForm::WindowPosTimerTimer);
    // The panels need their sizes before FormCreate trims the height. MainPanel is 65 - 2 = 63
    // high and the gauge ends at 29, so the window becomes 65 + 29 - 63 + 3 = 34 high.
    Layout();
    FormCreate();
}

TProgressBarForm::~TProgressBarForm()
{
    // Done here because the base destructor can no longer reach this class's hideEvent; without it
    // a window freed while shown would stay in the count.
    Counted(false);
    delete m_figure;
    m_figure = nullptr;
    QGuiApplication::setApplicationDisplayName(ProductName());
}

// Hiding also takes the window out of the count, through hideEvent. The figure is deleted because
// the first startup tick of the next show creates a new one.
void TProgressBarForm::Rewind()
{
    hide();
    StartupTimer->stop();
    WindowPosTimer->stop();
    delete m_figure;
    m_figure = nullptr;
    m_startupTicks = 0;
    m_canceled = false;
    Gauge->SetProgress(0);
    CaptionLabel->clear();
    QGuiApplication::setApplicationDisplayName(ProductName());
}

void TProgressBarForm::FormCreate()
{
    m_figure = nullptr;
    m_canceled = false;
    auto *adapter = new TTxtRscAdapter(this);
    adapter->SetLanguage(GetProgramLanguage());
    adapter->SetFileName(ProgramFolder() + "klsgeneral.txr");
    delete adapter;
    // End 3 pixels below the gauge.
    resize(width(), height() + Gauge->y() + Gauge->height() - MainPanel->height() + 3);
}

// The cancel and animation panels keep fixed widths at the right edge, and MainPanelResize gives
// the gauge what remains. It must come last, as it reads the widths set here.
void TProgressBarForm::Layout()
{
    Panel1->setGeometry(rect());
    MainPanel->setGeometry(Panel1->rect().adjusted(1, 1, -1, -1));
    const int w = MainPanel->width(), h = MainPanel->height();
    CancelButtonPanel->setGeometry(w - 84, 0, 84, h);
    AnimationPanel->setGeometry(w - 84 - 72, 0, 72, h);
    // Centred in at most the top 34 pixels: a panel 32 high puts the button at (32 - 25) / 2 = 3,
    // a taller one at 4.
    BtnCancel->setGeometry(4, std::max(0, (std::min(h, 34) - 25) / 2), 75, 25);
    if (m_figure)
        m_figure->setGeometry(AnimationPanel->rect());
    MainPanelResize();
}

void TProgressBarForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Layout();
}

void TProgressBarForm::MainPanelResize()
{
    // With a window 592 wide, MainPanel has 590 and the gauge gets 590 - 72 - 84 - 3 - 4 = 427.
    Gauge->resize(MainPanel->width() - AnimationPanel->width() - CancelButtonPanel->width() - Gauge->x() - 4,
                  Gauge->height());
}

int TProgressBarForm::Progress() const
{
    return Gauge->Progress();
}

void TProgressBarForm::SetProgress(int value)
{
    if (value == Gauge->Progress())
        return;
    Gauge->SetProgress(value);
    // Only 1 to 99 add a second line such as "42%"; at either end the plain product name returns.
    if (value > 0 && value < 100)
        QGuiApplication::setApplicationDisplayName(ProductName() + "\n" + QString::number(value) + "%");
    else
        QGuiApplication::setApplicationDisplayName(ProductName());
}

QString TProgressBarForm::Caption() const
{
    return CaptionLabel->text();
}

void TProgressBarForm::SetCaption(const QString &text)
{
    CaptionLabel->setText(text);
    // The label is in no layout, so it has to be fitted to its new text here.
    CaptionLabel->adjustSize();
}

// Only records the wish; the window stays up, and Rewind clears the flag.
void TProgressBarForm::BtnCancelClick()
{
    m_canceled = true;
}

// m_counted lets a window change FShown only when its state really flips, so repeated show or hide
// events do not count twice.
void TProgressBarForm::Counted(bool Shown)
{
    if (Shown != m_counted)
        FShown += Shown ? 1 : -1;
    m_counted = Shown;
}

void TProgressBarForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Counted(true);
    // A show that comes from the window system only counts; the startup sequence must not run
    // again for it.
    if (!e->spontaneous())
        FormShow();
}

void TProgressBarForm::FormShow()
{
    // Also brings the window back from the off-screen position that WindowPosTimer may have given
    // it.
    PlaceProgressWindow(true);
    m_startupTicks = 0;
    StartupTimer->start();
}

void TProgressBarForm::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    Counted(false);
}

void TProgressBarForm::closeEvent(QCloseEvent *e)
{
    // Only the creator ends the window, by freeing it.
    e->ignore();
}

// Spreads the figure's cost over three ticks of 110 ms: it is built hidden, shown, then set
// moving. An operation finished before the first tick never pays for it.
void TProgressBarForm::StartupTimerTimer()
{
    ++m_startupTicks;
    if (m_startupTicks == 1) {
        m_figure = new THandleManPanel(AnimationPanel);
        m_figure->hide();
        m_figure->SetColor(AnimationPanel->palette().color(QPalette::Window));
        m_figure->setGeometry(AnimationPanel->rect());
        for (int i = 0; i < 4; ++i)
            m_figure->SetReelPicture(i, THandleManPanel::DefaultReelPicture(i));
        m_figure->SetFigurePicture(THandleManPanel::DefaultFigurePicture());
    } else if (m_startupTicks == 2) {
        if (m_figure)
            m_figure->show();
    } else if (m_startupTicks >= 3) {
        StartupTimer->stop();
        WindowPosTimer->start();
        if (m_figure)
            m_figure->SetActive(true);
    }
}

// An active application without an active window counts as being in front; one whose active window
// is minimised does not.
bool TProgressBarForm::IsAppForeground() const
{
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    const QWidget *active = QApplication::activeWindow();
    return !(active && active->isMinimized());
}

// While another application is in front, a visible window stays where it is, as neither branch
// applies.
void TProgressBarForm::WindowPosTimerTimer()
{
    if (IsAppForeground() && !isMinimized() && isVisible())
        PlaceProgressWindow(true);
    else if (isMinimized() || !isVisible())
        PlaceProgressWindow(false);
}

void TProgressBarForm::PlaceProgressWindow(bool Show)
{
    if (!Show) {
        move(-9999, -9999);
        return;
    }
    TProgressRectProvider *provider = ProgressRectProvider();
    // Without a provider the window keeps its present position and size.
    if (!provider)
        return;
    const QRect r = provider->GetProgressRect(this);
    const int h = height();
    const int rectHeight = r.bottom() - r.top() + 1;
    // Centres the window vertically on the provider's rectangle: top 100, height 200 and a window
    // 34 high give 100 + 100 - 17 = 183.
    int top = r.top() + rectHeight / 2 - h / 2;
    QScreen *screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        const int workBottom = work.top() + work.height(); // exclusive
        // The bottom edge is checked first and the top second, so a window higher than the work
        // area keeps its top visible.
        if (top + h > workBottom)
            top = workBottom - h;
        if (top < work.top())
            top = work.top();
    }
    // The width follows the provider's rectangle while the height stays; a changed width reaches
    // Layout through resizeEvent.
    setGeometry(r.left(), top, r.right() - r.left() + 1, h);
}
