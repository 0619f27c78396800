#pragma once
// One file as the batch preview plays it: its shared wave-form data, the
// speed ratio of its page, its tracks, and the page's hold on the loader
// (released before the preview opens the file again, so the page's own
// threads are stopped first). The wizard's file pages stand behind it; the
// entry below stands alone for a file and a track list.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TTrackProcessorBatchWaveFormData;

class TTrackProcessorBatchPreviewFile {
public:
    virtual ~TTrackProcessorBatchPreviewFile() = default;
    // The line of the file list.
    virtual QString DisplayName() const = 0;
    virtual TTrackProcessorBatchWaveFormData *WaveFormData() = 0;
    // Source frames per frame at the file's rate (1 = no speed correction).
    virtual double SpeedRatio() const = 0;
    virtual int TrackCount() const = 0;
    // First and last (inclusive) frame of track Index.
    virtual int32_t TrackStart(int Index) const = 0;
    virtual int32_t TrackStop(int Index) const = 0;
    virtual QString TrackFileName(int Index) const = 0;
    // Stops the page's threads on the file and closes its loader when
    // nothing else uses it.
    virtual void Release() = 0;
    // Opens the file's loader again; false when it cannot be opened.
    virtual bool Reopen() = 0;
};

// A file by name with a hand-made track list; it owns its loader.
class TTrackProcessorBatchPreviewFileEntry : public TTrackProcessorBatchPreviewFile {
public:
    struct TTrack {
        int32_t Start = 0;
        int32_t Stop = 0;
        QString FileName;
    };

    TTrackProcessorBatchPreviewFileEntry(const QString &FileName, std::vector<TTrack> Tracks, double SpeedRatio = 1.0);
    ~TTrackProcessorBatchPreviewFileEntry() override;

    QString DisplayName() const override { return FFileName; }
    TTrackProcessorBatchWaveFormData *WaveFormData() override { return FData.get(); }
    double SpeedRatio() const override { return FSpeedRatio; }
    int TrackCount() const override { return int(Tracks.size()); }
    int32_t TrackStart(int Index) const override { return Tracks[size_t(Index)].Start; }
    int32_t TrackStop(int Index) const override { return Tracks[size_t(Index)].Stop; }
    QString TrackFileName(int Index) const override { return Tracks[size_t(Index)].FileName; }
    void Release() override;
    bool Reopen() override;

    std::vector<TTrack> Tracks;

private:
    QString FFileName;
    double FSpeedRatio;
    QObject FOwner;
    std::unique_ptr<TTrackProcessorBatchWaveFormData> FData;
};
