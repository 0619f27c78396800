#pragma once
// The text of a key from the texts the main window hands its windows; the
// key itself when a window was given none.

#include "foundation/core/text/TxtRscAbstract.h"

inline QString TextOf(const TTxtRscAbstract *Texts, const char *Key)
{
    const QString key = QString::fromLatin1(Key);
    return Texts ? Texts->GetText(key) : key;
}
