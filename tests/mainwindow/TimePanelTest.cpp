// The main window's time panels: what they show, after a whole drawing and
// after each change of their text, is the text drawn in one go, centred on
// whole pixels in the panel's colours.
#include "ControlTestSupport.h"

#include "mainwindow/forms/KlsTimePanel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Set up as the main window sets up its time panels.
void setUpLikeTheMainWindow(QFrame &Panel)
{
    QPalette pal = Panel.palette();
    pal.setColor(QPalette::Window, QColor(16, 24, 20));
    pal.setColor(QPalette::WindowText, QColor(110, 240, 120));
    Panel.setPalette(pal);
    QFont f(QStringLiteral("Monospace"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(9);
    f.setBold(true);
    Panel.setFont(f);
    Panel.setFrameStyle(QFrame::NoFrame);
    Panel.resize(58, 11);
}

// The panel's contents with Text drawn by a painter in one call.
QImage drawnInOneGo(const QFrame &Panel, const QString &Text)
{
    const QRect cr = Panel.contentsRect();
    QImage image(cr.size(), QImage::Format_RGB32);
    image.fill(Panel.palette().color(QPalette::Window));
    QPainter p(&image);
    p.setFont(Panel.font());
    p.setPen(Panel.palette().color(QPalette::WindowText));
    const QFontMetricsF fm(Panel.font());
    p.drawText(QPointF(std::floor((cr.width() - fm.horizontalAdvance(Text)) / 2),
                       std::floor((cr.height() - fm.height()) / 2) + fm.ascent()),
               Text);
    return image;
}

// The columns holding the text's colour (green well above the background's).
int litWidth(const QImage &Image)
{
    int left = Image.width(), right = -1;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (ctltest::at(Image, x, y).green() > 150) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right - left;
}

TEST(TimePanel, ShowsTheTextAsDrawnInOneGoAfterEveryChange)
{
    auto host = ctltest::makeHost();
    TKlsTimePanel panel(QString(), host.get());
    setUpLikeTheMainWindow(panel);
    panel.move(10, 10);
    panel.show();
    ctltest::drainEvents();
    const QRect cr = panel.contentsRect();
    // Playing steps (one digit, two, a second, ten seconds, a minute), jumps,
    // other colours, another form of text (a sign), and back.
    const char *const texts[] = {"00:00.000", "00:00.050", "00:00.100", "00:00.150", "00:00.950", "00:01.000",
                                 "00:09.950", "00:10.000", "00:59.950", "01:00.000", "12:34.567", "98:76.543",
                                 "-00:01.000", "00:00.000", "00:00.050"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        if (QLatin1String(text) == QLatin1String("12:34.567")) {
            // Other colours: no picture of the old ones is shown.
            QPalette pal = panel.palette();
            pal.setColor(QPalette::WindowText, QColor(160, 250, 40));
            panel.setPalette(pal);
        }
        panel.setText(QString::fromLatin1(text));
        ctltest::drainEvents();
        const QImage expected = drawnInOneGo(panel, panel.text());
        ASSERT_GT(litWidth(expected), 40) << "the text is drawn";
        EXPECT_EQ(ctltest::shownPixels(&panel).convertToFormat(QImage::Format_RGB32).copy(cr), expected)
            << "what the changes drew";
        EXPECT_EQ(ctltest::shot(&panel).copy(cr), expected) << "a whole drawing";
    }
}

} // namespace
