/*
 * Lists compression drivers together with their formats and looks up which driver offers a given
 * wave format. Control runs from TCodecDriverList::Enumerate through SetDriver, which loads the
 * driver's details, to the format list's Enumerate, which opens the driver and collects copies of
 * what it reports. That order matters, since the format list asks its parent driver for the
 * details to decide about PCM. Each list deletes its items when cleared or enumerated again, which
 * ends the life of pointers handed out by Items.
 */
#include "wavedata/core/formats/CodecObjects.h"

#include <algorithm>
#include <cstring>

uint32_t CodecFormatEnumFlags(TCodecFormatEnumOptions Options)
{
    // Indexed by option number, so a new option needs its flag at the same position: Options 6 has
    // bits 1 and 2 set and yields HARDWARE | INPUT.
    static constexpr uint32_t Flags[] = {
        COMPRESSION_FORMATENUMF_CONVERT,   COMPRESSION_FORMATENUMF_HARDWARE,       COMPRESSION_FORMATENUMF_INPUT,
        COMPRESSION_FORMATENUMF_OUTPUT,    COMPRESSION_FORMATENUMF_NCHANNELS,      COMPRESSION_FORMATENUMF_NSAMPLESPERSEC,
        COMPRESSION_FORMATENUMF_WBITSPERSAMPLE, COMPRESSION_FORMATENUMF_SUGGEST,   COMPRESSION_FORMATENUMF_WFORMATTAG,
    };
    uint32_t flags = 0;
    for (uint32_t i = 0; i < std::size(Flags); ++i)
        if (Options & (TCodecFormatEnumOptions(1) << i))
            flags |= Flags[i];
    return flags;
}

int CodecFormatStoredLength(const WAVEFORMATEX &Format)
{
    if (Format.wFormatTag == WAVE_FORMAT_PCM)
        return 18;
    // A cbSize of 2 gives 20 bytes; a cbSize beyond the record's room is cut to the record size.
    return std::min(18 + int(Format.cbSize), WAVEFORMAT_RECORD_SIZE);
}

// ---------------------------------------------------------------- format

TCodecFormat::TCodecFormat(QObject *AOwner) : QObject(AOwner)
{
    FDetails.cbStruct = sizeof(COMPRESSIONFORMATDETAILS);
    FDetails.pwfx = &FFormat.Ex;
}

void TCodecFormat::Assign(HCOMPRESSIONDRIVERID DriverId, const COMPRESSIONFORMATDETAILS &Details)
{
    // A local copy is taken first because Details.pwfx may point into FFormat itself.
    TWaveFormatRecord format;
    if (Details.pwfx) {
        // Never more than the enumeration put there.
        const int n = std::min<int>(CodecFormatStoredLength(*Details.pwfx), int(Details.cbwfx));
        // The lower bound matters because a negative int turned into size_t would be an enormous
        // length.
        std::memcpy(format.Bytes, Details.pwfx, size_t(std::max(n, 0)));
    }
    FDriverId = DriverId;
    FDetails = Details;
    FFormat = format;
    // Must follow the copy of Details, which brought along a pointer to memory this object does
    // not own.
    FDetails.pwfx = &FFormat.Ex;
    FDetails.cbwfx = uint32_t(CodecFormatStoredLength(FFormat.Ex));
}

// ---------------------------------------------------------------- format list

TCodecFormatList::TCodecFormatList(QObject *AOwner) : QObject(AOwner) {}

void TCodecFormatList::Clear()
{
    qDeleteAll(FItems);
    FItems.clear();
}

void TCodecFormatList::SetOptions(TCodecFormatEnumOptions Value)
{
    FOptions = Value;
    // An empty list stays empty here, so options can be set before the first Enumerate without
    // opening a driver.
    if (!FItems.isEmpty())
        Enumerate();
}

void TCodecFormatList::Enumerate()
{
    Clear();
    HCOMPRESSIONDRIVER handle = nullptr;
    if (CompressionDriverOpen(&handle, FDriverId, 0) != COMPRESSION_OK)
        return;
    // A PCM format belongs under the PCM converter only.
    bool pcmAllowed = true;
    // A list that stands alone, without a TCodecDriver as parent, keeps PCM formats.
    if (auto *driver = dynamic_cast<TCodecDriver *>(parent()))
        pcmAllowed = driver->Details().wMid == COMPRESSION_MID_PCM_CONVERTER && driver->Details().wPid == COMPRESSION_PID_PCM_CONVERTER;

    TWaveFormatRecord buffer;
    COMPRESSIONFORMATDETAILS details{};
    details.cbStruct = sizeof(COMPRESSIONFORMATDETAILS);
    // All formats arrive through this one stack buffer, so Assign has to copy each of them before
    // the callback returns.
    details.pwfx = &buffer.Ex;
    details.cbwfx = WAVEFORMAT_RECORD_SIZE;
    CompressionFormatEnum(
        handle, &details,
        [&](HCOMPRESSIONDRIVERID Driver, COMPRESSIONFORMATDETAILS *Found, uint32_t) {
            if (Found->pwfx->wFormatTag == WAVE_FORMAT_PCM && !pcmAllowed)
                return true;
            auto *format = new TCodecFormat(this);
            format->Assign(Driver, *Found);
            FItems.append(format);
            return true;
        },
        CodecFormatEnumFlags(FOptions));
    CompressionDriverClose(handle, 0);
}

int TCodecFormatList::IndexOf(const WAVEFORMATEX &Format) const
{
    const int n = Format.cbSize >= WAVEFORMAT_MAX_EXTRA ? WAVEFORMAT_RECORD_SIZE : 18 + Format.cbSize;
    for (int i = 0; i < FItems.size(); ++i)
        if (std::memcmp(FItems[i]->Format().Bytes, &Format, size_t(n)) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------- driver

TCodecDriver::TCodecDriver(QObject *AOwner) : QObject(AOwner), FFormats(new TCodecFormatList(this)) {}

void TCodecDriver::SetDriver(HCOMPRESSIONDRIVERID Id, TCodecFormatEnumOptions Options)
{
    // Clearing before SetOptions keeps that call from enumerating the new driver before its
    // details are known.
    FFormats->Clear();
    FDetails = COMPRESSIONDRIVERDETAILS{};
    FDriverId = Id;
    FFormats->SetDriverId(Id);
    FFormats->SetOptions(Options);
    COMPRESSIONDRIVERDETAILS details{};
    details.cbStruct = sizeof(COMPRESSIONDRIVERDETAILS);
    // On failure FDetails stays zeroed and does not keep the previous driver's values.
    if (CompressionDriverDetails(Id, &details, 0) == COMPRESSION_OK)
        FDetails = details;
}

// ---------------------------------------------------------------- driver list

TCodecDriverList::TCodecDriverList(QObject *AOwner) : QObject(AOwner) {}

void TCodecDriverList::Clear()
{
    qDeleteAll(FItems);
    FItems.clear();
}

void TCodecDriverList::Enumerate()
{
    Clear();
    CompressionDriverEnum(
        [this](HCOMPRESSIONDRIVERID Id, uint32_t) {
            auto *driver = new TCodecDriver(this);
            // The options are taken over at this point; changing them on the driver list later has
            // no effect until the next Enumerate.
            driver->SetDriver(Id, FOptions);
            driver->Formats()->Enumerate();
            FItems.append(driver);
            return true;
        },
        0);
}

int TCodecDriverList::IndexOf(const WAVEFORMATEX &Format) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Formats()->IndexOf(Format) >= 0)
            return i;
    return -1;
}
