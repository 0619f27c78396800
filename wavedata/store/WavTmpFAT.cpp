/*
 * Maps logical wave blocks to physical blocks of the backing stream, and falls back to the source
 * loader, or to silence, for blocks never written. Two tables mirror each other, logical to
 * physical and back, and must change together; a set top bit marks an entry as free. A first write
 * claims a physical block, later writes reuse it, and truncating or clearing gives it back.
 */
#include "wavedata/store/WavTmpFAT.h"

#include "wavedata/formats/WavFile.h"

#include <cstring>

TWavTmpFAT::TWavTmpFAT(QObject *AOwner)
    : QObject(AOwner)
    , FStream(new TWavTmpStream(this))
{
    ResetMaps();
}

void TWavTmpFAT::ResetMaps()
{
    // The arrays have no initial value of their own, and an entry of 0 would mean physical block
    // 0, so both are filled before any lookup.
    FLogToPhys.fill(Unassigned);
    FPhysToLog.fill(Unassigned);
}

bool TWavTmpFAT::Open(const QString &FileName, TWavLoad *WavLoad)
{
    Close();
    SetWavLoad(WavLoad);
    return FStream->Open(FileName);
}

void TWavTmpFAT::Close()
{
    FStream->Close();
    ResetMaps();
    FStream->Clear();
}

void TWavTmpFAT::Clear()
{
    ResetMaps();
    FStream->Clear();
}

void TWavTmpFAT::SetWavLoad(TWavLoad *Value)
{
    FWavLoad = Value;
    // A format tag other than 1 and 0xFFFE counts as compressed, which lets ReadBlockKeep ask for
    // the decoded block to be stored.
    FCompressedSource = Value && Value->FormatType() != 1 && Value->FormatType() != 0xFFFE;
    // Detaching with null leaves the maps alone, so blocks already written stay readable.
    if (Value)
        Clear();
}

void TWavTmpFAT::SetOnFatalErrorAbort(const TWavTmpAbortEvent &Value)
{
    FOnFatalErrorAbort = Value;
    FStream->OnFatalErrorAbort = Value;
}

void TWavTmpFAT::FatalAbort()
{
    if (FOnFatalErrorAbort)
        FOnFatalErrorAbort(this);
}

int TWavTmpFAT::PhysicalBlock(int Logical) const
{
    if (Logical < 0 || Logical >= WavTmpMaxBlocks || (FLogToPhys[size_t(Logical)] & 0x8000))
        return -1;
    return FLogToPhys[size_t(Logical)];
}

bool TWavTmpFAT::ReadBlock(int Logical, TStereoFrame *Frames, bool &FromSource)
{
    FromSource = false;
    const int physical = PhysicalBlock(Logical);
    if (physical >= 0)
        return FStream->ReadTmpBlock(physical, Frames);
    if (!FWavLoad) {
        // FromSource stays false here, so silence without a loader never sets Keep.
        std::memset(static_cast<void *>(Frames), 0, WavTmpBlockBytes);
        return true;
    }
    FromSource = true;
    return ReadSourceBlock(Logical, Frames);
}

bool TWavTmpFAT::ReadBlockKeep(int Logical, TStereoFrame *Frames, bool &Keep)
{
    bool fromSource = false;
    const bool ok = ReadBlock(Logical, Frames, fromSource);
    Keep = ok && fromSource && FCompressedSource;
    return ok;
}

bool TWavTmpFAT::ReadSourceBlock(int Logical, TStereoFrame *Frames)
{
    const int64_t first = int64_t(Logical) * WavTmpBlockFrames;
    for (;;) {
        if (first >= FWavLoad->NumSamples()) {
            std::memset(static_cast<void *>(Frames), 0, WavTmpBlockBytes);
            return true;
        }
        int got = 0;
        try {
            FWavLoad->SetPosition(first);
            got = FWavLoad->ReadSamples(Frames, WavTmpBlockFrames);
        } catch (...) {
            got = 0;
        }
        if (got >= 1) {
            // The source may end inside the block: with 150000 frames, block 2 starts at 131072,
            // gets 18928 frames and has the other 46608 zeroed.
            if (got < WavTmpBlockFrames)
                std::memset(static_cast<void *>(Frames + got), 0, size_t(WavTmpBlockFrames - got) * sizeof(TStereoFrame));
            return true;
        }
        std::memset(static_cast<void *>(Frames), 0, WavTmpBlockBytes);
        const kls::MsgResult answer = SourceReadErrorBox(FWavLoad->FileName());
        if (answer == kls::MsgResult::Retry)
            continue;
        if (answer == kls::MsgResult::Ignore)
            return true;
        FatalAbort();
        return false;
    }
}

// Takes the lowest free physical block, so gaps left by Truncate are filled first; -1 means none
// is free.
int TWavTmpFAT::AllocFatBlock(int Logical)
{
    for (int p = 0; p < WavTmpMaxBlocks; ++p) {
        if (FPhysToLog[size_t(p)] & 0x8000) {
            FPhysToLog[size_t(p)] = uint16_t(Logical);
            FLogToPhys[size_t(Logical)] = uint16_t(p);
            return p;
        }
    }
    return -1;
}

bool TWavTmpFAT::WriteBlock(int Logical, const TStereoFrame *Frames)
{
    if (Logical < 0 || Logical >= WavTmpMaxBlocks)
        return false;
    int physical = PhysicalBlock(Logical);
    // Remembered so that a failed write undoes only a mapping made by this call; an older one must
    // stay.
    const bool allocated = physical < 0;
    if (allocated) {
        physical = AllocFatBlock(Logical);
        if (physical < 0) {
            FatalErrorBox(QStringLiteral("Zuordungsfehler temporärer Datenpuffer.\n"
                                         "Invalid operation in temporary data buffer."));
            FatalAbort();
            return false;
        }
    }
    if (!FStream->WriteTmpBlock(physical, Frames)) {
        // Nothing was stored: the block keeps reading from where it did before.
        if (allocated) {
            FLogToPhys[size_t(Logical)] = Unassigned;
            FPhysToLog[size_t(physical)] = Unassigned;
        }
        return false;
    }
    if (OnWrite)
        OnWrite(this, Logical, Frames);
    return true;
}

void TWavTmpFAT::Truncate(int FirstLogical)
{
    if (FirstLogical < 0)
        FirstLogical = 0;
    for (int l = FirstLogical; l < WavTmpMaxBlocks; ++l) {
        const uint16_t p = FLogToPhys[size_t(l)];
        if (!(p & 0x8000))
            FPhysToLog[p] = Unassigned;
        FLogToPhys[size_t(l)] = Unassigned;
    }
    // Remaining blocks are not moved, so the highest one in use sets the length: with 0, 1 and 4
    // in use the stream keeps 5 blocks. With none in use it still keeps 1.
    int highest = 0;
    for (int p = WavTmpMaxBlocks - 1; p >= 0; --p) {
        if (!(FPhysToLog[size_t(p)] & 0x8000)) {
            highest = p;
            break;
        }
    }
    FStream->Truncate(highest + 1);
}
