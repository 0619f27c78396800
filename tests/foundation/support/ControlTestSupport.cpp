#include "ControlTestSupport.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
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
    host->activateWindow();
    (void)QTest::qWaitForWindowActive(host.get());
    return host;
}

QImage shot(QWidget *w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor at(const QImage &img, int x, int y)
{
    return QColor(img.pixel(x, y)).toRgb();
}

void saveArtifact(QWidget *w, const QString &name)
{
    w->grab().save(klstest::artifactsFolder() + name + ".png");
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

void doubleClick(QWidget *w, QPoint pos)
{
    mouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
}

void move(QWidget *w, QPoint pos, Qt::MouseButtons held)
{
    mouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}

void whenModalShows(std::function<bool(QWidget *)> Act)
{
    // The poll belongs to the test that started it: when that test ends
    // without the window, polling on would act on a later test's window.
    const auto *owner = ::testing::UnitTest::GetInstance()->current_test_info();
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

void PrintTo(const QColor &c, std::ostream *os)
{
    *os << "RGB(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}
