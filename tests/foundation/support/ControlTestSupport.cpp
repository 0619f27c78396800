/*
 * Gives widget tests a way to put a control on screen, drive it with synthetic input and inspect
 * the result as pixels, paint regions or caption text. Input helpers deliver their event
 * synchronously to the given widget, but repaints it causes are posted, so a test drains events
 * before it looks at recorded paints or on-screen pixels. Two scanners walk a window's child
 * widgets and return one "objectName: text" line per finding, so an empty list means success.
 * Modal windows block their caller, so their handling is scheduled beforehand on timers.
 */
#include "ControlTestSupport.h"

#include "foundation/forms/controls/VclxButton.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace ctltest {

std::unique_ptr<QWidget> makeHost(const QColor &background, QSize size)
{
    auto host = std::make_unique<QWidget>();
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, background);
    host->setPalette(pal);
    host->setAutoFillBackground(true);
    host->resize(size);
    host->show();
    // The wait's result is discarded: on a platform that never activates the window the test is
    // delayed until the timeout, then still gets its host.
    host->activateWindow();
    (void)QTest::qWaitForWindowActive(host.get());
    return host;
}

// Renders the widget itself, so windows covering it don't matter. Grabbing sends a paint event,
// which a PaintLog on the same widget records too.
QImage shot(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Reads what the screen displays. grabWindow takes window coordinates, so a 50x30 child at (10,
// 20) is cut out as 10, 20, 50, 30.
QImage shownPixels(QWidget *w)
{
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return w->screen()->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

PaintLog::PaintLog(QWidget *W)
{
    W->installEventFilter(this);
}

bool PaintLog::eventFilter(QObject *, QEvent *e)
{
    if (e->type() == QEvent::Paint) {
        rects << static_cast<QPaintEvent *>(e)->rect();
        regions << static_cast<QPaintEvent *>(e)->region();
    }
    // False passes the event on, so the watched widget still paints.
    return false;
}

void drainEvents()
{
    // Handling one event may post another, such as a layout change that requests a repaint; the
    // extra rounds pick those up.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Coordinates are image pixels: at device pixel ratio 2, widget point (10, 5) is (20, 10) here.
QColor at(const QImage &img, int x, int y)
{
    return QColor(img.pixel(x, y)).toRgb();
}

void saveArtifact(QWidget *w, const QString &name)
{
    w->grab().save(klstest::artifactsFolder() + name + ".png");
}

namespace {

// The text as drawn: a button (or a label with a buddy) shows its mnemonic
// marker as an underline, not as a character ("&&" stays one "&").
QString Shown(const QString &Text)
{
    QString shown;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // Skips the marker and takes the next character literally: "A && &B" gives "A & B". A lone
        // "&" at the end is kept.
        if (Text[i] == QLatin1Char('&') && i + 1 < Text.size())
            ++i;
        shown += Text[i];
    }
    return shown;
}

} // namespace

// Compares against current widths, so the page must be shown and laid out first.
QStringList textsThatDoNotFit(const QWidget &Page)
{
    QStringList bad;
    auto check = [&bad](const QWidget *W, const QString &Text, int Need) {
        // Widgets on a hidden tab page are not visible either; each page has to be current when it
        // is checked.
        if (!W->isVisible())
            return;
        // Text with either prefix is reported even if it fits. A need equal to the width passes: a
        // push button with 40 pixels of text needs 46.
        if (Text.startsWith(QLatin1Char('#')) || Text.startsWith(QStringLiteral("?(")) || Need > W->width())
            bad << W->objectName() + QStringLiteral(": ") + Text;
    };
    for (const QLabel *l : Page.findChildren<QLabel *>())
        if (!l->text().isEmpty() && !l->wordWrap())
            check(l, l->text(), l->fontMetrics().horizontalAdvance(l->buddy() ? Shown(l->text()) : l->text()));
    // A push button's size hint keeps a minimum width that small buttons
    // ("+", "...") do not need: its text and margins must fit.
    for (const QAbstractButton *b : Page.findChildren<QAbstractButton *>())
        if (!b->text().isEmpty())
            check(b, b->text(),
                  qobject_cast<const QPushButton *>(b) ? b->fontMetrics().horizontalAdvance(Shown(b->text())) + 6
                                                       : b->sizeHint().width());
    for (const QGroupBox *g : Page.findChildren<QGroupBox *>())
        check(g, g->title(), g->fontMetrics().horizontalAdvance(g->title()) + 16);
    for (const TVclxButton *b : Page.findChildren<TVclxButton *>())
        check(b, b->Caption(), b->fontMetrics().horizontalAdvance(b->Caption()) + 4);
    return bad;
}

QStringList textsOfMissingKeys(const QWidget &Window)
{
    QStringList bad;
    auto check = [&bad](const QWidget *W, const QString &Text) {
        if (Text.contains(QStringLiteral("?(")))
            bad << W->objectName() + QStringLiteral(": ") + Text;
    };
    // findChildren leaves out the window itself, whose title and tooltip count as well.
    QList<const QWidget *> widgets{&Window};
    for (const QWidget *w : Window.findChildren<QWidget *>())
        widgets << w;
    for (const QWidget *w : widgets) {
        check(w, w->windowTitle());
        check(w, w->toolTip());
        if (auto *l = qobject_cast<const QLabel *>(w))
            check(l, l->text());
        else if (auto *b = qobject_cast<const QAbstractButton *>(w))
            check(b, b->text());
        else if (auto *g = qobject_cast<const QGroupBox *>(w))
            check(g, g->title());
        else if (auto *v = qobject_cast<const TVclxButton *>(w))
            check(v, v->Caption());
        else if (auto *c = qobject_cast<const QComboBox *>(w)) {
            // Goes through every entry, not just the current one, so one widget can add several
            // lines.
            for (int i = 0; i < c->count(); ++i)
                check(c, c->itemText(i));
        } else if (auto *list = qobject_cast<const QListWidget *>(w)) {
            for (int i = 0; i < list->count(); ++i)
                check(list, list->item(i)->text());
        } else if (auto *tabs = qobject_cast<const QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(tabs, tabs->tabText(i));
        } else if (auto *memo = qobject_cast<const QPlainTextEdit *>(w))
            check(memo, memo->toPlainText());
        else if (auto *edit = qobject_cast<const QTextEdit *>(w))
            check(edit, edit->toPlainText());
    }
    return bad;
}

bool savePicture(QWidget &Window, const QString &Name)
{
    const QImage image = Window.grab().toImage();
    // A window without area grabs as a null image, which has no first pixel to read.
    if (image.isNull())
        return false;
    // A window that drew anything shows more than one colour.
    const QRgb first = image.pixel(0, 0);
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = image.pixel(x, y) != first;
    return drawn && image.save(klstest::artifactsFolder() + Name);
}

void sendEnter(QWidget *w)
{
    const QPointF local(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent e(local, w->mapToGlobal(local), w->mapToGlobal(local));
    QApplication::sendEvent(w, &e);
}

void sendLeave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The position is widget-local. As in Qt, the held buttons describe the state after the event: a
// press includes its button, a release doesn't.
static void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton b, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void press(QWidget *w, QPoint pos, Qt::MouseButton b)
{
    mouse(w, QEvent::MouseButtonPress, pos, b, b);
}

void release(QWidget *w, QPoint pos, Qt::MouseButton b)
{
    mouse(w, QEvent::MouseButtonRelease, pos, b, Qt::NoButton);
}

// Sends the double-click event alone, without the surrounding presses and releases.
void doubleClick(QWidget *w, QPoint pos)
{
    mouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
}

// With no button held, Qt withholds the move from a widget that lacks mouse tracking.
void move(QWidget *w, QPoint pos, Qt::MouseButtons held)
{
    mouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}

// Call before the code that opens the modal window; its nested event loop runs the timers. Act
// returns false to be called again 5 ms later and true to stop.
void whenModalShows(std::function<bool(QWidget *)> Act)
{
    // The poll belongs to the test that started it: when that test ends
    // without the window, polling on would act on a later test's window.
    const auto *owner = ::testing::UnitTest::GetInstance()->current_test_info();
    // The function holds a pointer to itself, which keeps it alive between timer shots until it is
    // cleared.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [Act, poll, owner] {
        if (::testing::UnitTest::GetInstance()->current_test_info() != owner) {
            // Break the self-reference once this call has returned.
            QTimer::singleShot(0, [poll] { *poll = nullptr; });
            return;
        }
        if (QWidget *w = QApplication::activeModalWidget(); w && Act(w)) {
            QTimer::singleShot(0, [poll] { *poll = nullptr; });
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace ctltest

// Must stay in QColor's global namespace, where GoogleTest finds it by argument-dependent lookup.
// Colours differing only in alpha print alike.
void PrintTo(const QColor &c, std::ostream *os)
{
    *os << "RGB(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}
