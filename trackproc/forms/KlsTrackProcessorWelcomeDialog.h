#pragma once
// The frame the welcome dialogs share: a picture and two headings on top,
// two or three large choice buttons on a grey gradient, each with its choice
// text and a wrapped hint. The result is the chosen button's number (0 none);
// the digit keys choose too, Escape cancels.

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QWidget;
class TVclxButton;

class TTrackProcessorWelcomeDialog : public QDialog {
public:
    // Caption, heading and the two-digit number of the choice and hint keys
    // ("itmSelect" + Number + button, "HintMethod" + Number + button).
    TTrackProcessorWelcomeDialog(QWidget *MainForm, const char *Name, const char *CaptionKey,
                                 const char *SelectionKey, const char *Number, int Buttons);

    int Result = 0;

    QLabel *Image1 = nullptr;
    QLabel *WizardCaptionLabel = nullptr, *CapSelectionLabel = nullptr;
    QWidget *MainPaintBox = nullptr;
    std::vector<TVclxButton *> Buttons;     // BitBtn1 ..
    std::vector<QLabel *> ChoiceLabels;     // Label1 ..
    std::vector<QLabel *> HintLabels;       // Label11 ..

    void FormCreate();
    void MainPaintBoxPaint();
    void BtnXClick(QObject *Sender);
    // True when the key was taken.
    bool BtnXKeyPress(int Key);
    void FormKeyPress(int Key);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    QString FNumber;
};

// The welcome dialogs in turn, as the new-session command asks them: the
// session's method 1 .. 6, or 0 when a dialog was cancelled. Run shows one
// dialog modally (exec unless a caller scripts it) and returns its result
// code.
int TrackProcessorWelcomeMethod(QWidget *MainForm, const std::function<int(QDialog &)> &Run = {});
