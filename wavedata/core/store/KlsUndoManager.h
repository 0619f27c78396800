#pragma once
// Undo of wave edits: up to 50 entries, each holding the frames an edit
// destroyed in stores of its own, and optionally a nested manager that keeps
// the redo list. The editor records an edit before it performs it.

#include "wavedata/core/store/KlsClipBoardManager.h"

#include <QObject>

#include <array>
#include <cstdint>

struct TKlsUndoEntry {
    TWavTmp *Data = nullptr;    // the saved frames of a change
    TWavTmp *OvlHead = nullptr; // frames saved before an overlaid insert
    TWavTmp *OvlTail = nullptr; // frames saved after it
    bool Modified = false;      // the document's flag before the edit
    bool IsDelete = false;      // the saved range was removed (undo re-inserts it)
    bool IsInsert = false;      // Start..Last was inserted (undo removes it)
    bool HasOverlay = false;    // the insert was mixed with its surroundings
    int32_t ViewStart = 0;
    int32_t ViewEnd = 0;
    int32_t Length = 0; // the document length before the edit
    int32_t Start = 0;
    int32_t Last = 0;
    int32_t OvlStart = -1;
    int32_t OvlEnd = -1;
};

class TKlsUndo : public QObject {
public:
    static constexpr int MaxLevels = 50;

    explicit TKlsUndo(QObject *AOwner = nullptr);
    ~TKlsUndo() override;

    void Clear();
    bool CanUndo() const { return FCount > 0; }
    bool CanRedo() const { return FRedo && FRedo->CanUndo(); }
    int Count() const { return FCount; }
    int Levels() const { return FLevels; }
    // 0 counts as 1, more than 50 as 50; the oldest entries beyond go.
    void SetLevels(int N);
    bool RedoEnabled() const { return FRedo != nullptr; }
    void SetRedoEnabled(bool Enabled);
    TKlsUndo *RedoManager() const { return FRedo; }
    // Where every save and restore reports its progress; the redo manager
    // reports to the same place.
    const TRangeProgress &Progress() const { return FProgress; }
    void SetProgress(TRangeProgress Value);

    // The newest entry, or nullptr.
    const TKlsUndoEntry *GetLastEntry() const;
    // Drops the newest entry without reverting it.
    void DeleteLast();

    // Before inserting Start..Last.
    bool AddInsert(TWav &Wav, int32_t Start, int32_t Last, int32_t ViewStart, int32_t ViewEnd);
    // Before overwriting (or, with IsDelete, removing) Start..Last: saves the
    // frames. False, and no entry, when the save failed or was cancelled.
    bool AddChange(TWav &Wav, int32_t Start, int32_t Last, int32_t ViewStart, int32_t ViewEnd, bool IsDelete);
    // Before an insert at Start..Last whose edges will be mixed into the
    // frames OvlStart..Start - 1 and Last + 1..OvlEnd.
    bool AddOverlay(TWav &Wav, int32_t OvlStart, int32_t Start, int32_t Last, int32_t OvlEnd, int32_t ViewStart,
                    int32_t ViewEnd);

    bool Undo(TWav &Wav, int32_t &Start, int32_t &Last, int32_t &ViewStart, int32_t &ViewEnd, bool &SelectRange);
    bool Redo(TWav &Wav, int32_t &Start, int32_t &Last, int32_t &ViewStart, int32_t &ViewEnd, bool &SelectRange);

private:
    TKlsUndoEntry &NewEntry();
    void FreeEntry(TKlsUndoEntry &Entry);
    // A save into a new store of this manager: its frames count, or 0.
    TWavTmp *SaveRange(TWav &Wav, int32_t Start, int32_t Last, bool &Ok);

    int FLevels = 1;
    int FCount = 0;
    std::array<TKlsUndoEntry, MaxLevels> FEntries;
    TKlsUndo *FRedo = nullptr;
    TRangeProgress FProgress;
    bool FRedoInProgress = false;
    bool FIsRedoManager = false;
};
