/*
 * Samples the wave on a worker thread and paints the result with track bands, labels and cursor.
 * StartOverview makes the thread and starts a repaint timer; each tick shows the progress, and
 * once the thread is done it records that and calls StopOverview, which ends both. Painting can
 * happen at any point in between and shows what the shared data holds so far.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementOverview.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchElementPrivate.h"

#include "foundation/core/config/KlsStrLib.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchWaveFormPaint.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTrackData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormData.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchWaveFormThread.h"

#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

void TTrackProcessorBatchElementOverview::StartOverview()
{
    // A running thread is kept, so a second call changes nothing; without a loader there is
    // nothing to sample.
    if (P.d->OverviewThread || !P.FData->Loader)
        return;
    P.WaveFormGauge->setValue(0);
    P.WaveFormGauge->show();
    // The width is taken once, at the start. It is at least 1, so a box without a size still gives
    // a usable value.
    P.d->OverviewThread = std::make_unique<TTrackProcessorBatchWaveFormThread>(P.FData.get(),
                                                                            std::max(1, P.WaveFormPaintBox->width()));
    P.d->OverviewThread->Begin();
    P.RepaintWaveFormTimer->start();
}

void TTrackProcessorBatchElementOverview::StopOverview()
{
    P.RepaintWaveFormTimer->stop();
    if (P.d->OverviewThread) {
        // The thread works on FData, so it is ended and destroyed before FreeIdleLoader is called
        // below for a hidden page. Without a thread the rest still runs and just resets the
        // display.
        P.d->OverviewThread->Terminate();
        P.d->OverviewThread.reset();
    }
    if (P.isVisible())
        P.WaveFormPaintBox->update();
    else
        P.FreeIdleLoader();
    P.WaveFormGauge->hide();
    P.WaveFormGauge->setValue(0);
}

void TTrackProcessorBatchElementOverview::RepaintWaveFormTimerTimer()
{
    if (!P.d->OverviewThread)
        return;
    if (P.isVisible()) {
        P.WaveFormGauge->setValue(P.d->OverviewThread->Progress());
        P.WaveFormPaintBox->update();
    }
    // Tested for hidden pages too, so their sampling also gets finished. The flag is set before
    // StopOverview, which may let the loader go: painting accepts either one as a reason to draw
    // the wave.
    if (P.d->OverviewThread->Done()) {
        P.FOverviewComplete = true;
        StopOverview();
    }
}

void TTrackProcessorBatchElementOverview::WaveFormCursorTimerTimer()
{
    P.d->CursorBlue = !P.d->CursorBlue;
    // One pixel column is enough for a blink, as the cursor has not moved.
    P.WaveFormPaintBox->update(QRect(P.FCursorX, 0, 1, P.WaveFormPaintBox->height()));
}

void TTrackProcessorBatchElementOverview::PaintWaveForm()
{
    const int w = P.WaveFormPaintBox->width(), h = P.WaveFormPaintBox->height();
    // Everything is drawn into a pixmap and copied in one go, which avoids flicker. It is at least
    // 1 by 1 because a painter cannot work on an empty pixmap.
    QPixmap bitmap(std::max(1, w), std::max(1, h));
    QPainter p(&bitmap);
    const TWavEditorColors *colors = P.d->Cfg ? &P.d->Cfg->EditorColors : nullptr;
    const QColor back = colors ? colors->LeftBkColor : QColor(Qt::white);
    const QColor fill = colors ? colors->LeftFillColor : QColor(Qt::red);
    const QColor line = colors ? colors->LeftFrameColor : QColor(Qt::darkRed);
    const bool loader = P.FData->Loader != nullptr || P.FOverviewComplete;
    const int marks = P.FBar->EditorMarkCount() > 0 ? P.FBar->EditorMarkCount() : P.NumTracks();
    // Needs a FrameCount above 0, which the bands condition ensures. At width 800, frame 250000 of
    // 1000000 lands on column 200.
    const auto column = [&](int32_t Frame) { return int(std::lround(double(Frame) / P.FFile.FrameCount * w)); };
    const auto markAt = [&](int i, int32_t &Start, int32_t &Stop) {
        // The editor's mark goes first and is taken as it stands. A track's own range counts only
        // with a start of 0 or more and a stop not before it.
        if (P.FBar->EditorMark(i, Start, Stop))
            return true;
        if (const TTrackProcessorBatchSongInfo *t = P.FFile.Track(i)) {
            Start = t->TrackData().Start;
            Stop = t->TrackData().Stop;
            return Start >= 0 && Stop >= Start;
        }
        return false;
    };
    const bool bands = loader && P.FFile.FrameCount > 0 && marks > 0;
    p.fillRect(0, 0, w, h, back);
    // Bands go under the wave; lines, numbers and times follow in a second pass so that the wave
    // does not cover them.
    if (bands) {
        const QColor even = colors ? colors->TrackEvenColor : QColor(230, 230, 255);
        const QColor odd = colors ? colors->TrackOddColor : QColor(255, 230, 230);
        for (int i = 0; i < marks; ++i) {
            int32_t s = 0, e = 0;
            if (markAt(i, s, e))
                p.fillRect(QRect(QPoint(column(s), 0), QPoint(column(e), h - 1)), i % 2 ? even : odd);
        }
    }
    if (loader)
        PaintWaveFormOverview(p, w, h, *P.FData, fill, line, std::nullopt);
    if (bands) {
        const QColor marker(Qt::black);
        const QColor labelBack = colors ? colors->TrackLabelColor : QColor(Qt::yellow);
        QFont font = p.font();
        font.setPointSize(7);
        p.setFont(font);
        const QFontMetrics fm(font);
        // Times follow the speed ratio: frame 441000 at 44100 Hz is 10 s at ratio 1, but 8 s at
        // 1.25.
        const double rate = P.FFile.SampleRate * P.FFile.SpeedRatio;
        for (int i = 0; i < marks; ++i) {
            int32_t s = 0, e = 0;
            if (!markAt(i, s, e))
                continue;
            const int x0 = column(s), x1 = column(e);
            p.setPen(marker);
            p.drawLine(x0, 0, x0, h);
            p.drawLine(x1, 0, x1, h);
            const QString number = QString::number(P.FirstTrack() + i);
            const QRect label(x0 + 1, 0, fm.horizontalAdvance(number) + 4, fm.height());
            p.fillRect(label, labelBack);
            p.setPen(Qt::black);
            p.drawText(label, Qt::AlignCenter, number);
            const qint64 ms = rate > 0 ? std::llround(s / rate * 1000.0) : 0;
            QString time = FormatMsMinSecMs(ms);
            // The longer form is tried first, then the shorter, then none. In a band of 40 pixels
            // a text 36 wide needs 42 and gives way; one 30 wide needs 36 and is drawn.
            if (fm.horizontalAdvance(time) + 6 > x1 - x0)
                time = FormatMsMinSec(ms);
            if (fm.horizontalAdvance(time) + 6 <= x1 - x0)
                p.drawText(x0 + 3, h - fm.descent() - 1, time);
        }
    }
    // In the blink's other phase the cursor is drawn in the background colour, on top of the wave.
    p.setPen(P.d->CursorBlue ? QColor(Qt::blue) : back);
    p.drawLine(P.FCursorX, 0, P.FCursorX, h);
    p.end();
    QPainter box(P.WaveFormPaintBox);
    box.drawPixmap(0, 0, bitmap);
}
