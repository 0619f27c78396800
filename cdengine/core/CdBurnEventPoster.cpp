/*
 * Each item keeps an event together with its values until it is its turn. Post wraps the item in a
 * queued call on the poster, so Execute runs from the event loop of the poster's thread and not
 * inside the caller.
 */
#include "cdengine/core/CdBurnEventPoster.h"

#include <QMetaObject>

TCDBurnEventPosterItem::~TCDBurnEventPosterItem() = default;

void TCDStatusEventPosterItem::Execute()
{
    if (FEvent)
        FEvent(FText);
}

void TCDProgressEventPosterItem::Execute()
{
    if (FEvent)
        FEvent(FPercent);
}

void TCDBufferStatusEventPosterItem::Execute()
{
    if (FEvent)
        FEvent(FSize, FFree);
}

void TCDBurnResultEventPosterItem::Execute()
{
    if (FEvent)
        FEvent(FError);
}

void TCDCallPosterItem::Execute()
{
    if (FCall)
        FCall();
}

TCDBurnEventPoster::TCDBurnEventPoster(QObject *Owner) : QObject(Owner) {}

void TCDBurnEventPoster::Post(std::unique_ptr<TCDBurnEventPosterItem> Item)
{
    // A lambda holding a unique_ptr could not be copied; with a shared_ptr it can, and the item
    // dies with the last copy.
    std::shared_ptr<TCDBurnEventPosterItem> item(std::move(Item));
    QMetaObject::invokeMethod(
        this,
        [item] {
            try {
                item->Execute();
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}
