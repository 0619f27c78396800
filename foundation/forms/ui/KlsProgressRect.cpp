/*
 * A single static pointer, null at start, backs both functions; the old value returned lets a
 * caller restore it later.
 */
#include "foundation/forms/ui/KlsProgressRect.h"

static TProgressRectProvider *g_provider = nullptr;

TProgressRectProvider::~TProgressRectProvider() = default;

TProgressRectProvider *ProgressRectProvider()
{
    return g_provider;
}

TProgressRectProvider *SetProgressRectProvider(TProgressRectProvider *Provider)
{
    TProgressRectProvider *old = g_provider;
    g_provider = Provider;
    return old;
}
