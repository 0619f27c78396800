#pragma once
// What the CD import window hands to the track processor: the disc's album
// data and, per track, its first frame and length on the disc (44,100 Hz
// stereo frames), file name and title. Indices outside the list are ignored
// by the setters and read as 0 or empty.

#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>

class TTrackProcessorImportCDROMinfo : public QObject {
public:
    explicit TTrackProcessorImportCDROMinfo(QObject *Owner = nullptr);
    ~TTrackProcessorImportCDROMinfo() override;

    QString Album, Artist, ExtendedData;
    int Year = 0;
    QString SubFolder;
    int Count = 0;

    void SetTrackCount(int N);
    void SetTrackStart(int I, int64_t Frame);
    void SetTrackLength(int I, int64_t Frames);
    void SetTrackFileName(int I, const QString &Name);
    void SetTrackTitle(int I, const QString &Title);
    int64_t GetTrackStart(int I) const;
    int64_t GetTrackLength(int I) const;
    QString GetTrackFileName(int I) const;
    QString GetTrackTitle(int I) const;

    TTrackProcessorImportCDROMinfo *Clone(QObject *Owner) const;

private:
    bool Valid(int I) const { return I >= 0 && I < Count; }

    QVector<int64_t> FStart, FLength;
    QVector<QString> FFileName, FTitle;
};

// One text as the data object of a list or combo-box line.
class TMyStringObject : public QObject {
public:
    TMyStringObject(QObject *Owner, const QString &AText)
        : QObject(Owner), Text(AText)
    {
    }
    QString Text;
};
