/*
 * Maps a driver type number to a new playback or capture device. The sound-device library is bound
 * just before a Pulse device is made, and the result of that is ignored here, so creation goes on
 * without it.
 */
#include "devices/core/WavIOFactory.h"

#include "devices/core/WavInpJack.h"
#include "devices/core/WavInpAlsa.h"
#include "devices/core/WavOutJack.h"
#include "devices/core/WavOutAlsa.h"
#include "devices/core/WavInpPulse.h"
#include "devices/core/WavOutPulse.h"
#include "devices/core/SndPortLoader.h"

TWavOut *CreateWavOut(QObject *Owner, int Typ)
{
    switch (Typ) {
    case wavioftDX:
        LoadSndPortLibrary(); // a missing library leaves the device unable to open
        return new TWavOutPulse(Owner);
    case wavioftASIO:
        return new TWavOutJack(Owner);
    default:
        return new TWavOutAlsa(Owner);
    }
}

TWavInp *CreateWavInp(QObject *Owner, int Typ)
{
    switch (Typ) {
    case wavioftDX:
        LoadSndPortLibrary();
        return new TWavInpPulse(Owner);
    case wavioftASIO:
        return new TWavInpJack(Owner);
    default:
        return new TWavInpAlsa(Owner);
    }
}

TWavOut *TWavIOFactory::CreateWavOut(QObject *Owner) const
{
    // The :: is needed: the member of the same name hides the free function.
    return ::CreateWavOut(Owner, m_typ);
}

TWavInp *TWavIOFactory::CreateWavInp(QObject *Owner) const
{
    return ::CreateWavInp(Owner, m_typ);
}
