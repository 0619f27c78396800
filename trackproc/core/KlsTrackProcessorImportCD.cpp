/*
 * Holds a disc's album data and four parallel per-track lists that share one count. The count has
 * to be set before tracks are filled in, because the setters and getters check their index against
 * it.
 */
#include "trackproc/core/KlsTrackProcessorImportCD.h"

#include <algorithm>

TTrackProcessorImportCDROMinfo::TTrackProcessorImportCDROMinfo(QObject *Owner)
    : QObject(Owner)
{
}

TTrackProcessorImportCDROMinfo::~TTrackProcessorImportCDROMinfo()
{
    SetTrackCount(0);
}

void TTrackProcessorImportCDROMinfo::SetTrackCount(int N)
{
    // A negative count becomes 0. All four lists are resized together, since the index check looks
    // at Count and not at their sizes; tracks below the new count keep their data.
    Count = std::max(0, N);
    FStart.resize(Count);
    FLength.resize(Count);
    FFileName.resize(Count);
    FTitle.resize(Count);
}

void TTrackProcessorImportCDROMinfo::SetTrackStart(int I, int64_t Frame)
{
    // On a new object Count is 0, so a value set before SetTrackCount is dropped.
    if (Valid(I))
        FStart[I] = Frame;
}

void TTrackProcessorImportCDROMinfo::SetTrackLength(int I, int64_t Frames)
{
    if (Valid(I))
        FLength[I] = Frames;
}

void TTrackProcessorImportCDROMinfo::SetTrackFileName(int I, const QString &Name)
{
    if (Valid(I))
        FFileName[I] = Name;
}

void TTrackProcessorImportCDROMinfo::SetTrackTitle(int I, const QString &Title)
{
    if (Valid(I))
        FTitle[I] = Title;
}

int64_t TTrackProcessorImportCDROMinfo::GetTrackStart(int I) const
{
    return Valid(I) ? FStart[I] : 0;
}

int64_t TTrackProcessorImportCDROMinfo::GetTrackLength(int I) const
{
    return Valid(I) ? FLength[I] : 0;
}

QString TTrackProcessorImportCDROMinfo::GetTrackFileName(int I) const
{
    return Valid(I) ? FFileName[I] : QString();
}

QString TTrackProcessorImportCDROMinfo::GetTrackTitle(int I) const
{
    return Valid(I) ? FTitle[I] : QString();
}

TTrackProcessorImportCDROMinfo *TTrackProcessorImportCDROMinfo::Clone(QObject *Owner) const
{
    // A QObject cannot be copied, so the members are taken over one by one and a new member must
    // be added here as well. With a null Owner the caller has to delete the copy.
    auto *copy = new TTrackProcessorImportCDROMinfo(Owner);
    copy->Album = Album;
    copy->Artist = Artist;
    copy->ExtendedData = ExtendedData;
    copy->Year = Year;
    copy->SubFolder = SubFolder;
    copy->Count = Count;
    copy->FStart = FStart;
    copy->FLength = FLength;
    copy->FFileName = FFileName;
    copy->FTitle = FTitle;
    return copy;
}
