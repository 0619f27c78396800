#pragma once
// One switched-on place of a real-time rack (the effects rack, the plug-in
// rack). It runs the engine its filter's descriptor made from the stored
// settings, with no window. The window is made only when the user opens the
// set-up; from then on it is the live editor, and the chain runs what the
// window edits: its own processor where it carries one, else the engine
// (which the window then edits in place).

#include <QPointer>
#include <QWidget>

#include <memory>

class TRealTimeProcessor;

struct TRackSlot {
    TRackSlot();
    // The window goes first: it may point at the engine.
    ~TRackSlot();
    TRackSlot(const TRackSlot &) = delete;
    TRackSlot &operator=(const TRackSlot &) = delete;

    // A slot that runs Engine; null when there is no engine.
    static std::unique_ptr<TRackSlot> Running(std::unique_ptr<TRealTimeProcessor> Engine);
    // The set-up is open in Window (owned by the slot from now on); the chain
    // runs Through (owned by the slot), else the engine, which the window
    // edits.
    void Host(QWidget *Window, std::unique_ptr<TRealTimeProcessor> Through = nullptr);
    // The same for a window that holds its processor Own itself.
    void Host(QWidget *Window, TRealTimeProcessor &Own);

    // The engine from the stored settings.
    std::unique_ptr<TRealTimeProcessor> Engine;
    // Once the set-up is open: the window and, for a window that does not
    // hold its processor itself, the processor that feeds it.
    QPointer<QWidget> Window;
    std::unique_ptr<TRealTimeProcessor> WindowProcessor;
    // What the chain runs: the window's processor, else Engine.
    TRealTimeProcessor *Processor = nullptr;
};
