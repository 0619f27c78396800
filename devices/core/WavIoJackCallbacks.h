#pragma once
// Routes a driver's callbacks to one device. At most eight devices hold a
// callback slot at a time. A buffer switch on the driver's own thread
// (direct processing) is handled at once, there; any other is posted to the
// owner's thread.

#include "platform/jack/AudioDriver.h"

#include <QObject>

#include <functional>

class TWavIoJackCallbacks : public QObject {
public:
    static constexpr int kSlots = 8;

    explicit TWavIoJackCallbacks(QObject *Owner = nullptr);
    ~TWavIoJackCallbacks() override;

    // Takes the first free slot; false when all eight are held.
    bool Acquire();
    void Release();
    bool Acquired() const { return m_slot >= 0; }
    // The block handed to the driver's buffer creation.
    const kls::jackio::Callbacks &Block() const { return m_block; }

    std::function<void()> OnResetRequest;
    std::function<void()> OnLatencyChanged;
    std::function<void(int Index)> OnBufferSwitch;
    std::function<void(int Index, const kls::jackio::TimeInfo &Params)> OnBufferSwitchTimeInfo;

    // Driver-side entry points (any thread).
    void BufferSwitch(int Index, bool Direct);
    void BufferSwitchTimeInfo(const kls::jackio::TimeInfo &Params, int Index, bool Direct);
    long AsioMessage(long Selector, long Value);

private:
    // What the helper window of the driver model did: 0 reset, 1 switch,
    // 2 switch with time info, 3 latencies changed.
    void Post(int What, int Index);
    void Handle(int What, int Index);

    int m_slot = -1;
    kls::jackio::Callbacks m_block;
    kls::jackio::TimeInfo m_lastTime;
};
