#pragma once
// The waveform of a recording that goes straight into a file: a display-only
// wave view in a window of its own over the documents, fed with the minimum
// and maximum of every 50 recorded frames (so it holds a 25th of the frames)
// and scrolled along with the recording. It keeps only the stretch it shows,
// so a long recording does not fill the memory.

#include "devices/core/WavType.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QWidget;
class TWavSubEditor;
class TWavTmp;

class TKlsRecordMonitor {
public:
    // Frames of the recording that become two frames of the monitor.
    static constexpr int Decimation = 50;

    // The window over Area (the documents' area), captioned Caption; the
    // recording runs at Rate and starts StartMs into the document.
    TKlsRecordMonitor(QWidget *Owner, const QRect &Area, const QString &Caption, int Rate, bool Stereo,
                      qint64 StartMs);
    ~TKlsRecordMonitor();
    TKlsRecordMonitor(const TKlsRecordMonitor &) = delete;
    TKlsRecordMonitor &operator=(const TKlsRecordMonitor &) = delete;

    // Null once the user closed it.
    QWidget *Window() const;
    TWavSubEditor *View() const;
    int Rate() const { return m_rate; }
    // Frames of the monitor written since the recording's start (the store
    // holds those from Base on).
    int64_t Written() const { return m_written; }
    int64_t Base() const { return m_base; }

    void Feed(const TStereoFrame *Frames, int Count);
    // The view follows the recording at PositionMs: every 20 s it shows from
    // 5 s before the end to 25 s after; every 100 ms the cursor, the peaks
    // and the caption are brought up to date.
    void Follow(qint64 PositionMs, const QString &Caption);

private:
    void ShowFrom(int64_t First);

    QPointer<TWavSubEditor> m_view;
    std::unique_ptr<TWavTmp> m_store;
    int m_rate;
    int64_t m_written = 0, m_base = 0;
    int m_count = 0;
    TStereoFrame m_min{1, 1}, m_max{-1, -1};
    qint64 m_scrollMs, m_cursorMs;
};
