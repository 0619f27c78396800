#include "KlsTimePanel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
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

// Whether Text is of the form Form, read without making its form: a text
// is set many times a second.
bool OfForm(const QString &Text, const QString &Form)
{
    if (Text.size() != Form.size())
        return false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9') ? QLatin1Char('0') : c) != Form[i])
            return false;
    }
    return true;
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
    if (!layout || !OfForm(Text, layout->Form)) {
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
    FPartPictures.clear();
    FLayoutValid = false;
    FLayout = TLayout();
    FDigitsAlike = -1;
    FPicturesForm.clear();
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
    if (FLayoutValid && OfForm(Text, FLayout.Form))
        return FLayout.Runs.isEmpty() ? nullptr : &FLayout;

    const QString form = FormOf(Text);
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
    const TLayout *layout = FText.isEmpty() ? nullptr : LayoutOf(FText);
    if (!layout || !EnsureDigitPictures(*layout)) {
        if (!layout || !PaintFromPartPicture(p, Event->rect(), *layout))
            PaintText(p, Event->rect(), FText);
        return;
    }
    // Column by column: a character's cell from the picture of its digit,
    // the rest (frame, margins, the other characters) from the first one;
    // neighbours from the same picture in one copy.
    const QRect dirty = Event->rect();
    auto copy = [&](int Left, int Right, int Picture) {
        const QRect part = QRect(Left, dirty.top(), Right - Left, dirty.height()) & dirty;
        if (!part.isEmpty())
            p.drawPixmap(part.topLeft(), FDigitPictures[size_t(Picture)], part);
    };
    int start = dirty.left(), current = 0;
    const int n = int(FText.size());
    for (int i = 0; i <= n; ++i) {
        const int left = int(std::lrint(layout->Origin.x() + layout->CharX[size_t(i)]));
        if (left > dirty.right())
            break;
        const QChar c = i < n ? FText[i] : QChar();
        const int picture = c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - u'0' : 0;
        if (picture != current) {
            copy(start, left, current);
            start = left;
            current = picture;
        }
    }
    copy(start, dirty.right() + 1, current);
}

bool TKlsTimePanel::EnsureDigitPictures(const TLayout &Layout)
{
    const QPalette &pal = palette();
    const qreal ratio = devicePixelRatioF();
    const bool sameCells = FPicturesForm == Layout.Form && FPicturesSize == size() && FPicturesRatio == ratio;
    if (sameCells && FPicturesPalette == pal.cacheKey() && FPicturesGroup == int(pal.currentColorGroup()))
        return FPicturesUsable;
    // Pictures on a scaled screen would need cells on whole device pixels.
    if (!sameCells)
        FGlyphsStay = ratio == 1.0 && GlyphsStayInCells(Layout);
    FPicturesForm = Layout.Form;
    FPicturesSize = size();
    FPicturesRatio = ratio;
    FPicturesPalette = pal.cacheKey();
    FPicturesGroup = int(pal.currentColorGroup());
    FDigitPictures.clear();
    FPicturesUsable = FGlyphsStay;
    if (!FPicturesUsable)
        return false;
    // Drawn as the panel draws itself, every digit of the form replaced.
    const QString form = Layout.Form;
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        QString text = form;
        for (QChar &c : text)
            if (c == QLatin1Char('0'))
                c = QChar(d);
        QPixmap picture(size());
        QPainter p(&picture);
        PaintText(p, rect(), text);
        p.end();
        FDigitPictures.push_back(picture);
    }
    return true;
}

bool TKlsTimePanel::PaintFromPartPicture(QPainter &Painter, const QRect &Dirty, const TLayout &Layout)
{
    // A picture moved by whole pixels draws as the panel does only on an
    // unscaled screen.
    if (devicePixelRatioF() != 1.0)
        return false;
    const QPalette &pal = palette();
    if (FPartsSize != size() || FPartsPalette != pal.cacheKey() || FPartsGroup != int(pal.currentColorGroup())) {
        FPartPictures.clear();
        FPartsSize = size();
        FPartsPalette = pal.cacheKey();
        FPartsGroup = int(pal.currentColorGroup());
    }
    // The part shows the characters whose cells meet it, as PaintText draws
    // them, and nothing else of the text.
    int from = 0, to = int(FText.size());
    while (from < to && !CharsRect(Layout, from, from + 1).intersects(Dirty))
        ++from;
    while (to > from && !CharsRect(Layout, to - 1, to).intersects(Dirty))
        --to;
    const QString key = QStringLiteral("%1,%2,%3,%4,%5:")
                            .arg(Dirty.x())
                            .arg(Dirty.y())
                            .arg(Dirty.width())
                            .arg(Dirty.height())
                            .arg(from)
                        + FText.mid(from, to - from);
    auto found = FPartPictures.constFind(key);
    if (found == FPartPictures.constEnd()) {
        // Positions that never come again (a device that plays by other
        // steps) must not pile up.
        if (FPartPictures.size() >= 64)
            FPartPictures.clear();
        QPixmap picture(Dirty.size());
        QPainter p(&picture);
        p.translate(-Dirty.topLeft());
        PaintText(p, Dirty, FText);
        p.end();
        found = FPartPictures.insert(key, picture);
    }
    Painter.drawPixmap(Dirty.topLeft(), *found);
    return true;
}

bool TKlsTimePanel::GlyphsStayInCells(const TLayout &Layout) const
{
    // A cell owns the pixel columns from its rounded left edge to the next
    // one. Each glyph that may stand in a cell, drawn alone where it stands
    // as the panel draws it (clipped to the contents, on an opaque picture,
    // so with the same smoothing), leaves no ink in another cell's columns.
    const QGlyphRun &sample = Layout.Runs.front();
    const QRawFont raw = sample.rawFont();
    const QList<QPointF> positions = sample.positions();
    const QList<quint32> digits = raw.glyphIndexesForString(QStringLiteral("0123456789"));
    const QList<quint32> fixed = raw.glyphIndexesForString(Layout.Form);
    const QRgb white = QColor(Qt::white).rgb();
    QImage image(size(), QImage::Format_RGB32);
    for (qsizetype i = 0; i < Layout.Form.size(); ++i) {
        const int left = int(std::lrint(Layout.Origin.x() + Layout.CharX[size_t(i)]));
        const int right = int(std::lrint(Layout.Origin.x() + Layout.CharX[size_t(i) + 1]));
        const bool digit = Layout.Form[i] == QLatin1Char('0');
        for (const quint32 glyph : digit ? digits : QList<quint32>{fixed[i]}) {
            image.fill(white);
            QPainter p(&image);
            p.setClipRect(contentsRect());
            p.setPen(Qt::black);
            QGlyphRun run = sample;
            run.setGlyphIndexes({glyph});
            run.setPositions({positions[i]});
            p.drawGlyphRun(Layout.Origin, run);
            p.end();
            for (int y = 0; y < image.height(); ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if (line[x] != white && (x < left || x >= right))
                        return false;
            }
        }
    }
    return true;
}

void TKlsTimePanel::PaintText(QPainter &p, const QRect &Dirty, const QString &Text)
{
    p.fillRect(Dirty, palette().color(backgroundRole()));
    if (!contentsRect().contains(Dirty))
        drawFrame(&p);
    if (Text.isEmpty())
        return;
    p.setPen(palette().color(foregroundRole()));
    p.setClipRect(contentsRect().intersected(Dirty));
    const TLayout *layout = LayoutOf(Text);
    if (!layout) {
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignCenter, Text);
        return;
    }
    // Only the characters whose cells (with their margin) meet the painted
    // rectangle: a change of the last digits draws those alone.
    int from = 0, to = int(Text.size());
    while (from < to && !CharsRect(*layout, from, from + 1).intersects(Dirty))
        ++from;
    while (to > from && !CharsRect(*layout, to - 1, to).intersects(Dirty))
        --to;
    if (from >= to)
        return;
    QGlyphRun run = layout->Runs.front();
    run.setGlyphIndexes(run.rawFont().glyphIndexesForString(Text.mid(from, to - from)));
    run.setPositions(run.positions().mid(from, to - from));
    p.drawGlyphRun(layout->Origin, run);
}
