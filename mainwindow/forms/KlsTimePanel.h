#pragma once
// A time panel of the main window (position, length): a sunken panel with a
// centred text that changes many times a second while playing. A new text
// draws only the characters that changed, and draws them from glyphs laid
// out once per form of the text (the same characters but other digits
// stand at the same places), so a change costs neither a text layout nor a
// drawing of the whole panel.

#include <QFrame>
#include <QGlyphRun>
#include <QList>
#include <QString>

#include <vector>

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

    QString FText;
    TLayout FLayout;
    bool FLayoutValid = false;
    // Whether the font's digits all advance alike (read once per font).
    int FDigitsAlike = -1;
};
