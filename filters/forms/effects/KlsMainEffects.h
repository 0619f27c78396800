#pragma once
// The real-time effects rack: one check list of eleven effects. Checking an
// item makes that effect part of the chain every played block goes through
// (in the list's order), run from its stored settings with no window; a
// double click makes and shows the window beside the rack at the item's row.
// The rack puts what runs into an effects chain (the session's, else its
// own), which the player runs over each block on its own thread; the main
// window docks the rack into its master panel. The effect windows are edited
// between blocks.

#include "devices/core/WavType.h"
#include "filters/core/effects/EffectsChain.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QWidget>

#include <array>
#include <memory>

class QListWidget;
class QListWidgetItem;
class TTxtRscAdapter;
class TWavTmp;
struct TRackSlot;

class TEffectsForm : public QWidget {
    Q_OBJECT
public:
    // With a parent the rack is a borderless child of it; without one a
    // borderless window of its own.
    // Chain: where the switched-on effects run, taken afresh; none: a chain
    // of the rack's own.
    explicit TEffectsForm(QWidget *Parent = nullptr, std::shared_ptr<TEffectsChain> Chain = nullptr);
    ~TEffectsForm() override;

    // Wide enough for the longest name beside its check box.
    QSize sizeHint() const override;

    static constexpr int ItemCount = TEffectsChain::ItemCount;

    QListWidget *CheckListBox = nullptr;
    // The list's Tag: 1 only while a double click is handled.
    int CheckListBoxTag = 0;
    // The current language (0 German, 1 English), passed to the windows.
    int Language = 0;

    // The set of switched-on effects or a window's state changed.
    TNotifyEvent OnChange;
    TNotifyEvent OnClose;

    // Each stores the value and refreshes every switched-on effect; ignored
    // while closing.
    void SetFrequency(int Rate);
    void SetStereo(bool Value);
    void SetWavTmp(TWavTmp *Value);
    void SetNumSamples(int Frames);
    // Stored even while closing; passed to the effects whose windows are
    // filter forms.
    void SetBlockSize(int Frames);

    // The stream's start and delay; nothing while closing. The blocks go
    // through Chain().
    void ResetState();
    int GetSampleDelay() const;
    bool HasActiveEffects() const;

    // Mode > 0 switches effect Index on (its window made and shown unless
    // Show <= 0),
    // 0 off, -1 only refreshes it, -2 asks whether it is on, -3 whether its
    // window is visible. The answer: on (or visible) afterwards; false for
    // an unknown index.
    bool SetEffectState(int Index, int Mode, int Show);
    // The effect's window (null while it is off or its set-up was never
    // opened).
    QWidget *EffectWindow(int Index) const;
    TEffectsChain &Chain() const { return *FChain; }
    TWavTmp *WavTmp() const { return FWavTmp; }
    int NumSamples() const { return FNumSamples; }
    bool Closing() const { return FChain->Closing(); }

    // The list handlers, as a click on an item's check box and a double
    // click on it call them.
    void CheckListBoxClickCheck(int Index);
    void CheckListBoxDblClick(int Index);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // The effect's window was closed by the user.
    void ItemClosed(int Index);
    void Refresh(int Index);
    // Every switched-on effect takes the stream's values again.
    void RefreshAll();
    void PlaceWindow(int Index, int Show);
    void SetChecked(int Index, bool Value);
    void WriteRect();
    int RowHeight() const;

    TTxtRscAdapter *FTexts = nullptr;
    // Shared with whoever runs the blocks: the rack may outlive it.
    const std::shared_ptr<TEffectsChain> FChain;
    std::array<std::unique_ptr<TRackSlot>, ItemCount> FSlots;
    TWavTmp *FWavTmp = nullptr;
    int FNumSamples = 0;
    QSize FNeededSize;
    bool FClosed = false;
    bool FSettingChecks = false;
};
