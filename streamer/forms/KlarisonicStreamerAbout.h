#pragma once
// The streamer's about box.

#include <QDialog>

class QLabel;
class QPushButton;
class TTxtRscAbstract;

class TAboutForm : public QDialog {
public:
    explicit TAboutForm(QWidget *Owner = nullptr);

    void Localize(const TTxtRscAbstract *TextResources);
    // Esc closes the box as OK does.
    void reject() override { accept(); }

    QLabel *Label1, *VersionLabel, *CopyrightLabel, *InfoLabel1, *InfoLabel2;
    QPushButton *BtnOk;

protected:
    void paintEvent(QPaintEvent *Event) override;
};
