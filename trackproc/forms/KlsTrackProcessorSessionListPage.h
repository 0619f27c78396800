#pragma once
// The session list pages: the saved sessions collected on the list page,
// checked as a whole and then run one after the other with nobody there;
// the info page shows which session runs and what it reports.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class TTrackProcessorForm;
class TTrackProcessorSessionList;
class TVclxButton;
struct TCfg;

class TTrackProcessorSessionListPage : public QObject {
public:
    explicit TTrackProcessorSessionListPage(TTrackProcessorForm &Form);
    ~TTrackProcessorSessionListPage() override;

    QListWidget *lbxSessionList = nullptr;
    TVclxButton *BtnSessionListAdd = nullptr, *BtnSessionListDelete = nullptr, *BtnSessionListClear = nullptr,
                *BtnSessionListUp = nullptr, *BtnSessionListDown = nullptr, *BtnSessionListCheck = nullptr,
                *BtnSessionListStart = nullptr;
    QLabel *SessionListInfoLabel = nullptr;
    QProgressBar *SessionListGauge = nullptr;

    // Set while the list runs; cleared when it ends however it ends.
    bool SessionListRunning = false;

    // The files in processing order.
    QStringList Files() const;
    // Appends each file not yet in the list (in any letter case).
    void AddFiles(const QStringList &Files);

    void BtnSessionListAddClick();
    void BtnSessionListDeleteClick();
    void BtnSessionListClearClick();
    void MoveEntry(int By);
    // Checks every entry; shows what is wrong. True when nothing is.
    bool CheckSessionList();
    void BtnSessionListStartClick();

private:
    class TEvents;
    void UpdateButtons();
    void ShowFiles(const QStringList &Files);

    TTrackProcessorForm &FForm;
    std::unique_ptr<TCfg> FCfg;
    std::unique_ptr<TEvents> FEvents;
    std::unique_ptr<TTrackProcessorSessionList> FList;
};
