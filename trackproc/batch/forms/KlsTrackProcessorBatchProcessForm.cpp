/*
 * Drives the view of a batch run one file at a time and writes the run's log. StartFile puts this
 * form's handlers in place of the page's callbacks, and a timer then runs Step, which starts the
 * scan or the processing. The page reports back through those handlers until ScanDone or
 * ProcessDone passes the end on through OnFileDone. ReleaseFile gives the callbacks back; the next
 * StartFile and the destructor call it too, so no more than one page is held at a time.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchProcessForm.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchElement.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchRunSteps.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

// The page's own callbacks while the form holds the page. StartFile fills this struct by position,
// and the first three members have the same type, so changing their order would mix up the events
// without a compile error.
struct TTrackProcessorBatchProcessForm::TSavedEvents {
    std::function<void(QObject *)> NumTracksCorrected, ScanDone, ProcessDone;
    std::function<void(QObject *, int, int)> Action;
    std::function<void(QObject *, int)> Progress;
    std::function<void(QObject *, const QString &)> Log;
};

TTrackProcessorBatchProcessForm::TTrackProcessorBatchProcessForm(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("TTrackProcessorBatchProcessForm"));
    StatusLabel = new QLabel(QStringLiteral("#Status"), this);
    ProgressLabel = new QLabel(QStringLiteral("#Progress"), this);
    TotalLabel = new QLabel(QStringLiteral("#ProgressTotal"), this);
    FileNameLabel = new QLabel(this);
    FileNameLabel->setObjectName(QStringLiteral("FileNameLabel"));
    FileInfoLabel = new QLabel(this);
    FileInfoLabel->setObjectName(QStringLiteral("FileInfoLabel"));
    ActionLabel = new QLabel(this);
    ActionLabel->setObjectName(QStringLiteral("ActionLabel"));
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    TotalGauge = new QProgressBar(this);
    TotalGauge->setObjectName(QStringLiteral("TotalGauge"));
    // Both gauges count in percent; ProgressChanged clamps to this same range.
    for (QProgressBar *g : {Gauge, TotalGauge}) {
        g->setRange(0, 100);
        g->setValue(0);
    }
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *grid = new QGridLayout;
    grid->addWidget(StatusLabel, 0, 0, Qt::AlignTop);
    auto *file = new QVBoxLayout;
    file->addWidget(FileNameLabel);
    file->addWidget(FileInfoLabel);
    grid->addLayout(file, 0, 1);
    grid->addWidget(ProgressLabel, 1, 0);
    grid->addWidget(Gauge, 1, 1);
    grid->addWidget(TotalLabel, 2, 0);
    grid->addWidget(TotalGauge, 2, 1);
    grid->addWidget(ActionLabel, 3, 1);
    grid->setColumnStretch(1, 1);
    // Given the form as parent, this layout becomes the form's own. The log has the stretch
    // factor, so it takes the spare height.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(grid);
    column->addWidget(Memo, 1);
}

// The handlers set in StartFile capture this form, so a page still held must get its own callbacks
// back before the form is gone. That page must therefore still exist here.
TTrackProcessorBatchProcessForm::~TTrackProcessorBatchProcessForm()
{
    ReleaseFile();
}

// Both pointers are kept as they are, so the objects must live as long as the form uses them.
void TTrackProcessorBatchProcessForm::Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg)
{
    FTexts = Texts;
    FCfg = Cfg;
    LocalizeComponent(Texts, this, true);
}

// Before Bind, or when bound to null, the key itself is shown.
QString TTrackProcessorBatchProcessForm::Text(const QString &Key) const
{
    return FTexts ? FTexts->GetText(Key) : Key;
}

QString TTrackProcessorBatchProcessForm::Now()
{
    // Date and time come from a single reading, so a line written at midnight cannot join the old
    // date to the new time.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
         + locale.toString(now.time(), QLocale::LongFormat);
}

void TTrackProcessorBatchProcessForm::AddLog(const QString &Line)
{
    Memo->appendPlainText(Line);
}

// An empty log gives a list with one empty string, not an empty list.
QStringList TTrackProcessorBatchProcessForm::LogLines() const
{
    return Memo->toPlainText().split(QLatin1Char('\n'));
}

void TTrackProcessorBatchProcessForm::ClearLog()
{
    Memo->clear();
}

void TTrackProcessorBatchProcessForm::StartFile(TTrackProcessorBatchElement *Element, int Mode, int TotalUnits,
                                                int UnitsDone)
{
    // Must come before the callbacks are saved: if the same page is started twice, this form's
    // handlers would otherwise be saved as the page's own.
    ReleaseFile();
    FElement = Element;
    FMode = Mode;
    // At least 1, so the share worked out in ProgressChanged is never based on zero units.
    FTotalUnits = std::max(TotalUnits, 1);
    FUnitsDone = UnitsDone;
    // Lines left from the last file would make ProcessDone report this one as failed.
    FErrorLines.clear();
    FSaved = new TSavedEvents{Element->OnNumTracksCorrected, Element->OnScanDone, Element->OnProcessDone,
                              Element->OnAction,             Element->OnProgress, Element->OnLog};
    Element->OnNumTracksCorrected = [this](QObject *) { LogNumTracksCorrected(); };
    Element->OnScanDone = [this](QObject *) { ScanDone(); };
    Element->OnProcessDone = [this](QObject *) { ProcessDone(); };
    Element->OnAction = [this](QObject *, int Kind, int Track) { ActionChanged(Kind, Track); };
    Element->OnProgress = [this](QObject *, int Percent) { ProgressChanged(Percent); };
    Element->OnLog = [this](QObject *, const QString &Line) { LogLine(Line); };
    FileNameLabel->setText(Element->FileName());
    FileInfoLabel->setText(Element->FileInfo());
    // The total gauge is left alone, as it goes on from the units already done.
    Gauge->setValue(0);
    // Each file starts from the message loop, not inside the last one's handlers.
    QTimer::singleShot(10, this, [this, element = QPointer<TTrackProcessorBatchElement>(Element)] {
        // Within the 10 ms the page may be deleted or released, or another file started; the step
        // is then dropped.
        if (element && element == FElement)
            Step();
    });
}

// Starts the work and returns; the end arrives through the page's callbacks. A mode other than 1
// or 2 has nothing to wait for and ends in ProcessDone at once.
void TTrackProcessorBatchProcessForm::Step()
{
    TTrackProcessorBatchElement *e = FElement;
    const QString action = Text(QStringLiteral("Action")) + QStringLiteral(" : ");
    if (FMode == 1) {
        ActionLabel->setText(action + Text(QStringLiteral("TrackScan")));
        AddLog(QString());
        // A file scanned earlier is not scanned again. ScanDone is called directly, so the track
        // count is logged and OnFileDone called just as after a real scan.
        if (e->ScanOk()) {
            AddLog(Now() + QLatin1Char(' ') + Text(QStringLiteral("LogTxtStartTrackAlreadyDefined")));
            AddLog(QStringLiteral("    ") + e->FileName());
            ScanDone();
            return;
        }
        AddLog(Now() + QLatin1Char(' ') + Text(QStringLiteral("LogTxtStartTrackScan")));
        AddLog(QStringLiteral("    ") + e->FileName());
        e->StartBatchScan();
        return;
    }
    if (FMode == 2) {
        e->StopActivity(true);
        ActionLabel->setText(action + Text(QStringLiteral("TrackProcessing")));
        AddLog(QString());
        AddLog(Now() + QLatin1Char(' ') + Text(QStringLiteral("LogTxtStartTrackProcess")));
        AddLog(QStringLiteral("    ") + e->FileName());
        // The page is handed the address of this list and ProcessDone reads it, so it is a member
        // and not a local of Step.
        e->StartProcess(&FErrorLines);
        return;
    }
    ProcessDone();
}

// The page stays held after this; its callbacks go back in ReleaseFile.
void TTrackProcessorBatchProcessForm::CancelFile()
{
    if (FElement)
        FElement->CancelRun();
}

void TTrackProcessorBatchProcessForm::ReleaseFile()
{
    // A second call, or one with no file started, does nothing.
    if (!FElement || !FSaved)
        return;
    TTrackProcessorBatchElement *e = FElement;
    e->OnNumTracksCorrected = FSaved->NumTracksCorrected;
    e->OnScanDone = FSaved->ScanDone;
    e->OnProcessDone = FSaved->ProcessDone;
    e->OnAction = FSaved->Action;
    e->OnProgress = FSaved->Progress;
    e->OnLog = FSaved->Log;
    // The hold is ended before StopActivity and HideEditor run, so events they raise reach the
    // page's own callbacks, and a nested ReleaseFile returns at once.
    delete FSaved;
    FSaved = nullptr;
    FElement = nullptr;
    e->StopActivity(false);
    // Its scan showed the file's floating windows; the page itself is not
    // shown while the run goes on.
    if (!e->isVisible())
        e->HideEditor();
}

void TTrackProcessorBatchProcessForm::LogNumTracksCorrected()
{
    AddLog(QStringLiteral("    ") + Text(QStringLiteral("LogTxtNumTracksCorrected")));
}

void TTrackProcessorBatchProcessForm::ScanDone()
{
    if (FElement)
        AddLog(QStringLiteral("    ") + QString::number(FElement->NumTracks()) + QLatin1Char(' ')
               + Text(QStringLiteral("Tracks")));
    // Called last, so nothing of the held file is read once the handler has run.
    if (OnFileDone)
        OnFileDone(this);
}

// FileLoadOk is asked in mode 2 alone: a file started with mode 0 and no error lines is logged as
// Ok.
void TTrackProcessorBatchProcessForm::ProcessDone()
{
    // The page's error lines reached the log already; a file that could not
    // be opened or prepared is not reported as done.
    const bool failed = !FErrorLines.isEmpty() || (FElement && FMode == 2 && !FElement->FileLoadOk());
    FErrorLines.clear();
    AddLog(QStringLiteral("    ") + (failed ? Text(QStringLiteral("LogTxtFailed")) : QStringLiteral("Ok")));
    if (OnFileDone)
        OnFileDone(this);
}

// Track counts from 0, so Track 0 is shown as 1. Kinds other than 0 and 1 leave both label and log
// as they were.
void TTrackProcessorBatchProcessForm::ActionChanged(int Kind, int Track)
{
    QString text;
    if (Kind == 0)
        text = Text(QStringLiteral("LogTxtResampleInput"));
    else if (Kind == 1)
        text = Text(QStringLiteral("LogTxtProcessTrack")) + QLatin1Char(' ') + QString::number(Track + 1);
    else
        return;
    ActionLabel->setText(text);
    AddLog(QStringLiteral("    ") + text);
}

void TTrackProcessorBatchProcessForm::ProgressChanged(int Percent)
{
    Gauge->setValue(std::clamp(Percent, 0, 100));
    const int total = BatchRun::TotalPercent(Percent, FUnitsDone, FTotalUnits);
    // Several reports can give the same whole percent; the application name is then not set again.
    if (total == TotalGauge->value())
        return;
    TotalGauge->setValue(std::clamp(total, 0, 100));
    // From 1 to 99 the name gets a second line such as 42%; at 0 and at 100 it is the plain
    // product name.
    QGuiApplication::setApplicationDisplayName(total <= 0 || total >= 100
                                                   ? ProductName()
                                                   : ProductName() + QLatin1Char('\n') + QString::number(total)
                                                         + QLatin1Char('%'));
}

// The line must equal one of the two localized texts exactly; with anything added it is indented
// like the others.
void TTrackProcessorBatchProcessForm::LogLine(const QString &Line)
{
    // The page's own error texts stand at the start of the line; the track
    // processor's lines are indented.
    if (Line == this->Text(QStringLiteral("LogTxtErrLoadFile")) || Line == this->Text(QStringLiteral("LogTxtErrCreateWavTmp"))) {
        AddLog(Line);
        return;
    }
    AddLog(QStringLiteral("        ") + Line);
}

void TTrackProcessorBatchProcessForm::LogFinished()
{
    AddLog(QString());
    AddLog(Now() + QLatin1Char(' ') + Text(QStringLiteral("LogTxtDone")));
    ActionLabel->setText(Text(QStringLiteral("Action")) + QStringLiteral(" : ") + Text(QStringLiteral("Finished")));
    // A run that ends early, say at 42 percent, would otherwise leave its percentage in the name.
    QGuiApplication::setApplicationDisplayName(ProductName());
}
