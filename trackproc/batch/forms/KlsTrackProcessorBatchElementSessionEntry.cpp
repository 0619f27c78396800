/*
 * Moves a batch page's settings between its controls and a session ini file. Entry() takes a
 * snapshot of the controls as a record; WriteEntry() stores that record, then the private filter
 * chain and the tracks, with the page's session ID tying them together. ReadEntry() goes the other
 * way in a fixed order: the ID and scan settings, the file itself, its track count, the controls,
 * and last the tracks with their marks. The track data is read only when the file could be loaded.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementSessionEntry.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchElementPrivate.h"

#include "platform/core/MemIniFile.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

TBatchElementEntry TTrackProcessorBatchElementSessionEntry::Entry() const
{
    TBatchElementEntry e;
    e.FileName = P.FFile.FileName;
    e.NumTracks = P.NumTracks();
    e.FirstTrack = P.FirstTrack();
    e.ScanMode = P.FFile.Scan.ScanMode;
    e.ScanFailMode = P.FFile.Scan.ScanFailMode;
    // A combo box without a selection reports -1, which is stored as 0.
    e.SpeedCorrection = std::max(0, P.coboxSpeed->currentIndex());
    e.SpeedFrequency = P.sedSpeedUserDestination->value();
    e.Resample = P.cbResample->isChecked();
    // toInt() gives 0 for a text that is no plain number, so an empty box is stored as 0.
    e.ResampleFrequency = P.coBoxResampleFrequency->currentText().toInt();
    e.ResampleBits = P.coboxResampleBits->currentText().toInt();
    e.ResampleStereo = P.cbResampleStereo->isChecked();
    e.AudioFormat = P.coboxAudioFormat->currentIndex();
    e.Path = P.edTargetDir->text().trimmed();
    e.FilterTemplate = P.TemplateChoice();
    return e;
}

void TTrackProcessorBatchElementSessionEntry::WriteEntry(TCustomIniFile &Ini)
{
    P.TakeNoTracksChoice();
    const TBatchElementEntry e = Entry();
    BatchElement::WriteEntry(Ini, P.FSessionID, e);
    const QString privateSection = QString::number(P.FSessionID) + QStringLiteral(".FilterTemplate");
    // Erased even when no private chain follows, or a chain saved earlier under the same ID would
    // stay behind. Session ID 3 uses the section "3.FilterTemplate".
    Ini.EraseSection(privateSection);
    if (e.FilterTemplate == BatchTemplates::User && P.FPrivateTemplate)
        BatchElement::CopySection(*P.FPrivateTemplate, BatchTemplates::UserSection, Ini, privateSection);
    // Has to come before the loop, so that the tracks are saved with their current marks.
    P.CopyMarksToTracks();
    for (const auto &t : P.FFile.Tracks)
        t->SaveToIni(Ini);
}

void TTrackProcessorBatchElementSessionEntry::ReadEntry(TCustomIniFile &Ini, int SessionID)
{
    P.FSessionID = SessionID;
    const TBatchElementEntry e =
        BatchElement::ReadEntry(Ini, SessionID, P.d->Cfg ? P.d->Cfg->SavePath : P.edTargetDir->text());
    P.sedFirstTrackNumber->setValue(e.FirstTrack);
    P.FFile.Scan.ScanMode = e.ScanMode;
    P.FFile.Scan.ScanFailMode = e.ScanFailMode;
    // The stored count is taken as fixed only for scan modes above 1: mode 2 with 12 tracks gives
    // 12, mode 1 with 12 tracks gives 0.
    P.FFile.Scan.FixedNumTracks = e.ScanMode > 1 && e.NumTracks > 0 ? e.NumTracks : 0;
    P.FFile.FileName = e.FileName;
    P.FileNameLabel->setText(P.FFile.FileName);
    P.OpenFile(P.FFile.FileName, true, false);
    P.EnsureEditor();
    // The stored count is the page's own: no question about it.
    const int fixed = P.FFile.Scan.FixedNumTracks, mode = P.FFile.Scan.ScanMode, fail = P.FFile.Scan.ScanFailMode;
    // The three scan values sit in locals across SetNumTracks() and are put back only for a loaded
    // file. A file that did not load gets no tracks and no fixed count.
    P.FFile.Scan.FixedNumTracks = 0;
    P.SetNumTracks(P.FFile.LoadOk ? e.NumTracks : 0);
    if (P.FFile.LoadOk) {
        P.FFile.Scan.ScanMode = mode;
        P.FFile.Scan.ScanFailMode = fail;
        P.FFile.Scan.FixedNumTracks = fixed;
    }
    // Speed: as if chosen; the user rate first.
    if (e.SpeedCorrection == 1 && e.SpeedFrequency > 0) {
        // With signals blocked the new rate triggers no handler of its own; coboxSpeedChange()
        // below then works with the rate already in place.
        P.sedSpeedUserDestination->blockSignals(true);
        P.sedSpeedUserDestination->setValue(e.SpeedFrequency);
        P.sedSpeedUserDestination->blockSignals(false);
    }
    P.coboxSpeed->setCurrentIndex(e.SpeedCorrection);
    // Called by hand because the combo box signals nothing when the index stays the same.
    P.coboxSpeedChange();
    P.cbResample->setChecked(e.Resample);
    if (e.Resample) {
        const auto &rates = BatchElement::ResampleRates();
        const auto &bits = BatchElement::ResampleBits();
        P.coBoxResampleFrequency->setCurrentIndex(
            int(std::find(rates.begin(), rates.end(), e.ResampleFrequency) - rates.begin()));
        // A bit depth missing from the list gives the list's size as its position, and the modulo
        // turns that into the first entry: with 3 entries, 3 % 3 = 0.
        P.coboxResampleBits->setCurrentIndex(
            std::max(0, int(std::find(bits.begin(), bits.end(), e.ResampleBits) - bits.begin()) % int(bits.size())));
        P.cbResampleStereo->setChecked(e.ResampleStereo);
    }
    P.cbResampleClick();
    // A format number outside the present list clears the selection instead of picking another
    // format.
    const bool knownFormat = e.AudioFormat >= 0 && e.AudioFormat < P.coboxAudioFormat->count();
    P.coboxAudioFormat->setCurrentIndex(knownFormat ? e.AudioFormat : -1);
    P.edTargetDir->setText(e.Path);
    // The template: reserved names exactly, stored names in any case; an
    // unknown name selects "no filter".
    QString text = e.FilterTemplate;
    if (text == BatchTemplates::Default)
        text = P.d->FitDefault;
    else if (text == BatchTemplates::None)
        text = P.d->FitNoFilter;
    else if (text == BatchTemplates::User)
        text = P.d->FitUser;
    P.FillTemplateList();
    int at = P.coboxFilterTemplate->findText(text, Qt::MatchFixedString);
    if (at < 0)
        at = 0;
    P.d->Filling = true;
    P.coboxFilterTemplate->setCurrentIndex(at);
    P.d->Filling = false;
    P.coboxFilterTemplateChange();
    const QString privateSection = QString::number(SessionID) + QStringLiteral(".FilterTemplate");
    // Goes by what the combo box ended up showing, not by the stored name, so a private chain
    // exists only while the user entry is selected. Without a stored section the page keeps the
    // chain it has.
    if (P.coboxFilterTemplate->currentText() == P.d->FitUser) {
        if (!P.FPrivateTemplate)
            P.FPrivateTemplate = std::make_unique<TMemIniFile>(QStringLiteral("FilterTemplate"));
        if (Ini.SectionExists(privateSection))
            BatchElement::CopySection(Ini, privateSection, *P.FPrivateTemplate, BatchTemplates::UserSection);
    } else {
        P.FPrivateTemplate.reset();
    }
    if (P.FFile.LoadOk) {
        for (int i = 0; i < P.NumTracks(); ++i) {
            TTrackProcessorBatchSongInfo &t = *P.FFile.Tracks[size_t(i)];
            // Sections go by track number, not by index: with a first track of 5, index 0 reads
            // track 5 and index 1 reads track 6.
            t.LoadFromIni(Ini, SessionID, P.FirstTrack() + i);
            P.d->Tracks[size_t(i)]->ShowSongInfo();
            P.FBar->SetEditorMark(i, t.TrackData().Start, t.TrackData().Stop);
        }
        P.FBar->RefreshZoom();
        if (P.NumTracks() > 0)
            P.FBar->ScanResultRead();
    }
    P.FreeIdleLoader();
    P.WaveFormPaintBox->update();
}
