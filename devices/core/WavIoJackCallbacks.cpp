/*
 * Turns the callbacks of a sound driver into calls of the owner's handlers. Acquire takes a slot
 * in a table shared by all instances and fills the callback block, so it must succeed before the
 * block is given to a driver. Direct buffer switches call the handler on the calling thread; the
 * rest, with resets and latency changes, go through Post into the event queue and come out in
 * Handle.
 */
#include "devices/core/WavIoJackCallbacks.h"

#include <QMetaObject>
#include <QPointer>

#include <mutex>

namespace {

std::mutex &slotLock()
{
    static std::mutex m;
    return m;
}

TWavIoJackCallbacks *g_slots[TWavIoJackCallbacks::kSlots] = {};

// Message selectors of the driver model.
enum : long {
    kSelectorSupported = 1,
    kEngineVersion = 2,
    kResetRequest = 3,
    kBufferSizeChange = 4,
    kResyncRequest = 5,
    kLatenciesChanged = 6,
    kSupportsTimeInfo = 7,
    kSupportsTimeCode = 8,
};

} // namespace

TWavIoJackCallbacks::TWavIoJackCallbacks(QObject *Owner) : QObject(Owner) {}

TWavIoJackCallbacks::~TWavIoJackCallbacks()
{
    Release();
}

bool TWavIoJackCallbacks::Acquire()
{
    // A second call keeps the slot already held.
    if (m_slot >= 0)
        return true;
    {
        // The lock covers only the search and the claim, so two instances cannot take the same
        // free slot.
        std::lock_guard g(slotLock());
        for (int i = 0; i < kSlots; ++i) {
            if (!g_slots[i]) {
                g_slots[i] = this;
                m_slot = i;
                break;
            }
        }
    }
    if (m_slot < 0)
        return false;
    m_block.BufferSwitch = [this](int Index, bool Direct) { BufferSwitch(Index, Direct); };
    m_block.SampleRateDidChange = [](double) {};
    m_block.Message = [this](long Selector, long Value) { return AsioMessage(Selector, Value); };
    m_block.BufferSwitchTimeInfo = [this](const kls::jackio::TimeInfo &Params, int Index, bool Direct) {
        BufferSwitchTimeInfo(Params, Index, Direct);
    };
    return true;
}

void TWavIoJackCallbacks::Release()
{
    std::lock_guard g(slotLock());
    for (auto &s : g_slots)
        if (s == this)
            s = nullptr;
    m_slot = -1;
    // Emptying the block drops the lambdas that hold this object, so the driver must have let go
    // of its buffers before.
    m_block = {};
}

void TWavIoJackCallbacks::BufferSwitch(int Index, bool Direct)
{
    if (Direct) {
        if (OnBufferSwitch)
            OnBufferSwitch(Index);
    } else {
        Post(1, Index);
    }
}

void TWavIoJackCallbacks::BufferSwitchTimeInfo(const kls::jackio::TimeInfo &Params, int Index, bool Direct)
{
    if (Direct) {
        if (OnBufferSwitchTimeInfo)
            OnBufferSwitchTimeInfo(Index, Params);
    } else {
        m_lastTime = Params;
        Post(2, Index);
    }
}

long TWavIoJackCallbacks::AsioMessage(long Selector, long Value)
{
    switch (Selector) {
    case kSelectorSupported:
        return (Value == kEngineVersion || Value == kResetRequest || Value == kResyncRequest ||
                Value == kLatenciesChanged || Value == kSupportsTimeInfo || Value == kSupportsTimeCode)
                   ? 1
                   : 0;
    case kEngineVersion:
        return 2;
    case kResetRequest:
    case kBufferSizeChange:
        // Both requests lead to the same full restart. The driver gets its answer at once; the
        // work follows later on the owner's thread, since a restart stops and replaces the very
        // driver that is calling.
        Post(0, 0);
        return 1;
    case kLatenciesChanged:
        Post(3, 0);
        return 1;
    case kSupportsTimeInfo:
        return 1;
    default:
        return 0;
    }
}

void TWavIoJackCallbacks::Post(int What, int Index)
{
    // The queued call may outlive this object, because a stop deletes it. The guard pointer is
    // then null and the call does nothing.
    QPointer<TWavIoJackCallbacks> self(this);
    QMetaObject::invokeMethod(
        this, [self, What, Index] { if (self) self->Handle(What, Index); }, Qt::QueuedConnection);
}

void TWavIoJackCallbacks::Handle(int What, int Index)
{
    switch (What) {
    case 0:
        // A copy runs: the handler may stop the device, which frees this component.
        if (auto reset = OnResetRequest)
            reset();
        break;
    case 1:
        if (OnBufferSwitch)
            OnBufferSwitch(Index);
        break;
    case 2:
        if (OnBufferSwitchTimeInfo)
            OnBufferSwitchTimeInfo(Index, m_lastTime);
        break;
    case 3:
        if (OnLatencyChanged)
            OnLatencyChanged();
        break;
    }
}
