// The FREEDB page of the CD import: the query over HTTP, the choice among
// its matches and the local CDDB file.
#include "trackproc/forms/KlsImportCDROMForm.h"

#include "trackproc/forms/KlsCDROMDBEditor.h"
#include "trackproc/core/KlsCDDBFile.h"
#include "trackproc/core/CddbHttp.h"

#include "foundation/core/config/KlsCfg.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

// Locks the page for the length of an HTTP call. BtnQueryStop is left out of the list, so the call
// can still be cancelled. Switching off does not give BtnFreeDBApply back: BtnQueryClick decides
// that from the outcome of its query, and after ReadSelectedMatch it stays disabled.
void TImportCDROMForm::SetBusy(bool On)
{
    Busy = On;
    for (QWidget *b : {BtnQuery, BtnNext, BtnPrev, BtnCancel})
        b->setEnabled(!On);
    if (On)
        BtnFreeDBApply->setEnabled(false);
}

// Puts the seconds waited next to the limit; Timeout is in milliseconds, so 30000 shows as 30.
// Query picks the place: the match list during a query, the results memo during a read. CDDB must
// exist here, as it is used without a check.
void TImportCDROMForm::ShowWaiting(int Seconds, bool Query)
{
    const QString line = Text("PleaseWait") + QLatin1Char(' ') + QString::number(Seconds) + QLatin1Char(' ')
                         + Text("of") + QLatin1Char(' ') + QString::number(CDDB->Timeout / 1000);
    if (Query) {
        lbxFreeDB->clear();
        lbxFreeDB->addItems({QStringLiteral("..."), line});
    } else {
        ResultsFreeDBMemo->setPlainText(QStringLiteral("\n") + line);
    }
}

// Reads the disc's table of contents afresh, sends it to the server and fills lbxFreeDB with the
// matches. Results of an earlier disc are dropped first, so a failure on the way leaves no old
// match to choose.
void TImportCDROMForm::BtnQueryClick()
{
    if (Busy)
        return;
    HaveDiscData = HaveFreeDBMatches = false;
    ResultsFreeDBMemo->clear();
    CDTitlePanel->clear();
    const bool opened = ReadToc();
    // The drive is needed only for the table of contents. The reader is closed before the early
    // return below, so a failed read does not keep it open either.
    if (CDReader)
        CDReader->Close();
    if (!opened || TrackCount <= 0)
        return;
    lbxFreeDB->clear();
    lbxFreeDB->addItems({QStringLiteral("..."), Text("PleaseWait")});
    FWaitSeconds = 0;
    FWaitingForQuery = true;
    DBQueryTimeoutTimer->start();
    // Busy turns away a second query or read should events be handled while the call below runs.
    SetBusy(true);
    CDDB->URL = edFreeDBURL->text().trimmed();
    CDDB->Proxy = edFreeDBProxy->text().trimmed();
    CDDB->ProxyPort = sedFreeDBPort->value();
    // TrackCount is cut to 99, which stays inside the 100 entries of TocOffsets.
    const bool ok = CDDB->Query(std::min(TrackCount, 99), TocOffsets, TocLeadOut, cbIgnoreDiscID->isChecked());
    SetBusy(false);
    DBQueryTimeoutTimer->stop();
    lbxFreeDB->clear();
    if (ok) {
        BtnFreeDBApply->setEnabled(true);
        lbxFreeDB->addItems(CDDB->Items());
        if (lbxFreeDB->count() > 0) {
            HaveFreeDBMatches = true;
            lbxFreeDB->setCurrentRow(0);
        }
    } else {
        BtnFreeDBApply->setEnabled(false);
        lbxFreeDB->addItem(Text("ErrFreeDBQuery"));
        kls::messageBox(Text("ErrFreeDBQuery"), windowTitle(),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
    }
}

void TImportCDROMForm::BtnQueryStopClick()
{
    if (CDDB)
        CDDB->Cancel();
}

// Fetches the full entry for the chosen match, shows it and stores it in the local database.
// HaveFreeDBMatches has to be checked because the list also holds plain texts, such as the waiting
// lines or the error message, which would otherwise be split up and sent as a match.
void TImportCDROMForm::ReadSelectedMatch()
{
    const QListWidgetItem *item = lbxFreeDB->currentItem();
    if (!item || Busy || !HaveFreeDBMatches)
        return;
    // The first two words are what Read needs; a line "rock 940aa50c Some Title" gives "rock" and
    // "940aa50c", and the rest is ignored.
    const QStringList words = item->text().trimmed().split(QRegularExpression(QStringLiteral("[ \t]+")));
    if (words.size() < 2 || words[0].isEmpty() || words[1].isEmpty())
        return;
    pgc->setCurrentIndex(tsFreeDBResults);
    HaveDiscData = false;
    CDTitlePanel->clear();
    ResultsFreeDBMemo->setPlainText(QStringLiteral("\n") + Text("PleaseWait"));
    // Lets the results page and its waiting text be painted before the call starts.
    QApplication::processEvents();
    FWaitSeconds = 0;
    FWaitingForQuery = false;
    DBQueryTimeoutTimer->start();
    SetBusy(true);
    CDDB->URL = edFreeDBURL->text().trimmed();
    CDDB->Proxy = edFreeDBProxy->text().trimmed();
    CDDB->ProxyPort = sedFreeDBPort->value();
    const bool ok = CDDB->Read(words[0], words[1]);
    SetBusy(false);
    DBQueryTimeoutTimer->stop();
    if (!ok) {
        ResultsFreeDBMemo->setPlainText(Text("ErrFreeDBRead"));
        kls::messageBox(Text("ErrFreeDBRead"), windowTitle(),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return;
    }
    HaveDiscData = true;
    BtnFreeDBApply->setEnabled(false);
    const TCDDBhttpInfo &info = CDDB->Info();
    CDTitlePanel->setText(info.DTitle);
    QStringList memo{info.DTitle, info.Extd, QString()};
    // Empty titles are skipped but the number stays the track's index from 0, so a gap in the
    // titles shows as a gap in the numbers.
    for (int i = 0; i < TCDDBhttpInfo::MaxTracks; ++i)
        if (!info.TTitle[i].isEmpty())
            memo << QString::number(i) + QLatin1Char(' ') + info.TTitle[i];
    memo << QString() << QString() << QStringLiteral("Comments:");
    for (const QString &c : info.Comments)
        if (!c.isEmpty())
            memo << c;
    ResultsFreeDBMemo->setPlainText(memo.join(QLatin1Char('\n')));
    ResultsFreeDBMemo->moveCursor(QTextCursor::Start);

    // The disc is kept in the local database under the id of the disc in the
    // drive, not the match's.
    const QString section = CDDBSectionName(TocDiscId);
    bool write = true;
    if (FIni->SectionExists(section)) {
        // The title as the database means it, not as the file codes it.
        TCDDBEntry stored;
        ReadCDDBEntry(*FIni, section, stored);
        write = kls::messageBox(Text("CDIdentExists") + QStringLiteral("\n\n") + section + QLatin1Char('\n') + stored.DTitle
                                    + QStringLiteral("\n\n") + Text("CDIdentExistsQueryOverwrite"),
                                windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this)
                == kls::MsgResult::Yes;
    }
    // Reached with write still true for an unknown disc; for a known one only the answer Yes
    // replaces the stored entry.
    if (write)
        WriteCDDBEntry(*FIni, section, CDDBEntryFromInfo(info, words[0]));
    FMarkAll = FMarkNone = true;
    EnsureTrackCount();
}

// The editor works on the same FIni as this window. The disc id and track count are those of the
// last table of contents read; before that TrackCount is -1, which is passed on as 0.
void TImportCDROMForm::BtnLocalCDDBClick()
{
    TCDROMDBEditorForm editor(this);
    editor.Ini = FIni;
    editor.CurrentDiscId = TocDiscId;
    editor.CurrentTrackCount = std::max(0, TrackCount);
    editor.exec();
}
