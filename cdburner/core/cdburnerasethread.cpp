/*
 * Blanks a disc on a worker thread and hands status lines and the result to the owner's handlers
 * through the base class's poster. run calls EraseDisc, which posts the result itself;
 * FResultPosted records that, so run adds an Err_Unknown result just when an exception came first.
 */
#include "cdburner/core/cdburnerasethread.h"

#include "cdburner/core/SCSIUnit.h"
#include "cdburner/core/cdburnsense.h"

#include <exception>

TCDBurnEraseThread::TCDBurnEraseThread(const TCDBurnerInfo &Drive, const TBurnSettings &Settings, QObject *Owner)
    : TCDBurnThreadBase(Owner), FDrive(Drive), FSettings(Settings)
{
}

// Blocks until run has returned, because the members run uses are destroyed right after this body.
TCDBurnEraseThread::~TCDBurnEraseThread() { wait(); }

void TCDBurnEraseThread::PostStatus(const QString &Text)
{
    Poster()->Post(std::make_unique<TCDStatusEventPosterItem>(StatusOutput, Text));
}

void TCDBurnEraseThread::PostResult(TScsiError Error)
{
    FResultPosted = true;
    Poster()->Post(std::make_unique<TCDBurnResultEventPosterItem>(ResultOutput, Error));
}

void TCDBurnEraseThread::EraseDisc()
{
    PostStatus(QStringLiteral("etErase"));
    const TScsiError e = ScsiBlank(FDrive, FSettings.EraseType, 0, FContext);
    if (e != TScsiError::Err_None)
        PostStatus(QStringLiteral("BLANK: ") + ScsiFailureText(FContext, [](const QString &K) { return K; }));
    PostStatus(QStringLiteral("etDone"));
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
