#pragma once
// The song information of a batch file's tracks as a whole: copied from
// the selected track to the others, and imported from a lookup's result
// (names, tags and, when asked, the track lengths as marks).

struct TBatchLookupResult;

class TTrackProcessorBatchElement;

class TTrackProcessorBatchElementSongInfo {
public:
    explicit TTrackProcessorBatchElementSongInfo(TTrackProcessorBatchElement &Page) : P(Page) {}

    void BtnCopySongInfoClick();
    void BtnSongInfoCDDBClick();
    void ImportLookupResult(const TBatchLookupResult &Result);

private:
    TTrackProcessorBatchElement &P;
};
