#pragma once
// Callers never name a device class: the factory makes a playback or capture
// device of a driver type ([Audio] DriverMode: 0 multimedia, 1 sound-device
// library, 2 JACK). Creation never fails; opening may.

#include <QObject>

class TWavOut;
class TWavInp;

// What opens on Linux: wavioftMM ALSA, wavioftDX PulseAudio (through libsndport), wavioftASIO JACK.
enum TWavIOFactoryType { wavioftMM = 0, wavioftDX = 1, wavioftASIO = 2 };

TWavOut *CreateWavOut(QObject *Owner, int Typ);
TWavInp *CreateWavInp(QObject *Owner, int Typ);

class TWavIOFactory : public QObject {
public:
    explicit TWavIOFactory(QObject *Owner = nullptr) : QObject(Owner) {}
    TWavIOFactoryType Typ() const { return m_typ; }
    void SetTyp(TWavIOFactoryType Value) { m_typ = Value; }
    TWavOut *CreateWavOut(QObject *Owner) const;
    TWavInp *CreateWavInp(QObject *Owner) const;

private:
    TWavIOFactoryType m_typ = wavioftMM;
};
