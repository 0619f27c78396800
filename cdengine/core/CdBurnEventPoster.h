#pragma once
// Hands the reports of a burn or erase thread to the main thread. Each item
// posted runs there, in the order posted, and is freed after; an exception
// of its event is swallowed. Items still queued when the poster is freed
// are dropped, so no report reaches an object that is gone.

#include "cdengine/core/SCSITypes.h"

#include <QObject>

#include <functional>
#include <memory>

using TCDStatusEvent = std::function<void(const QString &CurrentStatus)>;
using TCDProgressEvent = std::function<void(int Percent)>;
using TCDBufferStatusEvent = std::function<void(int BufferSize, int FreeSize)>;
using TCDBurnResultEvent = std::function<void(TScsiError Error)>;

class TCDBurnEventPosterItem {
public:
    virtual ~TCDBurnEventPosterItem();
    // Calls the bound event with the values, when one is bound.
    virtual void Execute() = 0;
};

class TCDStatusEventPosterItem : public TCDBurnEventPosterItem {
public:
    TCDStatusEventPosterItem(TCDStatusEvent Event, QString Text) : FEvent(std::move(Event)), FText(std::move(Text)) {}
    void Execute() override;

private:
    TCDStatusEvent FEvent;
    QString FText;
};

class TCDProgressEventPosterItem : public TCDBurnEventPosterItem {
public:
    TCDProgressEventPosterItem(TCDProgressEvent Event, int Percent) : FEvent(std::move(Event)), FPercent(Percent) {}
    void Execute() override;

private:
    TCDProgressEvent FEvent;
    int FPercent;
};

class TCDBufferStatusEventPosterItem : public TCDBurnEventPosterItem {
public:
    TCDBufferStatusEventPosterItem(TCDBufferStatusEvent Event, int Size, int Free)
        : FEvent(std::move(Event)), FSize(Size), FFree(Free)
    {
    }
    void Execute() override;

private:
    TCDBufferStatusEvent FEvent;
    int FSize, FFree;
};

class TCDBurnResultEventPosterItem : public TCDBurnEventPosterItem {
public:
    TCDBurnResultEventPosterItem(TCDBurnResultEvent Event, TScsiError Error) : FEvent(std::move(Event)), FError(Error) {}
    void Execute() override;

private:
    TCDBurnResultEvent FEvent;
    TScsiError FError;
};

// A plain call on the main thread (an exception report, say).
class TCDCallPosterItem : public TCDBurnEventPosterItem {
public:
    explicit TCDCallPosterItem(std::function<void()> Call) : FCall(std::move(Call)) {}
    void Execute() override;

private:
    std::function<void()> FCall;
};

class TCDBurnEventPoster : public QObject {
public:
    // Belongs to the thread that creates it, which must run an event loop.
    explicit TCDBurnEventPoster(QObject *Owner = nullptr);
    // From any thread.
    void Post(std::unique_ptr<TCDBurnEventPosterItem> Item);
};
