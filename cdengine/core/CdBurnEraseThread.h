#pragma once
// The erase thread: blanks a rewritable disc with one BLANK (full or
// quick) and reports the result; every end of it, an exception included,
// posts a result, so the drive never stays busy. The drive blanks in the
// background: the thread asks it every second how far it got and reports
// that as progress (-1 while the drive does not tell), so the window shows
// the erase going on. Its status lines are the texts of the keys "etErase"
// and "etDone" (the keys themselves without texts).

#include "cdengine/core/CDBurnThread.h"

class TTxtRscAbstract;

class TCDBurnEraseThread : public TCDBurnThreadBase {
public:
    TCDBurnEraseThread(const TCDBurnerInfo &Drive, const TBurnSettings &Settings, const TTxtRscAbstract *Texts = nullptr,
                       QObject *Owner = nullptr);
    ~TCDBurnEraseThread() override;

    TCDStatusEvent StatusOutput;
    TCDProgressEvent ProgressOutput;
    TCDBurnResultEvent ResultOutput;

    // The longest a blank may take (a full one at the lowest speed takes
    // well over an hour), in milliseconds of the process clock.
    static constexpr int64_t BlankLimitMs = 3 * 3600 * 1000;

protected:
    void run() override;

private:
    void EraseDisc();
    // Waits until the drive has finished the blank begun; its result.
    TScsiError WaitForBlank();
    QString Translate(const QString &Key) const;
    void PostStatus(const QString &Text);
    void PostProgress(int Percent);
    void PostResult(TScsiError Error);

    TCDBurnerInfo FDrive;
    TBurnSettings FSettings;
    const TTxtRscAbstract *FTexts;
    TScsiRequestContext FContext;
    bool FResultPosted = false;
};
