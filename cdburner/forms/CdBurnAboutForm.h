#pragma once
// The about window, also the splash screen at start (then it closes itself
// after five seconds): the product, its version, a note and the maker.

#include <QDialog>

class QLabel;
class QTimer;
class TTxtRscAbstract;
class TVclxButton;

class TKlsCDBurnAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsCDBurnAboutForm(QWidget *Owner = nullptr);

    void SetTxr(TTxtRscAbstract *Value);

    QLabel *ProductLabel, *VersionLabel, *InfoImportantLabel, *MakerLabel;
    TVclxButton *BtnClose;
    QTimer *AutoCloseTimer;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
};
