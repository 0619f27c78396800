#pragma once
// Helpers for driving and inspecting the suite's controls in tests.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>

namespace ctltest {

// A shown, active top-level window with a known background colour, so that
// focus, hover and painting work as on a real form.
std::unique_ptr<QWidget> makeHost(const QColor &background = QColor(212, 208, 200), QSize size = {400, 300});

// The control as it is drawn now.
QImage shot(QWidget *w);
// Colour of one pixel of an image, as opaque RGB.
QColor at(const QImage &img, int x, int y);

// Saves a rendering for people to look at under build/test-artifacts/.
void saveArtifact(QWidget *w, const QString &name);

void sendEnter(QWidget *w);
void sendLeave(QWidget *w);
// Left button events sent straight to the widget.
void press(QWidget *w, QPoint pos, Qt::MouseButton b = Qt::LeftButton);
void release(QWidget *w, QPoint pos, Qt::MouseButton b = Qt::LeftButton);
void doubleClick(QWidget *w, QPoint pos); // the second press of a double click
void move(QWidget *w, QPoint pos, Qt::MouseButtons held = Qt::LeftButton);

} // namespace ctltest

// Lets gtest print colours in failure messages.
void PrintTo(const QColor &c, std::ostream *os);
