#pragma once
// Helpers for driving and inspecting the suite's controls in tests.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace ctltest {

// A shown, active top-level window with a known background colour, so that
// focus, hover and painting work as on a real form.
std::unique_ptr<QWidget> makeHost(const QColor &background = QColor(212, 208, 200), QSize size = {400, 300});

// The control as it is drawn now.
QImage shot(QWidget *w);
// The control's pixels as its window holds them: what its paint events drew
// (offscreen), not a fresh drawing.
QImage shownPixels(QWidget *w);

// The rectangles of the paint events a widget receives while it lives.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget *W);
    QList<QRect> rects;
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *e) override;
};
// Delivers what is pending, the window's paint requests included.
void drainEvents();
// Colour of one pixel of an image, as opaque RGB.
QColor at(const QImage &img, int x, int y);

// Saves a rendering for people to look at under build/test-artifacts/.
void saveArtifact(QWidget *w, const QString &name);
// The same for a picture test: false when the window drew nothing (one
// colour all over) or the file could not be written. Name ends in ".png".
bool savePicture(QWidget &Window, const QString &Name);
// The visible controls of Page (labels, buttons, group boxes, the suite's
// buttons) whose text is wider than they are or still a text key ("#…",
// "?(…"), each as "name: text".
QStringList textsThatDoNotFit(const QWidget &Page);
// Every text of Window and the controls in it, shown or not (titles,
// captions, hints, list and combo lines, tab and memo texts), that is a
// missing key's "?(…)" of a text file, each as "name: text".
QStringList textsOfMissingKeys(const QWidget &Window);

void sendEnter(QWidget *w);
void sendLeave(QWidget *w);
// Left button events sent straight to the widget.
void press(QWidget *w, QPoint pos, Qt::MouseButton b = Qt::LeftButton);
void release(QWidget *w, QPoint pos, Qt::MouseButton b = Qt::LeftButton);
void doubleClick(QWidget *w, QPoint pos); // the second press of a double click
void move(QWidget *w, QPoint pos, Qt::MouseButtons held = Qt::LeftButton);

// Runs Act on the modal window the code under test is about to show, from
// inside its modal loop: the active modal window is offered to Act every few
// milliseconds until Act takes it (returns true) or the calling test ends.
void whenModalShows(std::function<bool(QWidget *)> Act);
// The same for the first modal window of class TDialog.
template <class TDialog>
void whenModalShows(std::function<void(TDialog *)> Act)
{
    whenModalShows(std::function<bool(QWidget *)>([Act](QWidget *W) {
        auto *dialog = qobject_cast<TDialog *>(W);
        if (dialog)
            Act(dialog);
        return dialog != nullptr;
    }));
}

} // namespace ctltest

// Lets gtest print colours in failure messages.
void PrintTo(const QColor &c, std::ostream *os);
