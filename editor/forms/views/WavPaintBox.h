#pragma once
// A paint box of the waveform views: a plain area that shows the picture its
// view manager copies into it, with a background colour and a font colour
// the colour scheme takes as axis colours, and the mouse reported as events.

#include "foundation/forms/controls/VclxTypes.h"

#include <QColor>
#include <QImage>
#include <QWidget>

class QMouseEvent;

// Sender, button, keyboard modifiers, pane-relative x and y.
using TWavMouseEvent = std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                          int X, int Y)>;
using TWavMouseMoveEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

class TWavPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TWavPaintBox(QWidget *Parent = nullptr);

    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &Value) { FFontColor = Value; }

    // What the box shows, as last copied into it.
    const QImage &Picture() const { return FPicture; }
    // Copies SourceRect of Source to (X, Y) of the picture and shows it.
    void CopyRect(int X, int Y, const QImage &Source, const QRect &SourceRect);
    // Fills the whole picture with the box's colour.
    void Clear();

    // Runs when the box is shown while its picture is not yet of its size
    // (the owner then asks for a repaint).
    TNotifyEvent OnPaint;
    TNotifyEvent OnResize;
    TWavMouseEvent OnMouseDown;
    TWavMouseMoveEvent OnMouseMove;
    TWavMouseEvent OnMouseUp;
    TNotifyEvent OnDblClick;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;

private:
    void FitPicture();

    QColor FColor{240, 240, 240};
    QColor FFontColor{0, 0, 0};
    QImage FPicture;
};
