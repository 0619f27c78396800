#pragma once
// Waiting for a reply the way a sent message waits on Windows: while one
// socket is awaited, the sockets this thread serves (its windows and their
// connections) are served too, so two programs that send to each other at
// the same moment both get their answers.

#include <QtGlobal>

#include <chrono>
#include <functional>

namespace kls {

using IpcDeadline = std::chrono::steady_clock::time_point;

// Registers a socket this thread serves; Ready runs when it has something to
// read, from the event loop (the caller's own notifier) or from a wait below.
// Returns the id for IpcUnserve.
quint64 IpcServe(int Fd, std::function<void()> Ready);
void IpcUnserve(quint64 Id);
// A paused socket is left alone by waits (while its own request is handled).
void IpcPauseServing(quint64 Id, bool Paused);

// Waits until Fd is ready for Events (poll flags; hang-up and errors count as
// ready) or Deadline passes, serving this thread's sockets meanwhile. True
// when Fd is ready.
bool IpcWaitServing(int Fd, short Events, IpcDeadline Deadline);

} // namespace kls
