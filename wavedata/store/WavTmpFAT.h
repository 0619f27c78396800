#pragma once
// Block map of the temporary wave store: logical blocks (the block part of a
// frame index) to physical blocks of the backing store, with copy-on-write
// over the source loader: a block never written is read from the source, so
// opening a file of any length costs nothing until it is edited.

#include "wavedata/store/WavTmpStream.h"

#include <array>
#include <cstdint>
#include <functional>

class TWavLoad;

// Called after each successful block write with the map, the logical block
// and its 65,536 frames.
using TWavTmpNotifyEvent = std::function<void(QObject *Sender, int aBlkNr, const TStereoFrame *aBlk)>;

class TWavTmpFAT : public QObject {
public:
    explicit TWavTmpFAT(QObject *AOwner = nullptr);

    // Empty FileName: the backing store keeps its blocks in memory.
    bool Open(const QString &FileName, TWavLoad *WavLoad);
    void Close();
    // Forgets every written block: all of them read from the source again.
    void Clear();

    TWavLoad *WavLoad() const { return FWavLoad; }
    // A new non-null source forgets every written block.
    void SetWavLoad(TWavLoad *Value);
    void SetOnFatalErrorAbort(const TWavTmpAbortEvent &Value);

    // False only when the user chose Abort; Frames are then silent.
    bool ReadBlock(int Logical, TStereoFrame *Frames, bool &FromSource);
    // Keep: the block was decoded from a compressed source and is worth storing.
    bool ReadBlockKeep(int Logical, TStereoFrame *Frames, bool &Keep);
    bool WriteBlock(int Logical, const TStereoFrame *Frames);
    void Truncate(int FirstLogical);

    // Physical block of a logical one, -1 when it reads from the source.
    int PhysicalBlock(int Logical) const;
    TWavTmpStream *Stream() const { return FStream; }

    TWavTmpNotifyEvent OnWrite;

private:
    static constexpr uint16_t Unassigned = 0xFFFF;

    void ResetMaps();
    int AllocFatBlock(int Logical);
    bool ReadSourceBlock(int Logical, TStereoFrame *Frames);
    void FatalAbort();

    TWavTmpAbortEvent FOnFatalErrorAbort;
    TWavTmpStream *FStream;
    TWavLoad *FWavLoad = nullptr;
    bool FCompressedSource = false;
    std::array<uint16_t, WavTmpMaxBlocks> FLogToPhys;
    std::array<uint16_t, WavTmpMaxBlocks> FPhysToLog;
};
