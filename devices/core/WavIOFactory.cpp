#include "devices/core/WavIOFactory.h"

#include "devices/core/WavInpASIO.h"
#include "devices/core/WavInpMM.h"
#include "devices/core/WavOutASIO.h"
#include "devices/core/WavOutMM.h"
#include "devices/core/WavinpDX.h"
#include "devices/core/WavoutDX.h"
#include "devices/core/sndportdll.h"

TWavOut *CreateWavOut(QObject *Owner, int Typ)
{
    switch (Typ) {
    case wavioftDX:
        LoadSndPortDll(); // a missing library leaves the device unable to open
        return new TWavOutDX(Owner);
    case wavioftASIO:
        return new TWavOutASIO(Owner);
    default:
        return new TWavOutMM(Owner);
    }
}

TWavInp *CreateWavInp(QObject *Owner, int Typ)
{
    switch (Typ) {
    case wavioftDX:
        LoadSndPortDll();
        return new TWavInpDX(Owner);
    case wavioftASIO:
        return new TWavInpASIO(Owner);
    default:
        return new TWavInpMM(Owner);
    }
}

TWavOut *TWavIOFactory::CreateWavOut(QObject *Owner) const
{
    return ::CreateWavOut(Owner, m_typ);
}

TWavInp *TWavIOFactory::CreateWavInp(QObject *Owner) const
{
    return ::CreateWavInp(Owner, m_typ);
}
