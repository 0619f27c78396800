#include "KlsTimePanel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The form of a text: its digits all read as 0, the rest as it stands.
QString FormOf(const QString &Text)
{
    QString form = Text;
    for (QChar &c : form)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QLatin1Char('0');
    return form;
}

} // namespace

TKlsTimePanel::TKlsTimePanel(const QString &Text, QWidget *Parent) : QFrame(Parent), FText(Text)
{
    // Every pixel is drawn here, so nothing behind the panel is drawn again.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TKlsTimePanel::setText(const QString &Text)
{
    if (Text == FText)
        return;
    const QString old = FText;
    FText = Text;
    if (!isVisible())
        return;
    const TLayout *layout = old.size() == Text.size() ? LayoutOf(old) : nullptr;
    if (!layout || FormOf(Text) != layout->Form) {
        update();
        return;
    }
    int from = 0, to = int(Text.size());
    while (from < to && old[from] == Text[from])
        ++from;
    while (to > from && old[to - 1] == Text[to - 1])
        --to;
    if (from < to)
        update(CharsRect(*layout, from, to));
}

void TKlsTimePanel::ForgetLayout()
{
    FLayoutValid = false;
    FLayout = TLayout();
    FDigitsAlike = -1;
}

void TKlsTimePanel::changeEvent(QEvent *Event)
{
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
        ForgetLayout();
    QFrame::changeEvent(Event);
}

void TKlsTimePanel::resizeEvent(QResizeEvent *Event)
{
    // The text stands centred: a new size moves it.
    FLayoutValid = false;
    QFrame::resizeEvent(Event);
}

const TKlsTimePanel::TLayout *TKlsTimePanel::LayoutOf(const QString &Text)
{
    if (Text.isEmpty())
        return nullptr;
    const QString form = FormOf(Text);
    if (FLayoutValid && FLayout.Form == form)
        return FLayout.Runs.isEmpty() ? nullptr : &FLayout;

    FLayout = TLayout();
    FLayout.Form = form;
    FLayoutValid = true;
    const QRawFont raw = QRawFont::fromFont(font());
    if (!raw.isValid())
        return nullptr;
    if (FDigitsAlike < 0) {
        const QList<quint32> digits = raw.glyphIndexesForString(QStringLiteral("0123456789"));
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(digits);
        FDigitsAlike = digits.size() == 10 && std::all_of(digits.begin(), digits.end(), [](quint32 g) { return g != 0; }) &&
                       std::all_of(advances.begin(), advances.end(),
                                   [&](const QPointF &a) { return a.x() == advances.front().x(); });
    }
    if (!FDigitsAlike)
        return nullptr;

    // The form is laid out once; a text of the form takes its places and
    // only swaps the digits' glyphs.
    QTextLayout text(form, font());
    text.beginLayout();
    QTextLine line = text.createLine();
    text.endLayout();
    if (!line.isValid())
        return nullptr;
    const QList<QGlyphRun> runs = text.glyphRuns();
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != form.size() ||
        runs.front().glyphIndexes() != raw.glyphIndexesForString(form))
        return nullptr;
    const QGlyphRun &run = runs.front();
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(run.glyphIndexes());
    FLayout.CharX.reserve(size_t(form.size()) + 1);
    for (const QPointF &p : positions)
        FLayout.CharX.push_back(p.x());
    FLayout.CharX.push_back(positions.back().x() + advances.back().x());

    // Centred in the contents as a label centres its text.
    const QRectF cr = contentsRect();
    const QFontMetricsF fm(font());
    const qreal width = FLayout.CharX.back() - FLayout.CharX.front();
    const qreal x = cr.left() + std::floor((cr.width() - width) / 2) - FLayout.CharX.front();
    const qreal y = cr.top() + std::floor((cr.height() - fm.height()) / 2) + fm.ascent() - positions.front().y();
    FLayout.Origin = QPointF(x, y);
    FLayout.Runs = runs;
    return &FLayout;
}

QRect TKlsTimePanel::CharsRect(const TLayout &Layout, int From, int To) const
{
    // Glyphs may reach a little past their cell (bold, italic, anti-aliasing).
    const int margin = 2;
    const int left = int(std::floor(Layout.Origin.x() + Layout.CharX[size_t(From)])) - margin;
    const int right = int(std::ceil(Layout.Origin.x() + Layout.CharX[size_t(To)])) + margin;
    return QRect(left, 0, right - left, height()).intersected(contentsRect());
}

void TKlsTimePanel::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    p.fillRect(Event->rect(), palette().color(backgroundRole()));
    if (!contentsRect().contains(Event->rect()))
        drawFrame(&p);
    if (FText.isEmpty())
        return;
    p.setPen(palette().color(foregroundRole()));
    p.setClipRect(contentsRect().intersected(Event->rect()));
    const TLayout *layout = LayoutOf(FText);
    if (!layout) {
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignCenter, FText);
        return;
    }
    // Only the characters whose cells (with their margin) meet the painted
    // rectangle: a change of the last digits draws those alone.
    const QRect dirty = Event->rect();
    int from = 0, to = int(FText.size());
    while (from < to && !CharsRect(*layout, from, from + 1).intersects(dirty))
        ++from;
    while (to > from && !CharsRect(*layout, to - 1, to).intersects(dirty))
        --to;
    if (from >= to)
        return;
    QGlyphRun run = layout->Runs.front();
    run.setGlyphIndexes(run.rawFont().glyphIndexesForString(FText.mid(from, to - from)));
    run.setPositions(run.positions().mid(from, to - from));
    p.drawGlyphRun(layout->Origin, run);
}
