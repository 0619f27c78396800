/*
 * Tracks which slots are taken and which is active, and reports each change by signal. Taking a
 * slot only sets its flag; closing one also empties its record and, if it was active, moves the
 * active slot on. The state a signal tells of is already changed when it goes out, so a handler
 * may query the table.
 */
#include "mainwindow/core/KlsDocumentTable.h"

#include "wavedata/core/formats/Mp3Id3.h"

TDocumentTable::TDocumentTable(QObject *Parent) : QObject(Parent) {}

TDocumentTable::~TDocumentTable() = default;

void TDocumentTable::SetActive(int Slot)
{
    if (Slot < 0 || Slot >= SlotCount || Slot == FActive)
        return;
    FActive = Slot;
    emit activeChanged(Slot);
}

bool TDocumentTable::Taken(int Slot) const
{
    return Slot >= 0 && Slot < SlotCount && FTaken[size_t(Slot)];
}

int TDocumentTable::Count() const
{
    int n = 0;
    for (bool taken : FTaken)
        n += taken ? 1 : 0;
    return n;
}

int TDocumentTable::FreeSlot() const
{
    for (int slot = 0; slot < SlotCount; ++slot)
        if (!FTaken[size_t(slot)])
            return slot;
    return -1;
}

int TDocumentTable::Add()
{
    const int slot = FreeSlot();
    if (slot >= 0)
        Add(slot);
    return slot;
}

bool TDocumentTable::Add(int Slot)
{
    if (Slot < 0 || Slot >= SlotCount || FTaken[size_t(Slot)])
        return false;
    FTaken[size_t(Slot)] = true;
    emit documentAdded(Slot);
    return true;
}

void TDocumentTable::Close(int Slot)
{
    if (!Taken(Slot))
        return;
    FTaken[size_t(Slot)] = false;
    TWav &wav = Wavs[size_t(Slot)];
    wav.FileName.clear();
    wav.Modified = wav.TagsModified = wav.TagsSupported = false;
    if (wav.Tmp)
        wav.Tmp->Close();
    wav.NumSamples = 0;
    if (wav.ID3v1)
        wav.ID3v1->Clear();
    if (wav.ID3v2)
        wav.ID3v2->Clear();
    // FActive may still name the closed slot here; a handler learns of its successor from
    // activeChanged.
    emit documentClosed(Slot);
    if (Slot != FActive)
        return;
    // Stays 0 when nothing is taken; if slot 0 was itself active, SetActive then emits nothing.
    int next = 0;
    for (int slot = 0; slot < SlotCount; ++slot)
        if (FTaken[size_t(slot)]) {
            next = slot;
            break;
        }
    SetActive(next);
}
