#pragma once
// The installed compression drivers and the formats each offers, as the save
// dialog's compression page lists them and the compression option record
// finds a format's driver. Lists own their items.

#include "platform/compression/Compression.h"

#include <QList>
#include <QObject>

#include <cstdint>

// Which formats an enumeration asks for; each maps to one enumeration flag.
enum TCodecFormatEnumOption : uint32_t {
    acmfeConvert,
    acmfeHardware,
    acmfeInput,
    acmfeOutput,
    acmfeChannels,
    acmfeSamplesPerSec,
    acmfeBits,
    acmfeSuggest,
    acmfeTag,
};
// A set of TCodecFormatEnumOption: bit n stands for option n.
using TCodecFormatEnumOptions = uint32_t;

constexpr TCodecFormatEnumOptions CodecFormatEnumOption(TCodecFormatEnumOption Option)
{
    return TCodecFormatEnumOptions(1) << Option;
}

// The enumeration flags of a set of options.
uint32_t CodecFormatEnumFlags(TCodecFormatEnumOptions Options);

// The bytes a format record is stored and compared with: 18 for PCM, else
// 18 + cbSize, at most the record's size.
int CodecFormatStoredLength(const WAVEFORMATEX &Format);

class TCodecFormat : public QObject {
public:
    explicit TCodecFormat(QObject *AOwner = nullptr);

    HCOMPRESSIONDRIVERID DriverId() const { return FDriverId; }
    // pwfx points at Format, cbwfx is the stored length.
    const COMPRESSIONFORMATDETAILS &Details() const { return FDetails; }
    const TWaveFormatRecord &Format() const { return FFormat; }
    // Copies the details and the format they point at.
    void Assign(HCOMPRESSIONDRIVERID DriverId, const COMPRESSIONFORMATDETAILS &Details);

private:
    HCOMPRESSIONDRIVERID FDriverId = nullptr;
    COMPRESSIONFORMATDETAILS FDetails{};
    TWaveFormatRecord FFormat;
};

class TCodecDriver;

class TCodecFormatList : public QObject {
public:
    explicit TCodecFormatList(QObject *AOwner = nullptr);

    HCOMPRESSIONDRIVERID DriverId() const { return FDriverId; }
    void SetDriverId(HCOMPRESSIONDRIVERID Value) { FDriverId = Value; }
    TCodecFormatEnumOptions Options() const { return FOptions; }
    // Stores the options and enumerates again when the list holds formats.
    void SetOptions(TCodecFormatEnumOptions Value);

    // Replaces the items by the formats the driver offers for the options;
    // a driver that cannot be opened leaves the list empty. A list owned by
    // a driver keeps PCM formats only when that driver is the PCM converter,
    // so that plain PCM is listed once.
    void Enumerate();
    void Clear();

    int Count() const { return int(FItems.size()); }
    TCodecFormat *Items(int Index) const { return FItems.value(Index); }
    // The first item whose stored format equals Format over 18 + cbSize bytes
    // (the whole record when cbSize is 512 or more); -1 when none does.
    int IndexOf(const WAVEFORMATEX &Format) const;

private:
    QList<TCodecFormat *> FItems;
    TCodecFormatEnumOptions FOptions = 0;
    HCOMPRESSIONDRIVERID FDriverId = nullptr;
};

class TCodecDriver : public QObject {
public:
    explicit TCodecDriver(QObject *AOwner = nullptr);

    HCOMPRESSIONDRIVERID DriverId() const { return FDriverId; }
    // Zero when the driver could not describe itself.
    const COMPRESSIONDRIVERDETAILS &Details() const { return FDetails; }
    TCodecFormatList *Formats() const { return FFormats; }
    // Clears, takes the driver and the options for its format list, and
    // reads the driver's details; the formats are enumerated by the caller.
    void SetDriver(HCOMPRESSIONDRIVERID Id, TCodecFormatEnumOptions Options);

private:
    HCOMPRESSIONDRIVERID FDriverId = nullptr;
    COMPRESSIONDRIVERDETAILS FDetails{};
    TCodecFormatList *FFormats;
};

class TCodecDriverList : public QObject {
public:
    explicit TCodecDriverList(QObject *AOwner = nullptr);

    TCodecFormatEnumOptions Options() const { return FOptions; }
    void SetOptions(TCodecFormatEnumOptions Value) { FOptions = Value; }

    // Replaces the items by every installed driver with its formats.
    void Enumerate();
    void Clear();

    int Count() const { return int(FItems.size()); }
    TCodecDriver *Items(int Index) const { return FItems.value(Index); }
    // The first driver whose list holds Format; -1 when none does.
    int IndexOf(const WAVEFORMATEX &Format) const;

private:
    QList<TCodecDriver *> FItems;
    TCodecFormatEnumOptions FOptions = 0;
};
