/*
 * Checks the ticked files of the batch wizard before a run and asks the user where a decision is
 * needed. The checks for scan mode, tracks and target folder share one loop, which stops at the
 * first file that fails; the duplicate and overwrite checks work on output paths built by
 * TargetsOf. A false result means the run should not go on, while QueryUnscannedFiles starts the
 * batch itself. Between calls just the reference to the wizard is kept, so each call reads the
 * pages afresh.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchRunChecks.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWizard.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchRunSteps.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"

#include "platform/core/DialogService.h"

#include <QComboBox>
#include <QFileInfo>

namespace {

// The first ticked file that fails a check, named in an error box (its
// number, its name, and what Detail adds): false then.
template <class Fails, class Detail>
bool NoTickedFileFails(TTrackProcessorBatchWizard &Wizard, Fails FailsCheck, const QString &Message,
                       const QString &Caption, Detail DetailOf)
{
    // Goes through the pages in list order and stops at the first failure, so the user gets one
    // box at a time. FailsCheck is not called for unticked files.
    for (int i = 0; i < Wizard.Count(); ++i) {
        TTrackProcessorBatchElement *page = Wizard.Page(i);
        if (Wizard.Ticked(i) && FailsCheck(*page)) {
            // The person sees the file the box names.
            Wizard.Select(i);
            Wizard.cbBatchListClick();
            // The number shown counts from 1: page 0 appears as "1 = " and its file name.
            kls::messageBox(Message + QStringLiteral("\n\n") + QString::number(i + 1) + QStringLiteral(" = ")
                                + page->FileName() + DetailOf(*page),
                            Caption, kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &Wizard);
            return false;
        }
    }
    return true;
}

// For checks where the file's number and name say enough.
QString NoDetail(const TTrackProcessorBatchElement &)
{
    return {};
}

} // namespace

bool TTrackProcessorBatchRunChecks::CheckScanModesSet()
{
    // An option picked on a file's panel is that file's choice, Continue
    // or not.
    for (int i = 0; i < W.Count(); ++i)
        if (W.Ticked(i))
            W.Page(i)->TakeNoTracksChoice();
    // Runs after the loop above has ended, not inside it: the check stops at its first failure,
    // and the pages behind that one would not have had their choice taken.
    return NoTickedFileFails(
        W, [](TTrackProcessorBatchElement &Page) { return !Page.ScanModeAdjusted(); },
        W.Text(QStringLiteral("MsgBoxTrackScanModeNotAdjusted")), W.Text(QStringLiteral("ProcessCaption")), NoDetail);
}

bool TTrackProcessorBatchRunChecks::CheckTracksDefined()
{
    return NoTickedFileFails(
        W, [](TTrackProcessorBatchElement &Page) { return Page.NumTracks() == 0; },
        W.Text(QStringLiteral("MsgBoxNoTracksDefined")), W.Text(QStringLiteral("ProcessCaption")), NoDetail);
}

bool TTrackProcessorBatchRunChecks::CheckTargetFoldersExist()
{
    // isDir is false for a missing folder, for an empty path and for a path that names a file, so
    // each of these is refused. The box shows the path as well.
    return NoTickedFileFails(
        W, [](TTrackProcessorBatchElement &Page) { return !QFileInfo(Page.TargetPath()).isDir(); },
        W.Text(QStringLiteral("ErrTargetPathNotExist")),
        W.Text(QStringLiteral("Error")) + QStringLiteral(" - ") + W.Text(QStringLiteral("ProcessCaption")),
        [](const TTrackProcessorBatchElement &Page) { return QStringLiteral("\n\n") + Page.TargetPath(); });
}

namespace {

// Unticked files get an entry too, marked by Ticked, so that an index into the result is also the
// page's index.
std::vector<BatchRun::TFileTracks> TargetsOf(const TTrackProcessorBatchWizard &Wizard)
{
    std::vector<BatchRun::TFileTracks> files;
    for (int i = 0; i < Wizard.Count(); ++i) {
        TTrackProcessorBatchElement *page = Wizard.Page(i);
        BatchRun::TFileTracks f;
        f.FileName = page->FileName();
        f.Ticked = Wizard.Ticked(i);
        // Folder, track name and extension are joined below with nothing between them, so the
        // separator has to come from WithSeparator and the dot from OutputExtension.
        const QString folder = BatchRun::WithSeparator(page->TargetPath());
        const QString extension = BatchRun::OutputExtension(page->coboxAudioFormat->currentText());
        for (int t = 0; t < page->NumTracks(); ++t)
            if (const TTrackProcessorBatchSongInfo *track = page->File().Track(t))
                f.Paths << folder + track->FileName() + extension;
        files.push_back(f);
    }
    return files;
}

} // namespace

bool TTrackProcessorBatchRunChecks::CheckDuplicateTargetNames()
{
    // Kept in a local because the duplicate found is given as indexes into this list, which are
    // looked up again for the message.
    const std::vector<BatchRun::TFileTracks> files = TargetsOf(W);
    const BatchRun::TDuplicate d = BatchRun::FindDuplicateTarget(files);
    if (!d.Found)
        return true;
    const QString track = W.Text(QStringLiteral("Track"));
    const QString &a = files[size_t(d.FileA)].Paths[d.TrackA];
    const QString &b = files[size_t(d.FileB)].Paths[d.TrackB];
    QString text = W.Text(QStringLiteral("ErrDoubleFileName")) + QStringLiteral("\n\n");
    // Two tracks of one file are listed under a single file name: TrackA 0 and TrackB 2 appear as
    // tracks 1 and 3. With two files, each track stands under its own file's name.
    if (d.SameFile)
        text += files[size_t(d.FileA)].FileName + QStringLiteral("\n   ") + track + QLatin1Char(' ')
              + QString::number(d.TrackA + 1) + QStringLiteral(" = ") + a + QStringLiteral("\n   ") + track
              + QLatin1Char(' ') + QString::number(d.TrackB + 1) + QStringLiteral(" = ") + b;
    else
        text += files[size_t(d.FileA)].FileName + QLatin1Char('\n') + track + QLatin1Char(' ')
              + QString::number(d.TrackA + 1) + QStringLiteral(" = ") + a + QStringLiteral("\n\n")
              + files[size_t(d.FileB)].FileName + QLatin1Char('\n') + track + QLatin1Char(' ')
              + QString::number(d.TrackB + 1) + QStringLiteral(" = ") + b;
    kls::messageBox(text,
                    W.Text(QStringLiteral("Error")) + QStringLiteral(" - ") + W.Text(QStringLiteral("ProcessCaption")),
                    kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &W);
    return false;
}

// One question covers the whole list of existing files. With none there is no question and the
// answer is true; otherwise anything but Yes refuses.
bool TTrackProcessorBatchRunChecks::ConfirmOverwrite()
{
    const QStringList existing = BatchRun::ExistingTargets(TargetsOf(W));
    if (existing.isEmpty())
        return true;
    QString list;
    for (const QString &p : existing)
        list += p + QLatin1Char('\n');
    return kls::messageBox(W.Text(QStringLiteral("ErrFilesAlreadyExist")) + QStringLiteral("\n\n") + list
                               + QStringLiteral("\n\n") + W.Text(QStringLiteral("DoYouWantOverwriteTheseFiles")),
                           W.Text(QStringLiteral("ProcessCaption")), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0,
                           &W)
        == kls::MsgResult::Yes;
}

// Files already scanned keep the tracks they have.
void TTrackProcessorBatchRunChecks::SetWholeFileTrackForUnscanned()
{
    for (int i = 0; i < W.Count(); ++i)
        if (W.Ticked(i) && !W.Page(i)->ScanOk())
            W.Page(i)->SetWholeFileTrack();
}

void TTrackProcessorBatchRunChecks::QueryUnscannedFiles()
{
    bool unscanned = false;
    for (int i = 0; i < W.Count(); ++i)
        unscanned = unscanned || (W.Ticked(i) && !W.Page(i)->ScanOk());
    // With every ticked file scanned there is nothing to ask and the run starts at once.
    if (!unscanned) {
        W.StartBatch(false, true);
        return;
    }
    switch (kls::messageBox(W.Text(QStringLiteral("MsgBoxTrackScanNotOkForSomeFiles")),
                            W.Text(QStringLiteral("ProcessCaption")),
                            kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, &W)) {
    // Yes passes true as the first argument, so the unscanned files are scanned first. No gives
    // them one track each over the whole file, and must do so before StartBatch for the run to
    // find those tracks.
    case kls::MsgResult::Yes: W.StartBatch(true, true); break;
    case kls::MsgResult::No:
        SetWholeFileTrackForUnscanned();
        W.StartBatch(false, true);
        break;
    // Cancel starts nothing and leaves the pages as they are.
    default: break;
    }
}
