/*
 * Converts an audio CD between its session text, its description and an open wave store. A saved
 * text is parsed into a source, the disc is opened from that and checked by its length, and the
 * store is then opened over it through a wrapper. In the other direction, the source is recovered
 * from a store by looking through the wrapper at the disc loader, and written as text again.
 */
#include "trackproc/core/KlsTrackProcessorCDSource.h"

#include "trackproc/core/KlsTrackProcessorWavLoadWrapper.h"
#include "wavedata/core/cd/WavLoadScsiCD.h"
#include "wavedata/core/store/WavTmp.h"

#include <QStringList>

#include <cmath>

namespace {

// Matched in any case when read, written in lower case.
const QString Prefix = QStringLiteral("cdrom:");

} // namespace

bool ParseCDAudioSource(const QString &Text, TTrackProcessorCDSource &Source)
{
    if (!Text.startsWith(Prefix, Qt::CaseInsensitive))
        return false;
    const QStringList fields = Text.mid(Prefix.size()).split(QLatin1Char('|'));
    // "cdrom:D|13230000|80|A|B" splits into five fields: drive D, 13,230,000 frames, volume 80 and
    // the title "A|B". An empty title still needs its separator.
    if (fields.size() < 4)
        return false;
    bool framesOk = false, volumeOk = false;
    const qint64 frames = fields[1].trimmed().toLongLong(&framesOk);
    const int volume = fields[2].trimmed().toInt(&volumeOk);
    if (!framesOk || frames < 1 || !volumeOk || volume <= 0)
        return false;
    // Source is written only after all checks have passed, so a refused text leaves it unchanged.
    Source.Drive = fields[0];
    Source.Frames = frames;
    Source.Volume = volume;
    Source.Title = fields.mid(3).join(QLatin1Char('|'));
    return true;
}

QString CDAudioSourceText(const TTrackProcessorCDSource &Source)
{
    // The title goes last because it alone may contain the separator.
    return Prefix + Source.Drive + QLatin1Char('|') + QString::number(Source.Frames) + QLatin1Char('|')
           + QString::number(Source.Volume) + QLatin1Char('|') + Source.Title;
}

bool CDAudioSourceOfStore(const TWavTmp &Store, const QString &Title, TTrackProcessorCDSource &Source)
{
    const auto *wrapper = dynamic_cast<const TTrackProcessorWavLoadWrapper *>(Store.WavLoad());
    // A null or foreign loader yields null at either cast, so a store without a disc ends in
    // false.
    const auto *disc = wrapper ? dynamic_cast<const TWavLoadScsiCD *>(wrapper->Loader()) : nullptr;
    if (!disc || disc->FileName().isEmpty())
        return false;
    Source.Drive = disc->FileName();
    Source.Frames = disc->NumSamples();
    // At least 1 percent, because the parser refuses 0: a volume of 0.004 rounds to 0 and is
    // stored as 1.
    Source.Volume = std::max(1, int(std::lround(disc->Volume() * 100.0f)));
    Source.Title = Title;
    return true;
}

std::unique_ptr<TWavLoadScsiCD> OpenCDAudioDisc(const TTrackProcessorCDSource &Source, bool &WrongDisc)
{
    WrongDisc = false;
    auto disc = std::make_unique<TWavLoadScsiCD>();
    disc->SetVolume(float(Source.Volume) / 100.0f);
    if (!disc->Open(Source.Drive))
        return nullptr;
    // The total length is the only thing compared, so a different disc of exactly the same length
    // is accepted.
    if (disc->NumSamples() != Source.Frames) {
        WrongDisc = true;
        return nullptr;
    }
    return disc;
}

bool OpenStoreOverCDAudio(TWavTmp &Store, std::unique_ptr<TWavLoadScsiCD> Disc)
{
    // The store owns the wrapper, and the wrapper the disc: closing the
    // store frees both. The store opens over a loader of type 85, which it
    // reads as it goes; afterwards the wrapper tells the disc's own type.
    auto *wrapper = new TTrackProcessorWavLoadWrapper(nullptr, Disc.get());
    // Ownership passes from the smart pointer to the wrapper here; keeping both would free the
    // disc twice.
    Disc.release()->setParent(wrapper);
    wrapper->OverrideFormatType(TWavFileFormat::MP3);
    const bool opened = OpenWaveTempBuffer(&Store, wrapper);
    // Has to run before the Close below, which frees the wrapper.
    wrapper->CopyFormat();
    if (!opened) {
        Store.Close();
        // The failed store is opened again without a loader, so the caller keeps a usable empty
        // one.
        Store.Open(QString(), nullptr, true);
    }
    return opened;
}
