#pragma once
// The window's address lines: an address longer than its line is shown
// shortened in its middle, so that its host and its end stay readable, and
// whole in the line's hint; text() keeps it whole.

#include <QLabel>

class TStreamerUrlLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Hides QLabel's: the hint follows the text.
    void setText(const QString &Text);
    void clear();
    // What the line shows of the text.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent *Event) override;
};
