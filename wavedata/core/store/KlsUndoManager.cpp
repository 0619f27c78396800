/*
 * Keeps the recorded edits of a wave in a fixed array, oldest first, and reverts them from the
 * newest backwards. Recording saves the frames an edit will destroy into stores owned by its
 * entry; Undo puts them back, or cuts inserted frames out, and then drops the entry. With a redo
 * list, undoing a change or deletion first records the opposite step there, and Redo runs Undo on
 * that list after making a new entry here. Frame numbers in an entry fit the document only as that
 * edit left it, so the order matters.
 */
#include "wavedata/core/store/KlsUndoManager.h"

#include "platform/core/DialogService.h"
#include "wavedata/core/store/WavTmp.h"

#include <algorithm>

TKlsUndo::TKlsUndo(QObject *AOwner)
    : QObject(AOwner)
{
}

TKlsUndo::~TKlsUndo()
{
    // The entries go first, then the nested manager; deleting a QObject takes it off its parent's
    // child list, so the base destructor does not free it again.
    Clear();
    delete FRedo;
}

// Resets the slot after freeing its stores, so a second call only deletes null pointers and
// NewEntry can hand the slot out again.
void TKlsUndo::FreeEntry(TKlsUndoEntry &Entry)
{
    delete Entry.Data;
    delete Entry.OvlHead;
    delete Entry.OvlTail;
    Entry = TKlsUndoEntry{};
}

void TKlsUndo::Clear()
{
    for (auto &entry : FEntries)
        FreeEntry(entry);
    FCount = 0;
    if (FRedo)
        FRedo->Clear();
}

void TKlsUndo::SetLevels(int N)
{
    N = std::clamp(N, 1, MaxLevels);
    // Fewer levels than entries: the oldest go.
    const int drop = FCount - N;
    if (drop > 0) {
        for (int i = 0; i < drop; ++i)
            FreeEntry(FEntries[size_t(i)]);
        // With 5 entries and N = 3, slots 0 and 1 were freed; entries 2 to 4 move to 0 to 2 and
        // the empty slots end up behind them.
        std::rotate(FEntries.begin(), FEntries.begin() + drop, FEntries.begin() + FCount);
        FCount = N;
    }
    FLevels = N;
    if (FRedo)
        FRedo->SetLevels(N);
}

void TKlsUndo::SetRedoEnabled(bool Enabled)
{
    if (Enabled && !FRedo) {
        FRedo = new TKlsUndo(this);
        FRedo->FIsRedoManager = true;
        FRedo->SetLevels(FLevels);
        FRedo->SetProgress(FProgress);
    } else if (!Enabled && FRedo) {
        delete FRedo;
        FRedo = nullptr;
    }
}

void TKlsUndo::SetProgress(TRangeProgress Value)
{
    FProgress = std::move(Value);
    if (FRedo)
        FRedo->SetProgress(FProgress);
}

const TKlsUndoEntry *TKlsUndo::GetLastEntry() const
{
    return FCount > 0 ? &FEntries[size_t(FCount - 1)] : nullptr;
}

void TKlsUndo::DeleteLast()
{
    if (FCount > 0)
        FreeEntry(FEntries[size_t(--FCount)]);
}

// Hands out a slot in its default state, which AddInsert relies on because it leaves the three
// store pointers alone. With 3 levels in use, slot 0 is freed, 1 and 2 move down, and slot 2 is
// returned while FCount stays 3.
TKlsUndoEntry &TKlsUndo::NewEntry()
{
    if (FCount < FLevels)
        return FEntries[size_t(FCount++)];
    // Full: the oldest edit is forgotten.
    FreeEntry(FEntries[0]);
    std::rotate(FEntries.begin(), FEntries.begin() + 1, FEntries.begin() + FLevels);
    return FEntries[size_t(FLevels - 1)];
}

TWavTmp *TKlsUndo::SaveRange(TWav &Wav, int32_t Start, int32_t Last, bool &Ok)
{
    auto *store = new TWavTmp(this);
    Ok = CutCopyWaveRange(Wav, store, Start, Last, true, false, true, FIsRedoManager, true, FProgress) > 0;
    // Returned even on failure, so that the caller attaches it to the entry and DeleteLast frees
    // both.
    return store;
}

bool TKlsUndo::AddInsert(TWav &Wav, int32_t Start, int32_t Last, int32_t ViewStart, int32_t ViewEnd)
{
    // A new edit ends the redo chain.
    if (FRedo && !FRedoInProgress)
        FRedo->Clear();
    TKlsUndoEntry &e = NewEntry();
    e.Start = Start;
    e.Last = Last;
    e.OvlStart = e.OvlEnd = -1;
    e.ViewStart = ViewStart;
    e.ViewEnd = ViewEnd;
    e.Length = Wav.NumSamples;
    e.Modified = Wav.Modified;
    e.IsInsert = true;
    e.IsDelete = false;
    e.HasOverlay = false;
    return true;
}

bool TKlsUndo::AddChange(TWav &Wav, int32_t Start, int32_t Last, int32_t ViewStart, int32_t ViewEnd, bool IsDelete)
{
    AddInsert(Wav, Start, Last, ViewStart, ViewEnd);
    TKlsUndoEntry &e = FEntries[size_t(FCount - 1)];
    e.IsInsert = false;
    e.IsDelete = IsDelete;
    bool ok = false;
    e.Data = SaveRange(Wav, Start, Last, ok);
    // An entry without its frames would "restore" the wrong data.
    if (!ok)
        DeleteLast();
    return ok;
}

bool TKlsUndo::AddOverlay(TWav &Wav, int32_t OvlStart, int32_t Start, int32_t Last, int32_t OvlEnd, int32_t ViewStart,
                          int32_t ViewEnd)
{
    AddInsert(Wav, Start, Last, ViewStart, ViewEnd);
    TKlsUndoEntry &e = FEntries[size_t(FCount - 1)];
    e.OvlStart = OvlStart;
    e.OvlEnd = OvlEnd;
    e.HasOverlay = true;
    const int32_t length = Wav.NumSamples;
    bool ok = true;
    if (OvlStart >= 0 && OvlStart < Start && OvlStart < length)
        e.OvlHead = SaveRange(Wav, OvlStart, std::min(Start - 1, length - 1), ok);
    // Before the insert, the frames to be mixed behind it still begin at Start. With Start 1000,
    // Last 1499 and OvlEnd 1599, the later frames 1500..1599 are 1000..1099 now: 1599 + 1000 -
    // 1499 - 1 = 1099. The 64-bit sum avoids an int32 overflow.
    if (ok && OvlEnd >= 0 && Last < OvlEnd && Start < length)
        e.OvlTail = SaveRange(Wav, Start, std::min(int32_t(int64_t(OvlEnd) + Start - Last - 1), length - 1), ok);
    if (!ok)
        DeleteLast();
    return ok;
}

bool TKlsUndo::Undo(TWav &Wav, int32_t &Start, int32_t &Last, int32_t &ViewStart, int32_t &ViewEnd,
                    bool &SelectRange)
{
    if (FCount == 0)
        return false;
    TKlsUndoEntry &e = FEntries[size_t(FCount - 1)];
    Start = e.Start;
    Last = e.Last;
    ViewStart = e.ViewStart;
    ViewEnd = e.ViewEnd;
    SelectRange = false;
    bool result = false;
    if (e.IsInsert) {
        // An insert is not redone, and the redo entries after it name frames
        // of a document that still held it: redoing one now would change the
        // wrong frames.
        if (FRedo && !FIsRedoManager)
            FRedo->Clear();
        const int removed = CutCopyWaveRange(Wav, nullptr, Start, Last, false, true, true, FIsRedoManager, true, FProgress);
        // A removal the user tried to stop is finished all the same; only a
        // failed store leaves it undone.
        result = removed > 0 || (removed == -2 && Wav.Tmp && !Wav.Tmp->Aborted());
        if (!result)
            kls::messageBox(KlsGeneralText(QStringLiteral("FatalUndoBreak")), KlsGeneralText(QStringLiteral("Error")),
                            kls::MsgButtons::Ok, kls::MsgIcon::Error);
        // The cut has moved the mixed tail down to Start, so it goes back to the positions it was
        // saved from.
        if (e.HasOverlay) {
            if (e.OvlHead)
                result = RestoreWaveRange(Wav, e.OvlHead, e.OvlStart, Start - 1, FIsRedoManager, FProgress) > 0;
            if (result && e.OvlTail)
                result = RestoreWaveRange(Wav, e.OvlTail, Start, int32_t(int64_t(e.OvlEnd) + Start - Last - 1),
                                          FIsRedoManager, FProgress) > 0;
        }
    } else if (e.IsDelete) {
        // Undoing this redo entry cuts the range out again, which repeats the deletion. It is
        // recorded before the frames return, so its Length is the shorter one.
        if (FRedo)
            FRedo->AddInsert(Wav, Start, Last, ViewStart, ViewEnd);
        result = InsertWaveRange(Wav, e.Data, 0, Start, Last, true, FIsRedoManager, FProgress) > 0;
        SelectRange = true;
    } else {
        // The frames about to be overwritten go to the redo list first; when
        // that fails the entry stays, so the edit can still be undone.
        if (FRedo && !FRedo->AddChange(Wav, Start, Last, ViewStart, ViewEnd, false))
            return false;
        result = RestoreWaveRange(Wav, e.Data, Start, Last, FIsRedoManager, FProgress) > 0;
        SelectRange = true;
    }
    Wav.NumSamples = e.Length;
    Wav.Modified = e.Modified;
    // Undoing an append of 1000..1499 to 1000 frames leaves Start past the end: both ends become
    // 999 and nothing is selected. An empty document gives -1 for both.
    if (Start >= Wav.NumSamples) {
        SelectRange = false;
        Start = Wav.NumSamples - 1;
    }
    if (Last >= Wav.NumSamples)
        Last = Wav.NumSamples - 1;
    DeleteLast();
    return result;
}

bool TKlsUndo::Redo(TWav &Wav, int32_t &Start, int32_t &Last, int32_t &ViewStart, int32_t &ViewEnd,
                    bool &SelectRange)
{
    const TKlsUndoEntry *r = FRedo ? FRedo->GetLastEntry() : nullptr;
    if (!r)
        return false;
    // Keeps AddInsert from clearing the redo list, which would reset the entry r points to.
    FRedoInProgress = true;
    // What the redo will change is saved as an undo entry of this manager.
    bool recorded;
    if (r->IsInsert && r->HasOverlay)
        recorded = AddChange(Wav, r->OvlStart, r->OvlEnd, r->ViewStart, r->ViewEnd, true);
    else if (r->IsInsert)
        recorded = AddChange(Wav, r->Start, r->Last, r->ViewStart, r->ViewEnd, true);
    else
        recorded = AddChange(Wav, r->Start, r->Last, r->ViewStart, r->ViewEnd, r->IsDelete);
    // When the save fails, the document and the redo entry stay as they are.
    const bool result = recorded && FRedo->Undo(Wav, Start, Last, ViewStart, ViewEnd, SelectRange);
    FRedoInProgress = false;
    return result;
}
