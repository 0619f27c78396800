#pragma once
// A time panel of the main window (position, length): a sunken panel with a
// centred text that changes many times a second while playing. A new text
// draws only the characters that changed, and draws them from glyphs laid
// out once per form of the text (the same characters but other digits
// stand at the same places), so a change costs neither a text layout nor a
// drawing of the whole panel. Where no glyph's ink leaves its own cell, a
// change is copied from ten pictures of the panel (every digit a 0, ..., every
// digit a 9), a character's cell from the picture of its digit: no glyph is
// drawn while the text changes. Elsewhere a changed part is copied from a
// picture of that part with the same characters, drawn at its first showing.

#include <QFrame>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include <vector>

class QPainter;

class TKlsTimePanel : public QFrame {
public:
    explicit TKlsTimePanel(const QString &Text = QString(), QWidget *Parent = nullptr);

    QString text() const { return FText; }
    void setText(const QString &Text);
    void clear() { setText(QString()); }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    // Where the characters of a text stand, for every text of its form.
    struct TLayout {
        QString Form;
        QList<QGlyphRun> Runs;
        QPointF Origin;
        std::vector<qreal> CharX; // left edge of each character, and the end
    };
    // The layout of Text's form; nullptr when its glyphs cannot stand in for
    // other texts of the form (then the text is drawn as it is).
    const TLayout *LayoutOf(const QString &Text);
    // The pixels of characters [From, To) with a margin for glyphs that
    // reach beyond their cell.
    QRect CharsRect(const TLayout &Layout, int From, int To) const;
    void ForgetLayout();
    // Draws the part Dirty of the panel showing Text, glyph by glyph.
    void PaintText(QPainter &Painter, const QRect &Dirty, const QString &Text);
    // The ten pictures for the layout, made when missing; false when they
    // cannot stand in for the glyphs (a glyph's ink in another cell's pixel
    // columns, a scaled screen).
    bool EnsureDigitPictures(const TLayout &Layout);
    bool GlyphsStayInCells(const TLayout &Layout) const;
    // Draws the part Dirty from a picture of that part showing the same
    // characters, made at its first showing; false where no picture can
    // stand in (a scaled screen).
    bool PaintFromPartPicture(QPainter &Painter, const QRect &Dirty, const TLayout &Layout);

    QString FText;
    TLayout FLayout;
    bool FLayoutValid = false;
    // Whether the font's digits all advance alike (read once per font).
    int FDigitsAlike = -1;
    // The pictures of every digit, and what they were made for.
    std::vector<QPixmap> FDigitPictures;
    QString FPicturesForm;
    QSize FPicturesSize;
    qint64 FPicturesPalette = 0;
    int FPicturesGroup = -1;
    qreal FPicturesRatio = 0;
    // Whether the glyphs stay in their cells (asked again for another form,
    // size or font, not for other colours).
    bool FGlyphsStay = false;
    bool FPicturesUsable = false;
    // Pictures of changed parts by place and characters: playing in steps
    // of a device's period shows the same few endings again and again.
    QHash<QString, QPixmap> FPartPictures;
    QSize FPartsSize;
    qint64 FPartsPalette = 0;
    int FPartsGroup = -1;
};
