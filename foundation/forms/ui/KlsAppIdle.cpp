#include "foundation/forms/ui/KlsAppIdle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

std::atomic<bool> idleEnabled{true};

} // namespace

TApplicationIdle::TApplicationIdle(QObject *Parent)
    : QObject(Parent)
    , FAgain(new QTimer(this))
{
    FAgain->setInterval(0);
    connect(FAgain, &QTimer::timeout, this, [this] { Run(); });
    // The loop is about to wait: everything pending has been handled.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!FAgain->isActive())
                Run();
        });
}

void TApplicationIdle::SetEnabled(bool Enabled)
{
    idleEnabled = Enabled;
}

bool TApplicationIdle::Enabled()
{
    return idleEnabled;
}

bool TApplicationIdle::Run()
{
    bool done = true;
    // A window the handler opens runs its own loop: no idle work inside.
    if (idleEnabled && OnIdle && !FRunning) {
        FRunning = true;
        OnIdle(done);
        FRunning = false;
    }
    // More to do: come back on the loop's next pass instead of waiting.
    if (done)
        FAgain->stop();
    else if (!FAgain->isActive())
        FAgain->start();
    return done;
}
