#pragma once
// The application's idle event. Qt has none, so the event loop's own
// signals stand in: OnIdle runs whenever the loop has handled what was
// pending and is about to wait. Answering Done = false asks for another run
// at once (after whatever arrived meanwhile); Done = true lets the loop wait
// until the next event.

#include <QObject>

#include <functional>

class QTimer;

class TApplicationIdle : public QObject {
    Q_OBJECT
public:
    explicit TApplicationIdle(QObject *Parent = nullptr);

    // Done starts true; the handler sets it false while it has more to do.
    std::function<void(bool &Done)> OnIdle;

    // Process-wide switch: while disabled OnIdle never runs (tests hold the
    // idle work still and run the handler themselves).
    static void SetEnabled(bool Enabled);
    static bool Enabled();

    // Runs OnIdle once as the loop would; returns its Done.
    bool Run();

private:
    QTimer *FAgain; // zero interval: fires on the loop's next pass
    bool FRunning = false;
};
