#pragma once
// The question asked when a new track start or stop falls inside an existing
// track: move that track's boundary there, or split the track.

#include <QDialog>
#include <QPoint>

class QRadioButton;
class TTxtRscAdapter;
class TVclxButton;

class TKlsEditSetTrackStartStopForm : public QDialog {
    Q_OBJECT
public:
    explicit TKlsEditSetTrackStartStopForm(QWidget *Owner = nullptr);

    void SetupForStart();
    void SetupForStop();
    // Clamped to -1..1: 0 checks the move option, 1 the split option, -1 neither.
    void SetChoice(int Value);
    // 0 move, 1 split, -1 neither.
    int GetChoice() const;

    // One question: the texts for a start (or a stop), the move option
    // preselected, the window at ScreenPoint kept inside its screen. The
    // choice after OK, -1 after Cancel.
    static int Ask(QWidget *Owner, bool ForStart, const QPoint &ScreenPoint);

    QRadioButton *RadioButton1 = nullptr; // move the existing boundary
    QRadioButton *RadioButton2 = nullptr; // split the existing track
    TVclxButton *BtnOk = nullptr, *BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    TTxtRscAdapter *Texts = nullptr;
    // Where Ask wants the window; placed once its size is known.
    QPoint FPlaceAt;
    bool FPlace = false;
};
