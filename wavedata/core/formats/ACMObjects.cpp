/*
 * Builds a tree of compression drivers with the formats each one offers, and finds a given wave
 * format in it again. TACMDriverList::Enumerate makes one TACMDriver per reported driver, whose
 * TACMFormatList then copies each accepted format into a TACMFormat. A driver needs its details
 * before its formats are enumerated, because the PCM filter reads them through the list's parent.
 * Enumerating again deletes the old objects, so pointers obtained from Items do not outlive it.
 */
#include "wavedata/core/formats/ACMObjects.h"

#include <algorithm>
#include <cstring>

uint32_t ACMFormatEnumFlags(TACMFormatEnumOptions Options)
{
    // The order must follow TACMFormatEnumOption, since the option's bit number is the index here:
    // Options 5 has bits 0 and 2 set and gives CONVERT | INPUT.
    static constexpr uint32_t Flags[] = {
        ACM_FORMATENUMF_CONVERT,   ACM_FORMATENUMF_HARDWARE,       ACM_FORMATENUMF_INPUT,
        ACM_FORMATENUMF_OUTPUT,    ACM_FORMATENUMF_NCHANNELS,      ACM_FORMATENUMF_NSAMPLESPERSEC,
        ACM_FORMATENUMF_WBITSPERSAMPLE, ACM_FORMATENUMF_SUGGEST,   ACM_FORMATENUMF_WFORMATTAG,
    };
    uint32_t flags = 0;
    for (uint32_t i = 0; i < std::size(Flags); ++i)
        if (Options & (TACMFormatEnumOptions(1) << i))
            flags |= Flags[i];
    return flags;
}

int ACMFormatStoredLength(const WAVEFORMATEX &Format)
{
    // cbSize is ignored for PCM; with another tag, a cbSize of 32 gives 50.
    if (Format.wFormatTag == WAVE_FORMAT_PCM)
        return 18;
    return std::min(18 + int(Format.cbSize), WAVEFORMAT_RECORD_SIZE);
}

// ---------------------------------------------------------------- format

TACMFormat::TACMFormat(QObject *AOwner) : QObject(AOwner)
{
    FDetails.cbStruct = sizeof(ACMFORMATDETAILS);
    FDetails.pwfx = &FFormat.Ex;
}

void TACMFormat::Assign(HACMDRIVERID DriverId, const ACMFORMATDETAILS &Details)
{
    // Filled before any member changes, so Details may even be this object's own.
    TWaveFormatRecord format;
    if (Details.pwfx) {
        // Never more than the enumeration put there.
        const int n = std::min<int>(ACMFormatStoredLength(*Details.pwfx), int(Details.cbwfx));
        // A cbwfx too large for int turns negative above; the floor of 0 keeps it from becoming a
        // huge size_t.
        std::memcpy(format.Bytes, Details.pwfx, size_t(std::max(n, 0)));
    }
    FDriverId = DriverId;
    FDetails = Details;
    FFormat = format;
    // The copied pointer still names the caller's buffer, which in Enumerate is a local, so it is
    // turned to the record held here.
    FDetails.pwfx = &FFormat.Ex;
    FDetails.cbwfx = uint32_t(ACMFormatStoredLength(FFormat.Ex));
}

// ---------------------------------------------------------------- format list

TACMFormatList::TACMFormatList(QObject *AOwner) : QObject(AOwner) {}

void TACMFormatList::Clear()
{
    qDeleteAll(FItems);
    FItems.clear();
}

void TACMFormatList::SetOptions(TACMFormatEnumOptions Value)
{
    FOptions = Value;
    if (!FItems.isEmpty())
        Enumerate();
}

void TACMFormatList::Enumerate()
{
    Clear();
    HACMDRIVER handle = nullptr;
    if (acmDriverOpen(&handle, FDriverId, 0) != MMSYSERR_NOERROR)
        return;
    // A PCM format belongs under the PCM converter only.
    bool pcmAllowed = true;
    // With no TACMDriver as parent the cast gives null and PCM formats stay in.
    if (auto *driver = dynamic_cast<TACMDriver *>(parent()))
        pcmAllowed = driver->Details().wMid == ACM_MID_PCM_CONVERTER && driver->Details().wPid == ACM_PID_PCM_CONVERTER;

    TWaveFormatRecord buffer;
    ACMFORMATDETAILS details{};
    details.cbStruct = sizeof(ACMFORMATDETAILS);
    details.pwfx = &buffer.Ex;
    details.cbwfx = WAVEFORMAT_RECORD_SIZE;
    acmFormatEnum(
        handle, &details,
        [&](HACMDRIVERID Driver, ACMFORMATDETAILS *Found, uint32_t) {
            // A skipped format also returns true, because false would end the enumeration.
            if (Found->pwfx->wFormatTag == WAVE_FORMAT_PCM && !pcmAllowed)
                return true;
            auto *format = new TACMFormat(this);
            format->Assign(Driver, *Found);
            FItems.append(format);
            return true;
        },
        ACMFormatEnumFlags(FOptions));
    acmDriverClose(handle, 0);
}

int TACMFormatList::IndexOf(const WAVEFORMATEX &Format) const
{
    const int n = Format.cbSize >= WAVEFORMAT_MAX_EXTRA ? WAVEFORMAT_RECORD_SIZE : 18 + Format.cbSize;
    for (int i = 0; i < FItems.size(); ++i)
        if (std::memcmp(FItems[i]->Format().Bytes, &Format, size_t(n)) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------- driver

TACMDriver::TACMDriver(QObject *AOwner) : QObject(AOwner), FFormats(new TACMFormatList(this)) {}

void TACMDriver::SetDriver(HACMDRIVERID Id, TACMFormatEnumOptions Options)
{
    // Emptied first, so that SetOptions below finds no items and only stores the value, instead of
    // enumerating while the details are still zero.
    FFormats->Clear();
    FDetails = ACMDRIVERDETAILS{};
    FDriverId = Id;
    FFormats->SetDriverId(Id);
    FFormats->SetOptions(Options);
    ACMDRIVERDETAILS details{};
    details.cbStruct = sizeof(ACMDRIVERDETAILS);
    if (acmDriverDetails(Id, &details, 0) == MMSYSERR_NOERROR)
        FDetails = details;
}

// ---------------------------------------------------------------- driver list

TACMDriverList::TACMDriverList(QObject *AOwner) : QObject(AOwner) {}

void TACMDriverList::Clear()
{
    qDeleteAll(FItems);
    FItems.clear();
}

void TACMDriverList::Enumerate()
{
    Clear();
    acmDriverEnum(
        [this](HACMDRIVERID Id, uint32_t) {
            auto *driver = new TACMDriver(this);
            driver->SetDriver(Id, FOptions);
            driver->Formats()->Enumerate();
            FItems.append(driver);
            return true;
        },
        0);
}

int TACMDriverList::IndexOf(const WAVEFORMATEX &Format) const
{
    // When several drivers offer the format, the one enumerated first wins.
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Formats()->IndexOf(Format) >= 0)
            return i;
    return -1;
}
