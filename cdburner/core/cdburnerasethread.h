#pragma once
// The erase thread: blanks a rewritable disc with one BLANK (full or
// quick) and reports the result; every end of it, an exception included,
// posts a result, so the drive never stays busy. It has no text resources:
// its status lines are the keys "etErase" and "etDone".

#include "cdburner/core/CDBurnThread.h"

class TCDBurnEraseThread : public TCDBurnThreadBase {
public:
    TCDBurnEraseThread(const TCDBurnerInfo &Drive, const TBurnSettings &Settings, QObject *Owner = nullptr);
    ~TCDBurnEraseThread() override;

    TCDStatusEvent StatusOutput;
    TCDBurnResultEvent ResultOutput;

protected:
    void run() override;

private:
    void EraseDisc();
    void PostStatus(const QString &Text);
    void PostResult(TScsiError Error);

    TCDBurnerInfo FDrive;
    TBurnSettings FSettings;
    TScsiRequestContext FContext;
    bool FResultPosted = false;
};
