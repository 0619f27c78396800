/*
 * Shows a file's waveform while a worker thread is still measuring it. Start() launches the
 * thread, and a timer repaints the box every 100 ms until Poll() finds the thread done and
 * releases it. Start() and the destructor go through Stop(), so one sampler at most belongs to the
 * box.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchOverview.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormPaint.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"

#include <QPainter>
#include <QTimer>

TTrackProcessorBatchOverview::TTrackProcessorBatchOverview(QWidget *Parent) : QWidget(Parent), FTimer(new QTimer(this))
{
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] { Poll(); });
}

TTrackProcessorBatchOverview::~TTrackProcessorBatchOverview()
{
    Stop();
}

void TTrackProcessorBatchOverview::Start(TTrackProcessorBatchWaveFormData *Data)
{
    // The old sampler has to end before FData is exchanged.
    Stop();
    FData = Data;
    if (!Data)
        return;
    // The width can still be 0 before the first layout, hence the lower limit.
    FThread = std::make_unique<TTrackProcessorBatchWaveFormThread>(Data, std::max(1, width()));
    FThread->Begin();
    FTimer->start();
}

void TTrackProcessorBatchOverview::Stop()
{
    FTimer->stop();
    if (FThread)
        FThread->Terminate();
    FThread.reset();
    update();
}

bool TTrackProcessorBatchOverview::Sampling() const
{
    return FThread && !FThread->Done();
}

void TTrackProcessorBatchOverview::Poll()
{
    // Comes before the check, so the tick that finds the sampler done still draws its last cells.
    update();
    if (FThread && FThread->Done()) {
        FTimer->stop();
        FThread->Terminate();
        FThread.reset();
    }
}

void TTrackProcessorBatchOverview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), BackColor);
    if (FData)
        PaintWaveFormOverview(p, width(), height(), *FData, FillColor, LineColor, BackColor);
}
