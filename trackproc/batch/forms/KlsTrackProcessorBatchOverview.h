#pragma once
// The overview box of a batch file: starts the file's sampler, repaints
// while it refines, and stops and joins it before the box goes away.

#include <QColor>
#include <QWidget>

#include <memory>

class QTimer;
class TTrackProcessorBatchWaveFormData;
class TTrackProcessorBatchWaveFormThread;

class TTrackProcessorBatchOverview : public QWidget {
public:
    explicit TTrackProcessorBatchOverview(QWidget *Parent = nullptr);
    ~TTrackProcessorBatchOverview() override;

    // Starts sampling Data (its loader open) with one cell per pixel at least.
    void Start(TTrackProcessorBatchWaveFormData *Data);
    // Ends and joins a running sampler; the cells measured stay shown.
    void Stop();
    bool Sampling() const;
    TTrackProcessorBatchWaveFormThread *Thread() const { return FThread.get(); }

    QColor FillColor{255, 0, 0};
    QColor LineColor{128, 0, 0};
    QColor BackColor{255, 255, 255};

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    void Poll();

    TTrackProcessorBatchWaveFormData *FData = nullptr;
    std::unique_ptr<TTrackProcessorBatchWaveFormThread> FThread;
    QTimer *FTimer;
};
