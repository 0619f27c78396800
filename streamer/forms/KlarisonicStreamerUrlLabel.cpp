/*
 * Shortens the text only while painting, to the width the line has then, so a resized window needs
 * no new setText and the stored text stays whole.
 */
#include "streamer/forms/KlarisonicStreamerUrlLabel.h"

#include <QPainter>
#include <QStyle>

void TStreamerUrlLabel::setText(const QString &Text)
{
    QLabel::setText(Text);
    setToolTip(Text);
}

// Runs this class's setText, so the hint empties with the text.
void TStreamerUrlLabel::clear()
{
    setText(QString());
}

QString TStreamerUrlLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void TStreamerUrlLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), ShownText(), foregroundRole());
}
