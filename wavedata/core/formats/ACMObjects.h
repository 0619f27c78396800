#pragma once
// The installed compression drivers and the formats each offers, as the save
// dialog's compression page lists them and the compression option record
// finds a format's driver. Lists own their items.

#include "platform/acm/Acm.h"

#include <QList>
#include <QObject>

#include <cstdint>

// Which formats an enumeration asks for; each maps to one enumeration flag.
enum TACMFormatEnumOption : uint32_t {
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
// A set of TACMFormatEnumOption: bit n stands for option n.
using TACMFormatEnumOptions = uint32_t;

constexpr TACMFormatEnumOptions ACMFormatEnumOption(TACMFormatEnumOption Option)
{
    return TACMFormatEnumOptions(1) << Option;
}

// The enumeration flags of a set of options.
uint32_t ACMFormatEnumFlags(TACMFormatEnumOptions Options);

// The bytes a format record is stored and compared with: 18 for PCM, else
// 18 + cbSize, at most the record's size.
int ACMFormatStoredLength(const WAVEFORMATEX &Format);

class TACMFormat : public QObject {
public:
    explicit TACMFormat(QObject *AOwner = nullptr);

    HACMDRIVERID DriverId() const { return FDriverId; }
    // pwfx points at Format, cbwfx is the stored length.
    const ACMFORMATDETAILS &Details() const { return FDetails; }
    const TWaveFormatRecord &Format() const { return FFormat; }
    // Copies the details and the format they point at.
    void Assign(HACMDRIVERID DriverId, const ACMFORMATDETAILS &Details);

private:
    HACMDRIVERID FDriverId = nullptr;
    ACMFORMATDETAILS FDetails{};
    TWaveFormatRecord FFormat;
};

class TACMDriver;

class TACMFormatList : public QObject {
public:
    explicit TACMFormatList(QObject *AOwner = nullptr);

    HACMDRIVERID DriverId() const { return FDriverId; }
    void SetDriverId(HACMDRIVERID Value) { FDriverId = Value; }
    TACMFormatEnumOptions Options() const { return FOptions; }
    // Stores the options and enumerates again when the list holds formats.
    void SetOptions(TACMFormatEnumOptions Value);

    // Replaces the items by the formats the driver offers for the options;
    // a driver that cannot be opened leaves the list empty. A list owned by
    // a driver keeps PCM formats only when that driver is the PCM converter,
    // so that plain PCM is listed once.
    void Enumerate();
    void Clear();

    int Count() const { return int(FItems.size()); }
    TACMFormat *Items(int Index) const { return FItems.value(Index); }
    // The first item whose stored format equals Format over 18 + cbSize bytes
    // (the whole record when cbSize is 512 or more); -1 when none does.
    int IndexOf(const WAVEFORMATEX &Format) const;

private:
    QList<TACMFormat *> FItems;
    TACMFormatEnumOptions FOptions = 0;
    HACMDRIVERID FDriverId = nullptr;
};

class TACMDriver : public QObject {
public:
    explicit TACMDriver(QObject *AOwner = nullptr);

    HACMDRIVERID DriverId() const { return FDriverId; }
    // Zero when the driver could not describe itself.
    const ACMDRIVERDETAILS &Details() const { return FDetails; }
    TACMFormatList *Formats() const { return FFormats; }
    // Clears, takes the driver and the options for its format list, and
    // reads the driver's details; the formats are enumerated by the caller.
    void SetDriver(HACMDRIVERID Id, TACMFormatEnumOptions Options);

private:
    HACMDRIVERID FDriverId = nullptr;
    ACMDRIVERDETAILS FDetails{};
    TACMFormatList *FFormats;
};

class TACMDriverList : public QObject {
public:
    explicit TACMDriverList(QObject *AOwner = nullptr);

    TACMFormatEnumOptions Options() const { return FOptions; }
    void SetOptions(TACMFormatEnumOptions Value) { FOptions = Value; }

    // Replaces the items by every installed driver with its formats.
    void Enumerate();
    void Clear();

    int Count() const { return int(FItems.size()); }
    TACMDriver *Items(int Index) const { return FItems.value(Index); }
    // The first driver whose list holds Format; -1 when none does.
    int IndexOf(const WAVEFORMATEX &Format) const;

private:
    QList<TACMDriver *> FItems;
    TACMFormatEnumOptions FOptions = 0;
};
