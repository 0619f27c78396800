#pragma once
// A bar of bands in rows of equal height, each band with a grip at its left
// by which the user drags it along its row or into another row. Bands are
// the bar's child widgets. With AutoSize the bar is as high as its rows.

#include <QWidget>

#include <functional>

class TKlsControlBar : public QWidget {
public:
    explicit TKlsControlBar(QWidget *Parent = nullptr);

    // Width of the grip left of every band; the first band of a row starts there.
    static constexpr int GripWidth = 11;
    // Room between the top of a row and its bands.
    static constexpr int RowMargin = 2;
    // Room between a band and the next band's grip when a drag pushes it along.
    static constexpr int BandGap = 2;

    int RowSize() const { return FRowSize; }
    void SetRowSize(int Value);
    bool AutoSize() const { return FAutoSize; }
    // Switching it on fits the height to the rows at once.
    void SetAutoSize(bool Value);
    // Sets the height (the layout keeps it); AutoSize changes it again.
    void SetHeight(int Value);
    // The height that holds every visible band: whole rows and one pixel.
    int RowsHeight() const;
    // Makes Band (a child of the bar) one of its bands.
    void AddBand(QWidget *Band);
    // The visible bands.
    QList<QWidget *> Bands() const;

    // A user's drag: Band's grip taken at its left edge and let go with the
    // band's left edge at Left in the row under Y. Bands it lands on move
    // right; rows left empty close up. OnBandMove follows for each band
    // that moved.
    void DragBand(QWidget *Band, int Left, int Y);

    // A band moved by the user, with its new rectangle.
    std::function<void(QWidget *Band, const QRect &Rect)> OnBandMove;
    // A band changed size.
    std::function<void(QWidget *Band)> OnBandResize;
    // The bar changed its height or width.
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The band whose grip lies under Point, or nullptr.
    QWidget *GripAt(const QPoint &Point) const;
    void FitHeight();

    int FRowSize = 29;
    bool FAutoSize = true;
    QList<QWidget *> FBands;
    QWidget *FDragged = nullptr;
    int FDragOffset = 0;
};
