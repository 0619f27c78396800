/*
 * Sets up the batch window as a separate top-level QWidget around one list widget, cbBatchList.
 * The constructor calls FormCreate, which creates that list, and the row count and the selection
 * are then read from it and set on it directly, with no copy kept in the window. Captions come
 * through Text, which works with or without a text source. Window events go on to QWidget
 * unchanged.
 */
#include "trackproc/batch/KlsTrackProcessorBatchWizard.h"

#include "foundation/text/Txtrsc.h"
#include "trackproc/batch/KlsTrackProcessorBatchCfg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

// Qt::Window makes this a window of its own even with an Owner. Owner remains its Qt parent, so
// destroying Owner destroys this window too.
TTrackProcessorBatchWizard::TTrackProcessorBatchWizard(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    // This has to run in the constructor: Count, Selected and Select use cbBatchList without a
    // null check.
    FormCreate();
}

TTrackProcessorBatchWizard::~TTrackProcessorBatchWizard() = default;

void TTrackProcessorBatchWizard::FormCreate()
{
    setObjectName(QStringLiteral("TTrackProcessorBatchWizard"));
    // The list is a child of this window, so Qt deletes it together with the window and no delete
    // is needed here.
    cbBatchList = new QListWidget(this);
}

// Just the pointer is kept, and the destructor does not delete it, so Cfg must live as long as the
// window uses it. A second call replaces the first.
void TTrackProcessorBatchWizard::SetCfg(TTrackProcessorBatchCfg *Cfg) { FCfg = Cfg; }
// Without a text source the key itself is returned, so a caption shows its key instead of being
// blank, and FTexts may be null.
QString TTrackProcessorBatchWizard::Text(const QString &Key) const { return FTexts ? FTexts->GetText(Key) : Key; }
int TTrackProcessorBatchWizard::Count() const { return cbBatchList->count(); }
TTrackProcessorBatchElement *TTrackProcessorBatchWizard::Page(int) const { return nullptr; }
bool TTrackProcessorBatchWizard::Ticked(int) const { return false; }
void TTrackProcessorBatchWizard::SetTicked(int, bool) {}
// The result is a 0-based row, or -1 when the list has no current row, so check it before using it
// as an index. With three rows and the last one current it is 2.
int TTrackProcessorBatchWizard::Selected() const { return cbBatchList->currentRow(); }
// Takes the same 0-based row that Selected returns.
void TTrackProcessorBatchWizard::Select(int Index) { cbBatchList->setCurrentRow(Index); }
void TTrackProcessorBatchWizard::OpenForLoad() {}
bool TTrackProcessorBatchWizard::LoadSession(const QString &) { return false; }
void TTrackProcessorBatchWizard::WriteSession(TCustomIniFile &) const {}
bool TTrackProcessorBatchWizard::SaveSession() { return false; }
// The result -1 is no valid row, matching what Selected gives when nothing is current.
int TTrackProcessorBatchWizard::AddFile(const QString &, int, int) { return -1; }
TTrackProcessorBatchElement *TTrackProcessorBatchWizard::CreatePage(int, const QString &) { return nullptr; }
int TTrackProcessorBatchWizard::NewSessionID() const { return 10000; }
void TTrackProcessorBatchWizard::UpdateControls() {}
void TTrackProcessorBatchWizard::ClearList() {}
void TTrackProcessorBatchWizard::CentreWindow() {}
void TTrackProcessorBatchWizard::ResetWindowLayout() {}
void TTrackProcessorBatchWizard::SaveWindowRect() {}
void TTrackProcessorBatchWizard::FormShow() {}
void TTrackProcessorBatchWizard::FormClose() {}
bool TTrackProcessorBatchWizard::FormCloseQuery() { return true; }
void TTrackProcessorBatchWizard::BtnAddClick() {}
void TTrackProcessorBatchWizard::BtnInsertClick() {}
void TTrackProcessorBatchWizard::BtnDeleteClick() {}
void TTrackProcessorBatchWizard::BtnClearClick() {}
void TTrackProcessorBatchWizard::BtnUpClick() {}
void TTrackProcessorBatchWizard::BtnDownClick() {}
void TTrackProcessorBatchWizard::BtnSelectAllClick() {}
void TTrackProcessorBatchWizard::BtnSelectNoneClick() {}
void TTrackProcessorBatchWizard::cbBatchListClick() {}
bool TTrackProcessorBatchWizard::cbBatchListKeyDown(int, Qt::KeyboardModifiers) { return false; }
void TTrackProcessorBatchWizard::BtnSaveClick() {}
void TTrackProcessorBatchWizard::BtnPreviewClick() {}
void TTrackProcessorBatchWizard::BtnHelpClick() {}
void TTrackProcessorBatchWizard::LoadTimerTimer() {}
void TTrackProcessorBatchWizard::CloseTimerTimer() {}
void TTrackProcessorBatchWizard::ZOrderTimerTimer() {}
void TTrackProcessorBatchWizard::BtnProcessClick() {}
void TTrackProcessorBatchWizard::BtnTrackScanClick() {}
void TTrackProcessorBatchWizard::BtnCancelClick() {}
void TTrackProcessorBatchWizard::BtnEndOfProcessClick() {}
void TTrackProcessorBatchWizard::EndOfProcessTimerTimer() {}
void TTrackProcessorBatchWizard::ShutdownTimerTimer() {}
void TTrackProcessorBatchWizard::BtnCancelShutdownClick() {}
void TTrackProcessorBatchWizard::StartBatch(bool, bool) {}
void TTrackProcessorBatchWizard::ScheduleFile(int) {}
void TTrackProcessorBatchWizard::StartScheduledFile() {}
void TTrackProcessorBatchWizard::BatchFileDone() {}
void TTrackProcessorBatchWizard::EndRunView(bool) {}
bool TTrackProcessorBatchWizard::CheckScanModesSet() { return true; }
bool TTrackProcessorBatchWizard::CheckTracksDefined() { return true; }
bool TTrackProcessorBatchWizard::CheckTargetFoldersExist() { return true; }
bool TTrackProcessorBatchWizard::CheckDuplicateTargetNames() { return true; }
bool TTrackProcessorBatchWizard::ConfirmOverwrite() { return true; }
void TTrackProcessorBatchWizard::QueryUnscannedFiles() {}
void TTrackProcessorBatchWizard::SetWholeFileTrackForUnscanned() {}
bool TTrackProcessorBatchWizard::ShutdownCountdownRunning() const { return FCountdownRunning; }
bool TTrackProcessorBatchWizard::EndPanelShown() const { return false; }
// QWidget's own handler accepts the event, so the close goes ahead.
void TTrackProcessorBatchWizard::closeEvent(QCloseEvent *Event) { QWidget::closeEvent(Event); }
void TTrackProcessorBatchWizard::moveEvent(QMoveEvent *Event) { QWidget::moveEvent(Event); }
// The base class returns false here, so a watched object still gets its event.
bool TTrackProcessorBatchWizard::eventFilter(QObject *Watched, QEvent *Event) { return QWidget::eventFilter(Watched, Event); }
void TTrackProcessorBatchWizard::ShowPage(TTrackProcessorBatchElement *) {}
void TTrackProcessorBatchWizard::AppendEntry(TTrackProcessorBatchElement *, int, bool) {}
void TTrackProcessorBatchWizard::StartShutdownCountdown() {}
