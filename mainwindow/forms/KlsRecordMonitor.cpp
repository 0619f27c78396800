// The waveform window of a recording straight into a file.
#include "mainwindow/forms/KlsRecordMonitor.h"

#include "editor/forms/views/WavSubEditor.h"
#include "foundation/forms/ui/KlsWorkArea.h"
#include "wavedata/core/store/WavTmp.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The store keeps whole stretches of this many monitor frames.
constexpr int64_t kStretch = 65536;

} // namespace

TKlsRecordMonitor::TKlsRecordMonitor(QWidget *Owner, const QRect &Area, const QString &Caption, int Rate, bool Stereo,
                                     qint64 StartMs)
    : m_store(std::make_unique<TWavTmp>())
    , m_rate(std::max(1, Rate / (Decimation / 2)))
    , m_scrollMs(StartMs - 20000)
    , m_cursorMs(StartMs)
{
    // A tool window of the main window: above it, not above every program.
    auto *window = new QWidget(Owner, Qt::Tool | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("RecordMonitor"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(Caption);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new TWavSubEditor(window);
    layout->addWidget(m_view);

    m_store->SetPeaks(Stereo ? 2 : 1);
    m_store->Open(QString(), nullptr, false);
    m_view->SetWav(m_store.get());
    m_view->SetStereo(Stereo);
    m_view->SetFrequency(m_rate);
    m_view->SetDisplayOnly(true);
    m_written = std::llround(double(StartMs) / 1000.0 * m_rate);
    if (StartMs > 0) {
        m_base = m_written / kStretch * kStretch;
        m_view->SetTimeOffset(double(m_base) * 1000.0 / m_rate / 86400000.0);
    }
    window->setGeometry(Area.left() + 8, Area.top() + 8, Area.width() - 20, Area.height() / 2);
    KeepFrameInWorkArea(window);
    // Shown without taking the keys from the window the user works in.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
}

TKlsRecordMonitor::~TKlsRecordMonitor()
{
    // The view goes before the store it shows.
    delete Window();
}

TWavSubEditor *TKlsRecordMonitor::View() const
{
    return m_view;
}

QWidget *TKlsRecordMonitor::Window() const
{
    return m_view ? m_view->window() : nullptr;
}

void TKlsRecordMonitor::Feed(const TStereoFrame *Frames, int Count)
{
    for (int i = 0; i < Count; ++i) {
        m_min.Left = std::min(m_min.Left, Frames[i].Left);
        m_min.Right = std::min(m_min.Right, Frames[i].Right);
        m_max.Left = std::max(m_max.Left, Frames[i].Left);
        m_max.Right = std::max(m_max.Right, Frames[i].Right);
        if (++m_count < Decimation)
            continue;
        const TStereoFrame pair[2] = {m_min, m_max};
        m_store->WriteFrames(int32_t(m_written - m_base), 2, pair);
        m_written += 2;
        m_count = 0;
        m_min = {1, 1};
        m_max = {-1, -1};
    }
}

void TKlsRecordMonitor::ShowFrom(int64_t First)
{
    // Stretches before the one shown first are dropped: what is kept moves
    // down in the store.
    const int64_t base = First / kStretch * kStretch;
    if (base <= m_base)
        return;
    const int64_t kept = m_written - base, held = m_written - m_base;
    std::vector<TStereoFrame> chunk(4096);
    for (int64_t at = 0; at < kept; at += int64_t(chunk.size())) {
        const int n = int(std::min<int64_t>(int64_t(chunk.size()), kept - at));
        m_store->ReadFrames(int32_t(base - m_base + at), n, chunk.data());
        m_store->WriteFrames(int32_t(at), n, chunk.data());
    }
    // The truncated store keeps the whole block the end lies in: what the
    // old stretch held past the new end would show ahead of the recording
    // (and stand in its peaks) until it is written over. Silence there.
    std::fill(chunk.begin(), chunk.end(), TStereoFrame{});
    for (int64_t at = std::max<int64_t>(kept, 0); at < held; at += int64_t(chunk.size())) {
        const int n = int(std::min<int64_t>(int64_t(chunk.size()), held - at));
        m_store->WriteFrames(int32_t(at), n, chunk.data());
    }
    m_store->Truncate(int32_t(std::max<int64_t>(kept, 0)));
    m_base = base;
    m_view->SetTimeOffset(double(m_base) * 1000.0 / m_rate / 86400000.0);
    m_view->ResetPeaks();
}

void TKlsRecordMonitor::Follow(qint64 PositionMs, const QString &Caption)
{
    if (!m_view)
        return;
    if (PositionMs - m_scrollMs >= 20000) {
        m_scrollMs = PositionMs;
        const int64_t first = std::max<int64_t>(0, m_written - 5 * int64_t(m_rate));
        ShowFrom(first);
        const auto length = int32_t(m_written - m_base + 25 * int64_t(m_rate));
        m_view->SetNumSamples(length);
        m_view->ZoomToRange(int32_t(first - m_base), length - 1);
    }
    if (PositionMs - m_cursorMs >= 100) {
        m_cursorMs = PositionMs;
        const auto stored = int32_t(m_written - m_base);
        if (stored > 0)
            m_store->UpdatePeaks(0, stored - 1);
        // No idle step serves this view as it serves the editors.
        for (int i = 0; i < 64 && !m_view->ProcessPeaks(); ++i) {
        }
        const int64_t cursor = PositionMs * m_rate / 1000 - m_base;
        m_view->SetPosition(int32_t(std::clamp<int64_t>(cursor, 0, std::max(0, m_view->NumSamples() - 1))));
        m_view->Redraw();
        if (QWidget *w = Window(); w && w->windowTitle() != Caption)
            w->setWindowTitle(Caption);
    }
}
