#pragma once
// The program's documents: 100 slots, each a record with its store and
// tags, and the active one that playing, saving and the commands work on.
// A slot is taken while a document is open for editing in it; in player
// mode only the active slot holds a document and none is taken. The main
// window's parts follow the signals.

#include "wavedata/core/store/WavTmp.h"

#include <QObject>
#include <QString>

#include <array>

class TDocumentTable : public QObject {
    Q_OBJECT
public:
    static constexpr int SlotCount = 100;

    explicit TDocumentTable(QObject *Parent = nullptr);
    ~TDocumentTable() override;

    std::array<TWav, SlotCount> Wavs;
    // What the status bar names for a slot's codec and format.
    std::array<QString, SlotCount> SlotCodecText;
    std::array<QString, SlotCount> SlotFormatText;

    TWav &ActiveWav() { return Wavs[size_t(FActive)]; }
    int Active() const { return FActive; }
    // Out-of-range slots are ignored.
    void SetActive(int Slot);

    bool Taken(int Slot) const;
    int Count() const;
    // The first slot not taken, or -1 when all are.
    int FreeSlot() const;
    // Takes the first free slot; -1 (nothing changed) when all are taken.
    int Add();
    // Takes Slot; false when it is out of range or taken already.
    bool Add(int Slot);
    // Frees Slot: its record is emptied (name, length, flags, tags) and its
    // store closed; its cursor stays for a reopen. The closed slot, when it
    // was active, hands over to the first taken slot, else to slot 0.
    void Close(int Slot);

signals:
    void documentAdded(int Slot);
    void documentClosed(int Slot);
    void activeChanged(int Slot);

private:
    std::array<bool, SlotCount> FTaken{};
    int FActive = 0;
};
