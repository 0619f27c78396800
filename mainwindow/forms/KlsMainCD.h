#pragma once
// Audio CD tracks as documents of the main window.

#include <QString>

class QObject;
class TWavLoad;
struct TWav;

// Opens the CD track name into Wav with a new CD reader of volume CDVolume
// as Loader: 0 when opened, else oaCannotRead (Loader nullptr then).
int OpenCDTrack(QObject *Owner, const QString &FileName, TWav &Wav, TWavLoad *&Loader, float CDVolume);
