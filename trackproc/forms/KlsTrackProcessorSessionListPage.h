#pragma once
// The session list pages: the saved sessions collected on the list page and
// checked as a whole; then each is loaded into the window in turn and run
// there as if START had been pressed on its Process page, while between two
// sessions the info page names the one that comes next.

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QListWidget;
class QTimer;
class TTrackProcessorForm;
class TVclxButton;

class TTrackProcessorSessionListPage : public QObject {
public:
    explicit TTrackProcessorSessionListPage(TTrackProcessorForm &Form);
    ~TTrackProcessorSessionListPage() override;

    QListWidget *lbxSessionList = nullptr;
    TVclxButton *BtnSessionListAdd = nullptr, *BtnSessionListDelete = nullptr, *BtnSessionListClear = nullptr,
                *BtnSessionListUp = nullptr, *BtnSessionListDown = nullptr, *BtnSessionListCheck = nullptr,
                *BtnSessionListStart = nullptr;
    QLabel *SessionListInfoLabel = nullptr;
    // Waits between two sessions (3000 ms) while the info page shows the next.
    QTimer *SessionListTimer = nullptr;

    // Set from START until the list is exhausted, stopped or cannot go on.
    bool SessionListRunning = false;

    // The files in processing order.
    QStringList Files() const;
    // Appends each file not yet in the list (in any letter case).
    void AddFiles(const QStringList &Files);

    void BtnSessionListAddClick();
    void BtnSessionListDeleteClick();
    void BtnSessionListClearClick();
    void MoveEntry(int By);
    // Checks every entry in order; the first that fails shows its box and
    // ends the check. Reset: the session in the window is reset afterwards
    // (START); the check button leaves it as it is.
    bool CheckSessionList(bool Reset = false);
    void BtnSessionListStartClick();
    // With entries left: the info page names the first, and the timer
    // starts it; false when the list is empty.
    bool StartNextSessionListEntry();
    void SessionListTimerTimer();
    // Ends the list now (Cancel or a close while it waits for its next
    // session): the Done page shows, the remaining entries stay.
    void StopSessionList();
    // Add and the list's buttons follow the list and whether it runs.
    void UpdateButtons();

private:
    void ShowFiles(const QStringList &Files);
    // The list did not get going or cannot go on: the Welcome page, from
    // which Next comes back to the list.
    void BackToWelcome();
    void ShowError(const QString &Text);

    TTrackProcessorForm &FForm;
};
