#pragma once
// An audio CD in a drive as a wave file of 44,100 Hz, 16 bits, stereo, read
// by digital extraction (READ CD) through a small most-recently-used cache
// of about ten seconds. Also the drive list, track list and tray control
// for the CD player, the CD import and the track processor.
//
// A sector the drive cannot deliver is never handed out as audio: the read
// fails (ReadSamples answers -1, LastError Read) and the caller reports it.

#include "wavedata/core/cd/ScsiCDAudio.h"
#include "wavedata/core/formats/WavFile.h"

#include <QObject>

#include <list>
#include <memory>
#include <unordered_map>

class TScsiCDTOC : public QObject {
public:
    using QObject::QObject;
    TScsiCDTOCData TOC;
};

struct TWavLoadScsiCache {
    TWavLoadScsiCache(int AStartSector, int ACount);
    ~TWavLoadScsiCache();
    int StartSector;
    int Count; // 16-bit values: sectors per read x 1176
    std::unique_ptr<int16_t[]> Data;
};

struct TCDTrackInfo {
    int StartSector = 0;
    int SectorCount = 0;
    int StartSample = 0;
    int SampleCount = 0;
};

class TWavLoadScsiCD : public TWavLoad {
public:
    static constexpr int FramesPerSector = 588;

    explicit TWavLoadScsiCD(QObject *AOwner = nullptr);
    ~TWavLoadScsiCD() override;

    bool Open(const QString &FileName) override;
    void Close() override;
    TWavLoad *Clone(QObject *AOwner) override;
    int64_t GetPosition() override { return FFramePos; }
    void SetPosition(int64_t Frame) override;
    int ReadSamples(TStereoFrame *Frames, int Count) override;
    void ReadSample(TStereoFrame &Frame) override;

    int GetTrackCount() const;
    // Track counts from 0; all zero when closed or out of range.
    void GetTrackExtent(int Track, TCDTrackInfo &Info) const;
    const TScsiCDTOCData &TOC() const { return FTOC->TOC; }
    int DriveIndex() const { return FDriveIndex; }
    int SectorsPerRead() const { return FSectorsPerRead; }
    int MaxBlocks() const { return FMaxBlocks; }
    int Sector() const { return FSector; }
    void SetSector(int Value);

    float Volume() const { return FVolume; }
    void SetVolume(float Value);

    static int GetDriveCount();
    static void GetDriveName(int Drive, QString &Name);
    // Drive -1: the open drive.
    void OpenTray(int Drive);
    void CloseTray(int Drive);
    static bool AspiAvailable();
    static void GetAspiLibraryName(QString &Name);
    bool GetASPINativeNTLib() const;
    void SetASPINativeNTLib(bool Value);

    // Frees the shared drive list, so that the next use lists the drives
    // afresh (the last cache block of any loader does this as well).
    static void ForgetDrives();

private:
    // 44,100 Hz, 16 bits, stereo.
    void SetCDFormat();
    void Seek();
    // Makes the block at FSector current; false when it could not be read.
    bool ReadBlock();
    void FreeBlocks();

    int FDriveIndex = -1;
    TScsiCDTOC *FTOC;
    TWavLoadScsiCache *FBlock = nullptr;
    int FBlockSize = 0;
    int FBlockOffset = 0;
    int FSectorsPerRead = 1;
    int FMaxBlocks = 1;
    using TBlockList = std::list<std::unique_ptr<TWavLoadScsiCache>>;
    TBlockList FBlocks; // most recently used first
    // The blocks by start sector, so that a lookup does not walk the list.
    std::unordered_map<int, TBlockList::iterator> FBlockIndex;
    int64_t FFramePos = 0;
    int FSector = 0;
    bool FSeekPending = true;
    float FVolume = 1.0f;
    bool FScaled = false;
};
