#pragma once
// A sound card of the test's own, for what no real device here can do: a
// sample clock that runs fast, slow or not at all, formats it refuses, a
// driver call that never returns. Its position follows the process clock
// (kls::clock()) at Speed times the nominal rate, with exact frame counts,
// so a virtual clock makes its runs fast and repeatable. It is installed as
// the device the audio test makes, behind the same device interface.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TWavIO;

namespace cardtest {

// A gate a driver call waits at until the test opens it.
class Gate {
public:
    void Wait();
    void Open();
    // Calls that reached the gate so far.
    int Arrived() const { return m_arrived; }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
    std::atomic<int> m_arrived{0};
};

struct CardSetup {
    double Speed = 1.0; // played or captured frames per second = Frequency x Speed
    // Formats the card opens with, by direction; empty: all.
    std::function<bool(bool Recorder, int Rate, int Bits, int Channels)> Accepts;
    // When set, opening waits here (a driver that hangs).
    Gate *OpenGate = nullptr;
};

struct Format {
    bool Recorder;
    int Rate, Bits, Channels;
    bool operator==(const Format &) const = default;
};

// What the card saw, for the test to check.
struct CardLog {
    // Every format a device of the card was opened with, in order.
    std::vector<Format> Tried() const
    {
        std::lock_guard g(Lock);
        return TriedFormats;
    }
    mutable std::mutex Lock;
    std::vector<Format> TriedFormats;
    std::atomic<int> Made{0}, Alive{0}, Opened{0};
    std::atomic<int> LastRate{0}, LastBits{0}, LastChannels{0}, LastDevNr{-99};
    std::atomic<bool> LastRecorder{false};
};

// Installs the card as the device every audio test makes (for both
// directions and every driver model) for the lifetime of the object.
class ScopedTestCard {
public:
    explicit ScopedTestCard(CardSetup Setup);
    ~ScopedTestCard();
    ScopedTestCard(const ScopedTestCard &) = delete;
    ScopedTestCard &operator=(const ScopedTestCard &) = delete;

    CardLog &Log() { return *m_log; }

private:
    std::shared_ptr<CardLog> m_log;
};

TWavIO *MakeTestCard(const CardSetup &Setup, bool Recorder, std::shared_ptr<CardLog> Log);

} // namespace cardtest
