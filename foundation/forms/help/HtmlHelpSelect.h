#pragma once
// The small popup that asks which help is wanted: for the window, for the
// control, the contents or the index.

#include <QDialog>

#include <functional>

class TVclxButton;

class TKlsHelpSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsHelpSelectForm(QWidget *parent = nullptr);

    QWidget *RequestWindow = nullptr;
    bool RequestModal = false;
    int Language = 0;
    // Window help (control false) or control help for the stored window.
    std::function<void(QWidget *Window, bool Control, bool Modal)> OnContextHelp;
    std::function<void()> OnContent, OnIndex;

    // Localises and shows the popup; with At given its top-left corner is
    // there, kept on the screen, else it is centred.
    void ShowAt(const QPoint *At, bool Modal);

    TVclxButton *BtnWindow, *BtnControl, *BtnContent, *BtnIndex;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;
};
