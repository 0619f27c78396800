#pragma once
// The burner choices on the Prepare page (burn after processing, drive,
// speed, write mode, test or real burn, automatic start) and the Burn button
// on the Done page. The page never touches a drive: it asks the burner
// program chosen in the settings through answer files and hands it a CD
// list of the processed tracks.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QWidget;
class TTrackProcessorForm;
class TTrackProcessorRun;
class TTxtRscAdapter;
class TVclxButton;
struct TCDBurnChoice;

class TTrackProcessorCDBurnPage : public QObject {
public:
    explicit TTrackProcessorCDBurnPage(TTrackProcessorForm &Form);

    // Shows or hides the choices; when checked, fills the drive list and
    // the speeds (an error box and the box unchecked when the burner does
    // not answer).
    void cbCDBurnClick();
    void QueryBurnSpeeds();
    // The selected speed line's number; -1 for none.
    int GetSelectedBurnSpeed() const;
    // The line of speed N, else the fastest below it; nothing for N <= 0.
    void SelectBurnSpeed(int N);
    // The page's switches; ByRun hands on automatic start and shutdown.
    TCDBurnChoice Choice(bool ByRun) const;
    // Burn by hand (ByRun false) or at the end of a run: the named list as
    // written, else a new temporary list of the tracks.
    void BtnCDBurnClick(bool ByRun = false);
    // Asks the burner about the disc before a run that burns at its end;
    // false (with an error box) when the burn cannot start or the tracks are
    // longer than the disc's free time.
    bool CheckBurnDisc();
    // Burning is chosen with automatic start: the run checks the disc first
    // and starts the burn when it has finished.
    bool BurnsAfterRun() const;
    // Hands the burn to a run that is about to start.
    void PrepareRun(TTrackProcessorRun &Run) const;
    bool WriteCDList(const QString &FileName, bool Append, bool Temporary);
    // The tracks into a CD list file chosen in the save dialog: a new list,
    // or added to an existing one.
    void BtnCDBurnExportClick(bool Append);

    // The burner the settings choose (0 own, 1 the front end).
    int BurnerTyp() const;

    // The tracks changed: a named list no longer holds them.
    void TracksChanged();
    // Next on the Prepare page: refused with a warning while the named
    // list is out of date.
    bool LeavePreparePage();
    // The session's burn keys into the choices, in the order a session
    // file gives them (ticking the box asks the burner for its drives).
    // The choices go back into the session as they change.
    void ShowSession();
    // The burn box names the burner program that Typ ([CDBurn] Typ)
    // starts.
    void ShowBurner(int Typ);

    QCheckBox *cbCDBurn = nullptr, *cbCDBurnNoPause = nullptr, *cbCDBurnAutoStart = nullptr;
    QWidget *CDBurnConfigPanel = nullptr;
    QComboBox *cbxCDBurnDrive = nullptr, *cbxCDBurnSpeed = nullptr;
    QRadioButton *rbCDBurnTrackAtOnce = nullptr, *rbCDBurnDiscAtOnce = nullptr, *rbCDBurnSimulation = nullptr,
                 *rbCdBurnBurn = nullptr;
    QLabel *KCDFileNameLabel1 = nullptr, *KCDFileNameLabel2 = nullptr;
    TVclxButton *BtnCDBurn = nullptr, *BtnCDBurnExport = nullptr, *BtnCDBurnExportAdd = nullptr;

    // The session's named list; empty: burn from a temporary list.
    QString CDListFileName;
    QString TempCDListFileName;
    bool CDListDirty = false;
    int BurnDriveIndex = 0;

    QString Text(const QString &Key) const;

private:
    void BuildPreparePart();
    void BuildDonePart();
    void ShowListName();
    void Error(const QString &Key);
    QStringList TargetFiles() const;
    void StoreInSession();

    // The export dialog's previous file, for its next start folder.
    QString FExportFileName;
    bool FShowingSession = false;

    TTrackProcessorForm &FForm;
    TTxtRscAdapter *FTexts = nullptr;
};
