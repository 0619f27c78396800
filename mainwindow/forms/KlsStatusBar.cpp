/*
 * Keeps the panels in a vector in the order they were added and addresses them by that index.
 * Setters only store the value and request a repaint; paintEvent then lays out the whole row from
 * left to right. An index out of range is ignored on writing and gives 0 or an empty text on
 * reading.
 */
#include "mainwindow/forms/KlsStatusBar.h"

#include <QPainter>

TKlsStatusBar::TKlsStatusBar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The small font of a status line, so that the designed widths hold their texts.
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    setFont(f);
}

void TKlsStatusBar::AddPanel(int Width, bool Centered)
{
    m_panels.push_back(TPanel{Width, QString(), Centered});
    update();
}

// Gives the stored width, which for the last panel is not the width drawn.
int TKlsStatusBar::PanelWidth(int Index) const
{
    return Index >= 0 && Index < PanelCount() ? m_panels[size_t(Index)].Width : 0;
}

void TKlsStatusBar::SetPanelWidth(int Index, int Width)
{
    if (Index < 0 || Index >= PanelCount() || m_panels[size_t(Index)].Width == Width)
        return;
    m_panels[size_t(Index)].Width = Width;
    update();
}

QString TKlsStatusBar::PanelText(int Index) const
{
    return Index >= 0 && Index < PanelCount() ? m_panels[size_t(Index)].Text : QString();
}

void TKlsStatusBar::SetPanelText(int Index, const QString &Text)
{
    // An unchanged text returns early, so repeated setting costs no repaint.
    if (Index < 0 || Index >= PanelCount() || m_panels[size_t(Index)].Text == Text)
        return;
    m_panels[size_t(Index)].Text = Text;
    update();
}

int TKlsStatusBar::TextWidth(const QString &Text) const
{
    return fontMetrics().horizontalAdvance(Text);
}

QSize TKlsStatusBar::sizeHint() const
{
    // The fixed vertical policy holds the bar to this height; after the frame and text insets,
    // three pixels beyond the font height remain.
    return QSize(400, fontMetrics().height() + 8);
}

void TKlsStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor shadow = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    int x = 0;
    for (int i = 0; i < PanelCount(); ++i) {
        const TPanel &panel = m_panels[size_t(i)];
        const bool last = i == PanelCount() - 1;
        // The 14 pixels kept free hold the size grip: in a bar 400 wide with panels of 100 and 50,
        // the last gets 400 - 100 - 14 = 286.
        const int w = last ? std::max(0, width() - x - 14) : panel.Width;
        const QRect r(x, 2, w - 2, height() - 3);
        p.setPen(shadow);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect textRect = r.adjusted(3, 1, -3, -1);
        const int align = Qt::AlignVCenter | (panel.Centered ? Qt::AlignHCenter : Qt::AlignLeft);
        p.drawText(textRect, align, p.fontMetrics().elidedText(panel.Text, Qt::ElideRight, textRect.width()));
        x += w;
    }
    // Size grip: three diagonal lines in the corner.
    p.setPen(shadow);
    for (int d = 4; d <= 12; d += 4)
        p.drawLine(width() - d, height() - 1, width() - 1, height() - d);
}
