#pragma once
// A few lines of quick help beside a button: a borderless window in the
// colours of tool tips that closes at the next key, click (anywhere in the
// program; the click still does what it was for) or loss of focus and frees
// itself.

#include <QWidget>

class QLabel;

class TTrackProcessorHelp : public QWidget {
public:
    explicit TTrackProcessorHelp(QWidget *Owner);

    QWidget *InfoPaintBox = nullptr;
    QLabel *InfoLabel = nullptr;

    // Sizes the pop-up to the text wrapped at 640 pixels and shows it with
    // its bottom at Y and its left edge at X, kept 20 pixels inside the right
    // edge of the screen's work area.
    void ShowAt(int X, int Y, const QStringList &Lines);

    void InfoPaintBoxPaint();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void changeEvent(QEvent *Event) override;
};
