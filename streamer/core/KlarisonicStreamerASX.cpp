/*
 * Plays a Windows Media stream by driving a reader library, loaded at run time, through one table
 * of function pointers shared by the process. Open goes to OpenReader at once when Direct,
 * otherwise by way of the playlist reader, whose result comes back in HandleResult. From then on
 * UpdateState, run by the timer and by ReadPCM, turns the library's status into State. A positive
 * FHandle means that the table is bound, so calls through it are made only behind that check.
 */
#include "streamer/core/KlarisonicStreamerASX.h"

#include "streamer/core/AsfStreamReadGetUrl.h"

#include "platform/asfread/AsfStreamReadApi.h"
#include "platform/core/Clock.h"
#include "platform/core/DynLib.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

struct TAsfStreamReadFunctions {
    TAsfStreamReadOpen Open = nullptr;
    TAsfStreamReadClose Close = nullptr;
    TAsfStreamReadStatus Status = nullptr;
    TAsfStreamReadFrequency Frequency = nullptr;
    TAsfStreamReadChannels Channels = nullptr;
    TAsfStreamReadBitrate Bitrate = nullptr;
    TAsfStreamReadTag Tag = nullptr;
    TAsfStreamReadSamples Samples = nullptr;
};

TAsfStreamReadFunctions Asf;
std::mutex AsfLock;

} // namespace

int LoadAsfStreamRead()
{
    std::lock_guard<std::mutex> g(AsfLock);
    // Open doubles as the loaded flag, since the table is filled only as a whole; after a failure
    // it stays null and the next call tries again.
    if (Asf.Open)
        return 0;
    void *library = kls::LoadLibraryByName(QStringLiteral("asfstreamread.dll"));
    if (!library)
        return -6;
    // Bound into a local first: if one symbol is missing the library is freed, and Asf must not
    // keep pointers into it.
    TAsfStreamReadFunctions f;
    const bool all = kls::BindSymbol(library, "asfStreamReadOpen", f.Open) &&
                     kls::BindSymbol(library, "asfStreamReadClose", f.Close) &&
                     kls::BindSymbol(library, "asfStreamReadStatus", f.Status) &&
                     kls::BindSymbol(library, "asfStreamReadFrequency", f.Frequency) &&
                     kls::BindSymbol(library, "asfStreamReadChannels", f.Channels) &&
                     kls::BindSymbol(library, "asfStreamReadBitrate", f.Bitrate) &&
                     kls::BindSymbol(library, "asfStreamReadTag", f.Tag) &&
                     kls::BindSymbol(library, "asfStreamReadSamples", f.Samples);
    if (!all) {
        kls::FreeLibraryHandle(library);
        return -6;
    }
    Asf = f; // the library stays loaded for the rest of the process
    return 0;
}

TKlarisonicStreamerASX::TKlarisonicStreamerASX(QObject *Owner) : TKlarisonicStreamer(Owner)
{
    StreamTypeName = QStringLiteral("ASX");
}

TKlarisonicStreamerASX::~TKlarisonicStreamerASX()
{
    Close();
}

int TKlarisonicStreamerASX::GetChannels()
{
    return FHandle > 0 ? Asf.Channels(FHandle) : 2;
}

int TKlarisonicStreamerASX::GetFrequency()
{
    return FHandle > 0 ? Asf.Frequency(FHandle) : 44100;
}

int TKlarisonicStreamerASX::GetBitrate()
{
    // From bit/s to whole kbit/s: 128000 gives 128.
    return FHandle > 0 ? Asf.Bitrate(FHandle) / 1000 : 0;
}

void TKlarisonicStreamerASX::GetTitle(QString &Text)
{
    // A title taken from the playlist wins; otherwise the library is asked on each call until it
    // yields a non-empty text, which is then kept.
    if (FHandle > 0 && FTitle.isEmpty()) {
        char buffer[256] = {};
        if (Asf.Tag(FHandle, "title", buffer, int32_t(sizeof buffer)) == 0)
            FTitle = QString::fromUtf8(buffer, int(qstrnlen(buffer, sizeof buffer))).simplified();
    }
    Text = FTitle;
}

int TKlarisonicStreamerASX::GetBufferPercent()
{
    switch (State()) {
    case ssStartBuffering: {
        // An estimate from elapsed time, not a real fill level: 2 percent per second, so 10 s
        // shows 20, and from 50 s on it stays at 100.
        const double seconds = std::min(50.0, (kls::clock().now() - FBufferingStart) / 1000.0);
        return int(std::lrint(seconds * 2));
    }
    case ssStopBuffering:
    case ssPlaying:
        return 100;
    default:
        return 0;
    }
}

void TKlarisonicStreamerASX::Open(const QString &URL, bool Direct)
{
    Close();
    LastDataTime = kls::clock().now();
    FTimer = new QTimer(this);
    FTimer->setInterval(50);
    connect(FTimer, &QTimer::timeout, this, [this] { UpdateState(); });
    FTimer->start();
    if (Direct) {
        OpenReader(URL);
        return;
    }
    if (!FASXGetStreamUrl)
        FASXGetStreamUrl = new TASXGetStreamUrl(this);
    FASXGetStreamUrl->Cancel();
    FASXGetStreamUrl->OnResult = [this](TASXGetStreamUrl *) { HandleResult(); };
    FASXGetStreamUrl->Execute(URL);
}

void TKlarisonicStreamerASX::OpenReader(const QString &URL)
{
    StreamURL = URL;
    if (LoadAsfStreamRead() == 0)
        FHandle = Asf.Open(URL.toUtf8().constData());
}

void TKlarisonicStreamerASX::Close()
{
    if (FASXGetStreamUrl)
        FASXGetStreamUrl->Cancel();
    if (FHandle > 0)
        Asf.Close(FHandle);
    FHandle = 0;
    delete FTimer;
    FTimer = nullptr;
    // Comes last, so that a state handler finds the handle and timer already gone.
    SetState(ssOffline);
}

int TKlarisonicStreamerASX::ReadPCM(int16_t *Buffer, int Count)
{
    UpdateState();
    if (FHandle <= 0 || Count <= 0)
        return 0;
    // Count is in samples, the library's in bytes: 1000 samples ask for 2000 bytes. The cap keeps
    // the doubling within 32 bits.
    const int bytes = Asf.Samples(FHandle, Buffer, int32_t(std::min(Count, INT32_MAX / 2) * 2));
    const int samples = bytes / 2;
    if (samples > 0)
        LastDataTime = kls::clock().now();
    return samples;
}

void TKlarisonicStreamerASX::HandleResult()
{
    if (!FASXGetStreamUrl)
        return;
    FTitle.clear();
    const TASXGetStreamUrl &list = *FASXGetStreamUrl;
    if (!list.Title.isEmpty()) {
        if (!list.Title.first().isEmpty())
            FTitle = list.Title.first();
        else if (!list.MainTitle.isEmpty())
            FTitle = list.MainTitle;
    }
    if (!list.URL.isEmpty())
        OpenReader(list.URL.first());
}

void TKlarisonicStreamerASX::UpdateState()
{
    const int status = FHandle > 0 ? Asf.Status(FHandle) : 0;
    // Status 1 to 8 is used unchanged as the state code, -1 becomes ssError, and anything else, as
    // with no handle, ssOffline.
    const uint8_t state = status >= 1 && status <= 8 ? uint8_t(status) : status == -1 ? uint8_t(ssError) : uint8_t(ssOffline);
    // Only entering the buffering state sets the start time, before SetState, so a handler asking
    // for the percentage counts from the new start.
    if (state == ssStartBuffering && state != State())
        FBufferingStart = kls::clock().now();
    SetState(state);
}
