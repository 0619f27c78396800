#pragma once
// The audio CD player window of the master panel: on/off with the drive
// choice, play, pause, stop, previous and next track, fast seek while a
// button is held, eject; the track time and track number.

#include <QWidget>

#include <functional>

class QLabel;
class TCDPlayer;
class TVclxButton;

using TCDPlayerFormYesNoEvent = std::function<void(QObject *Sender, bool yes)>;

class TCDPlayerForm : public QWidget {
public:
    explicit TCDPlayerForm(QWidget *AOwner = nullptr);
    ~TCDPlayerForm() override;

    int CDDevNr() const;
    void SetCDDevNr(int Value);
    bool CDEnabled() const;
    void SetCDEnabled(bool Value);
    bool CDPlay() const;
    void SetCDPlay(bool Value);
    TCDPlayerFormYesNoEvent OnCDEnabled;

    // A recording starts: a paused CD plays on.
    void ResumeIfPaused();
    // Applies a choice of the drive dialog (100 or more: the system's player).
    void SelectDrive(int Choice);

    // Runs the drive choice; answers the choice, or -1 on Cancel. Tests
    // replace it.
    std::function<int(QWidget *Owner, QPoint TopLeft)> ChooseDrive;
    // Starts the system's CD player program; tests replace it.
    std::function<bool()> StartSystemPlayer;

    TCDPlayer *Player() const { return FPlayer; }

    QLabel *Label1;
    QLabel *CDImage;
    QLabel *TimePanel;
    QLabel *TrackPanel;
    TVclxButton *BtnPrev, *BtnBack, *BtnForward, *BtnNext, *BtnEject, *BtnStop, *BtnPlay, *BtnPause, *BtnOnOff;

    void BtnOnOffClick();
    void BtnPlayClick();
    void BtnPauseClick();
    void BtnStopClick();
    void BtnEjectClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void PlayerStop();
    void PlayerTrackChange(int Trk);
    void PlayerTrackPositionChange(int Min, int Sec);
    void SetButtonsEnabled(bool Value);

    TCDPlayer *FPlayer;
    int FTrack = 0;
};

// "mm:ss", each number two characters with a leading zero.
QString FormatMinSec(int Min, int Sec);

// Starts the desktop's own player for audio CDs; false when it cannot be
// started.
bool OpenSystemCDPlayer();
