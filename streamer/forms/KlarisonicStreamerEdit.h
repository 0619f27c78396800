#pragma once
// The station editor: edits copies of the stations (name, URL, optional init
// command), adds, removes, clears and reorders them, and tests a URL with
// the stream type probe. The caller's list changes only through GetStations.

#include "streamer/core/KlarisonicStreamerTools.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class THttpStreamCheckType;
class TTxtRscAbstract;

class TEditForm : public QDialog {
public:
    explicit TEditForm(QWidget *Owner = nullptr);
    ~TEditForm() override;

    void SetStations(const TTxtRscAbstract *TextResources, const TStationList &Stations, int Index);
    // The editor's stations in its order; its selection (-1 = none).
    int GetStations(TStationList &Stations) const;
    bool Changed() const { return FChanged; }

    void ListBoxClick();
    void edNameChange();
    void edURLChange();
    void edInitCmdChange();
    void cbInitCmdClick();
    void BtnInitCmdClick();
    void BtnNewClick();
    void BtnRemoveClick();
    void BtnClearClick();
    void BtnUpClick();
    void BtnDownClick();
    void BtnTestClick();
    void ShowTestResult();
    void BtnOkClick();

    QLabel *Label1, *Label2, *Label3, *lblStatus;
    QListWidget *ListBox;
    QLineEdit *edName, *edURL, *edInitCmd;
    QCheckBox *cbInitCmd;
    QWidget *InitCmdPanel;
    QPushButton *BtnInitCmd;
    QPushButton *BtnNew, *BtnRemove, *BtnClear, *BtnUp, *BtnDown, *BtnTest, *BtnOk, *BtnCancel;

private:
    QString Text(const char *Key) const;
    void SetStatus(const QString &Text, const char *Colour);
    void ShowStation(int Index);
    void SwapWith(int Offset);

    const TTxtRscAbstract *FTxr = nullptr;
    TStationList FGiven;
    TStationList FStations;
    bool FChanged = false;
    bool FShowing = false;
    // Ends a test under way and clears its result.
    void DropTest();

    // The file dialog of the init command keeps the file and the filter
    // chosen last while the editor is open.
    QString FInitCmdFileName;
    int FInitCmdFilterIndex = 1;

    THttpStreamCheckType *FProbe = nullptr;
    QTimer *FTestTimer = nullptr;
};
