/*
 * Runs one blank on a worker thread and turns its course into posted items. run() calls EraseDisc,
 * which starts the BLANK, lets WaitForBlank poll only when that command succeeded, and then posts
 * the closing status and the result. FContext is shared by the requests: each one overwrites it,
 * and WaitForBlank reads the sense of its latest poll from there.
 */
#include "cdengine/core/CdBurnEraseThread.h"

#include "cdengine/core/SCSIUnit.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "platform/core/Clock.h"

#include <exception>

TCDBurnEraseThread::TCDBurnEraseThread(const TCDBurnerInfo &Drive, const TBurnSettings &Settings,
                                       const TTxtRscAbstract *Texts, QObject *Owner)
    : TCDBurnThreadBase(Owner), FDrive(Drive), FSettings(Settings), FTexts(Texts)
{
}

// run() works on this object's members, so destruction blocks until it has returned, even when a
// blank is still under way.
TCDBurnEraseThread::~TCDBurnEraseThread() { wait(); }

QString TCDBurnEraseThread::Translate(const QString &Key) const { return FTexts ? FTexts->GetText(Key) : Key; }

void TCDBurnEraseThread::PostStatus(const QString &Text)
{
    Poster()->Post(std::make_unique<TCDStatusEventPosterItem>(StatusOutput, Text));
}

void TCDBurnEraseThread::PostProgress(int Percent)
{
    Poster()->Post(std::make_unique<TCDProgressEventPosterItem>(ProgressOutput, Percent));
}

void TCDBurnEraseThread::PostResult(TScsiError Error)
{
    // Set before the post, so run() adds no second result if posting itself throws.
    FResultPosted = true;
    Poster()->Post(std::make_unique<TCDBurnResultEventPosterItem>(ResultOutput, Error));
}

TScsiError TCDBurnEraseThread::WaitForBlank()
{
    const int64_t started = kls::clock().now();
    // percent is -1 or 0 to 99, so -2 differs from each of them and the first poll of a running
    // blank posts.
    int last = -2;
    for (;;) {
        kls::clock().sleep(1000);
        const TScsiError e = ScsiTestUnitReady(FDrive, FContext);
        if (e == TScsiError::Err_None) {
            PostProgress(100);
            return e;
        }
        // NOT READY, "becoming ready" of any kind: the blank goes on.
        const bool going = FContext.TargetStatus == 2 && FContext.SenseLength >= 14 && FContext.SenseKey() == 0x02 &&
                           FContext.Asc() == 0x04;
        if (!going)
            return e;
        // Sense-key specific bytes with their valid bit: progress of 65536.
        const bool told = FContext.SenseLength >= 18 && (FContext.SenseData[15] & 0x80);
        // Bytes 80 00 give 32768 * 100 / 65536 = 50. The highest value, 65535, gives 99, so 100 is
        // left to the drive that reports ready.
        const int percent = told ? (FContext.SenseData[16] << 8 | FContext.SenseData[17]) * 100 / 65536 : -1;
        if (percent != last)
            PostProgress(last = percent);
        // Checked only after a poll that found the blank still going, so one that finishes late
        // still counts as done.
        if (kls::clock().now() - started > BlankLimitMs)
            return TScsiError::Err_CommandTimeout;
    }
}

void TCDBurnEraseThread::EraseDisc()
{
    PostStatus(Translate(QStringLiteral("etErase")));
    TScsiError e = ScsiBlank(FDrive, FSettings.EraseType, 0, FContext, true);
    if (e == TScsiError::Err_None)
        e = WaitForBlank();
    PostStatus(Translate(QStringLiteral("etDone")));
    PostResult(e);
}

void TCDBurnEraseThread::run()
{
    try {
        EraseDisc();
    } catch (const std::exception &e) {
        HandleException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        HandleException(QStringLiteral("unknown exception"));
    }
    // Whatever happened, the drive must hear that the job ended.
    if (!FResultPosted)
        PostResult(TScsiError::Err_Unknown);
}
