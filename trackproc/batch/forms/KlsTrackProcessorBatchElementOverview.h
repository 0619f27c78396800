#pragma once
// A batch file's overview on its page: the sampler thread (idle priority)
// started and stopped with the page, its progress, the blinking cursor,
// and the picture of the wave with the tracks' bands, numbers and start
// times.

class TTrackProcessorBatchElement;

class TTrackProcessorBatchElementOverview {
public:
    explicit TTrackProcessorBatchElementOverview(TTrackProcessorBatchElement &Page) : P(Page) {}

    void StartOverview();
    void StopOverview();
    void RepaintWaveFormTimerTimer();
    void WaveFormCursorTimerTimer();
    void PaintWaveForm();

private:
    TTrackProcessorBatchElement &P;
};
