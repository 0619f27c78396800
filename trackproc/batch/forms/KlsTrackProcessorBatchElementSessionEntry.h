#pragma once
// A batch file page's entry of a batch session file: the page's settings
// through the entry record, its private filter chain and its tracks'
// sections, written and read back into the page's controls. The page's
// run takes the same record.

class TCustomIniFile;
struct TBatchElementEntry;

class TTrackProcessorBatchElement;

class TTrackProcessorBatchElementSessionEntry {
public:
    explicit TTrackProcessorBatchElementSessionEntry(TTrackProcessorBatchElement &Page) : P(Page) {}

    // The page's controls as the entry record.
    TBatchElementEntry Entry() const;
    void WriteEntry(TCustomIniFile &Ini);
    void ReadEntry(TCustomIniFile &Ini, int SessionID);

private:
    TTrackProcessorBatchElement &P;
};
