/*
 * Shows wrapped help text in a framed window that takes the focus and goes away by itself. ShowAt
 * measures the text, sizes the window, label and frame from that one measurement, then places and
 * activates the window. One event filter on the application watches for mouse presses, another on
 * InfoPaintBox draws the frame, and the key, click and activation handlers end in close(). Closing
 * also deletes the object, so a pointer to it must not be used afterwards.
 */
#include "trackproc/forms/KlsTrackProcessorHelp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

namespace {

constexpr int Margin = 8;
constexpr int WrapWidth = 640;
constexpr int ScreenGap = 20;

} // namespace

TTrackProcessorHelp::TTrackProcessorHelp(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint)
{
    // Not a pop-up: a pop-up takes the click that closes it, and the button
    // the user aimed at would need a second one. Every click closes this
    // window and still reaches its target.
    qApp->installEventFilter(this);
    setObjectName(QStringLiteral("TTrackProcessorHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setPalette(QToolTip::palette());
    setAutoFillBackground(true);
    InfoPaintBox = new QWidget(this);
    InfoPaintBox->setObjectName(QStringLiteral("InfoPaintBox"));
    InfoPaintBox->installEventFilter(this);
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setWordWrap(true);
    InfoLabel->setPalette(QToolTip::palette());
    InfoLabel->move(Margin, Margin);
}

void TTrackProcessorHelp::ShowAt(int X, int Y, const QStringList &Lines)
{
    QString text = Lines.join(QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // The huge height leaves the width as the one limit: text wraps at WrapWidth, and a shorter
    // text gives a narrower window.
    const QRect measured =
        fontMetrics().boundingRect(QRect(0, 0, WrapWidth, 100000), Qt::TextWordWrap | Qt::AlignLeft, text);
    resize(2 * Margin + measured.width(), 2 * Margin + measured.height());
    InfoLabel->setText(text);
    InfoLabel->setFixedSize(measured.size());
    InfoPaintBox->setGeometry(rect());
    InfoPaintBox->lower();
    QScreen *screen = QGuiApplication::screenAt(QPoint(X, Y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int workWidth = screen ? screen->availableGeometry().width() : X + width() + ScreenGap;
    int left = X;
    // A text 400 pixels wide makes the window 416 wide. At X = 1500 with a work width of 1920 it
    // would end at 1916, past 1900, so it starts at 1484 instead.
    if (left + width() > workWidth - ScreenGap)
        left = workWidth - ScreenGap - width();
    move(left, std::max(0, Y - height()));
    show();
    activateWindow();
    setFocus();
}

void TTrackProcessorHelp::InfoPaintBoxPaint()
{
    // Qt lets a widget be painted on while its paint event is being handled, so this has to be
    // called from eventFilter and not directly.
    QPainter canvas(InfoPaintBox);
    canvas.setPen(InfoLabel->palette().color(QPalette::WindowText));
    canvas.drawRect(0, 0, InfoPaintBox->width() - 1, InfoPaintBox->height() - 1);
}

bool TTrackProcessorHelp::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == InfoPaintBox && Event->type() == QEvent::Paint) {
        InfoPaintBoxPaint();
        return true;
    }
    if ((Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::NonClientAreaMouseButtonPress)
        && isVisible())
        close();
    return QWidget::eventFilter(Watched, Event);
}

void TTrackProcessorHelp::keyPressEvent(QKeyEvent *Event)
{
    switch (Event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        close();
        break;
    default:
        QWidget::keyPressEvent(Event);
    }
}

// Qt can use up a Tab press to move the focus before keyPressEvent sees it; the release still
// closes the window.
void TTrackProcessorHelp::keyReleaseEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyReleaseEvent(Event);
}

void TTrackProcessorHelp::mousePressEvent(QMouseEvent *)
{
    close();
}

void TTrackProcessorHelp::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // The isVisible test keeps an activation change that comes from closing from calling close() a
    // second time.
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        close();
}
