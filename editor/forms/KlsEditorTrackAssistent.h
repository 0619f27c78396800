#pragma once
// The track assistant: a small stay-on-top tool window that lists the track
// marks of a recording and turns its buttons into commands for its owner
// (the editor in track-processor mode, the track processors). It holds no
// track logic: the owner fills the list and acts on the commands.

#include "foundation/forms/controls/VclxTypes.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class TTxtRscAdapter;
class TVclxButton;

// The commands of OnCommand; Index is 0 except for a click on a list line.
enum TKlsTrackAssistentCommand : int {
    tacStart = 0,  // set the track start at the cursor
    tacStop = 1,   // set the track stop at the cursor
    tacSplit = 2,
    tacDelete = 3,
    tacClear = 4,
    tacBack = 5,
    tacSelect = 6, // Index: the clicked line, 1-based (0: none selected)
};

class TKlsEditorTrackAssistentForm : public QWidget {
    Q_OBJECT
public:
    // Reads its texts and its place from the program ini.
    explicit TKlsEditorTrackAssistentForm(QWidget *Owner = nullptr);

    std::function<void(QObject *Sender, int Command, int Index)> OnCommand;
    TCloseEvent OnClose;

    // Removes lines from the top or appends empty ones until Count are listed.
    void SetTrackCount(int Count);
    // Line Index (1-based): number, start and length of a track.
    void SetTrack(int Index, qint64 StartMs, qint64 StopMs);
    // Selects line Index (1-based); any other value clears the selection.
    void SelectTrack(int Index);
    // Renumbers every line from N.
    void SetFirstTrackNumber(int N);
    int FirstTrackNumber() const { return FFirstTrackNumber; }
    void HideBackButton();
    void SetExpressMode();
    // The owner shows the window by itself while this is ticked.
    bool IsAutoShow() const;

    // The size the window is designed with: its width is kept, its height
    // never goes below.
    static constexpr int DesignedWidth = 300;
    static constexpr int DesignedHeight = 340;

    QLabel *lblTracks = nullptr, *lblPosition = nullptr, *lblLength = nullptr;
    QListWidget *ListBox = nullptr;
    TVclxButton *BtnStart = nullptr, *BtnStop = nullptr, *BtnSplit = nullptr, *BtnDelete = nullptr,
                *BtnClear = nullptr, *BtnBack = nullptr;
    QWidget *BottomPanel = nullptr;
    QCheckBox *cbAuto = nullptr;

    // Handlers (named as on the form).
    void ListBoxClick();
    void FormCloseQuery();

protected:
    void closeEvent(QCloseEvent *Event) override;

private:
    void Command(int Command, int Index = 0);
    void PlaceFromSettings();

    TTxtRscAdapter *Texts = nullptr;
    int FFirstTrackNumber = 1;
    // Set while the program changes the list, so no command is sent.
    bool FListGuard = false;
};
