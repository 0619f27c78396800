#pragma once
// How a batch file's tracks are found, and what each step of finding them
// does to that state: the choice on the no-tracks panel, a change of the
// track count, marks edited by hand, and the end of a scan.
//   0 not set -> (panel) 1 scan with unknown count, 2 scan with a fixed
//   count, 8 set by hand, 9 one track; 1 or 2 -> 9 after a complete scan
//   (8 when a batch scan's count disagrees and the file is taken whole; 0
//   when it found nothing); below 8 -> 8 on a hand edit; any -> 0 when the
//   list empties.

struct TBatchScanState {
    int ScanMode = 0;
    int ScanFailMode = 1;
    // The count modes 2 and 8 hold to (0 = none).
    int FixedNumTracks = 0;

    // The panel's choice: mode, fail mode and count.
    void Choose(int Mode, int FailMode, int Count);
    // A change of the count to N needs the user's Yes first.
    bool CountChangeNeedsQuestion(int N) const;
    // The list now holds N tracks.
    void CountSet(int N);
    // Editing marks by hand needs the user's Yes first.
    bool HandEditNeedsQuestion() const { return ScanMode < 8; }
    void HandEdited();

    // What the end of a scan does with the list.
    struct TScanEnd {
        enum TAction { Keep, SetCount, WholeFile } Action = Keep;
        int Count = 0;
        // The track count was corrected (the run logs it).
        bool Corrected = false;
    };
    // Complete: the whole file was read; Found: tracks the scan found;
    // ListCount: the list's count before; BatchScan: the run started it.
    // The list change it asks for is the caller's (then CountSet).
    TScanEnd ScanEnded(bool Complete, int Found, int ListCount, bool BatchScan);
};
