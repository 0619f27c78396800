#pragma once
// The main window's status bar: a row of sunken panels of set widths, each
// with one line of text, the last one taking the rest of the bar.

#include <QWidget>

#include <vector>

class TKlsStatusBar : public QWidget {
    Q_OBJECT
public:
    struct TPanel {
        int Width = 50;
        QString Text;
        bool Centered = false;
    };

    explicit TKlsStatusBar(QWidget *parent = nullptr);

    int PanelCount() const { return int(m_panels.size()); }
    void AddPanel(int Width, bool Centered);
    int PanelWidth(int Index) const;
    void SetPanelWidth(int Index, int Width);
    QString PanelText(int Index) const;
    void SetPanelText(int Index, const QString &Text);
    // Width of Text in the bar's font.
    int TextWidth(const QString &Text) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    std::vector<TPanel> m_panels;
};
