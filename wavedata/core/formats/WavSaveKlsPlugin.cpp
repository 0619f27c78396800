/*
 * Feeds audio to an encoder that lives in a plug-in and makes the file itself. SetInfoFile binds
 * the library and stores its exports as function pointers, which Open then uses to create the
 * file, pass format and tags and start encoding. WriteSample gathers interleaved floats in
 * FBuffer, and Flush hands them over in the first sample form the plug-in offers. A positive
 * FHandle marks an open file, and the setters, writes and Close all test it.
 */
#include "wavedata/core/formats/WavSaveKlsPlugin.h"

#include "wavedata/core/formats/Mp3Id3.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cstring>

TWavSaveKlsPlugin::TWavSaveKlsPlugin(QObject *AOwner)
    : TWavSave(AOwner), FID3v1(new TMP3ID3v1(this)), FID3v2(new TMP3ID3v2(this))
{
}

TWavSaveKlsPlugin::~TWavSaveKlsPlugin()
{
    TWavSaveKlsPlugin::Close();
}

void TWavSaveKlsPlugin::SetInfoFile(const QString &Value)
{
    // An open handle belongs to the library bound until now, so it has to be closed before the
    // function pointers change.
    Close();
    const bool bound = FLibrary.Bind(Value, QStringLiteral("Encoder"),
                       {"kpluginOpen", "kpluginClose", "kpluginStart", "kpluginFrequency", "kpluginChannels"},
                       {"kpluginWrite", "kpluginWrite32", "kpluginWriteFloat"});
    FErrorText = FLibrary.ErrorText();
    if (!bound)
        return;
    FClose = FLibrary.Export<TKpluginClose>("kpluginClose");
    FStart = FLibrary.Export<TKpluginQuery>("kpluginStart");
    FFrequencyTo = FLibrary.Export<TKpluginSet>("kpluginFrequency");
    FChannelsTo = FLibrary.Export<TKpluginSet>("kpluginChannels");
    FWrite = FLibrary.Export<TKpluginWrite>("kpluginWrite");
    FWrite32 = FLibrary.Export<TKpluginWrite>("kpluginWrite32");
    FWriteFloat = FLibrary.Export<TKpluginWrite>("kpluginWriteFloat");
    // The exports from here on are in neither list given to Bind, so a pointer may be null and is
    // tested before it is called.
    FFileSizeOf = FLibrary.Export<TKpluginQuery>("kpluginFileSize");
    FNumSamplesOf = FLibrary.Export<TKpluginQuery>("kpluginNumSamples");
    FBitrateTo = FLibrary.Export<TKpluginSet>("kpluginBitrate");
    FBitrateMinTo = FLibrary.Export<TKpluginSet>("kpluginBitrateMin");
    FBitrateMaxTo = FLibrary.Export<TKpluginSet>("kpluginBitrateMax");
    FVBRQualityTo = FLibrary.Export<TKpluginSet>("kpluginVBRQuality");
    FBitsTo = FLibrary.Export<TKpluginTrySet>("kpluginBits");
    FBitsEnum = FLibrary.Export<void *>("kpluginBitsEnum") != nullptr;
    FTag = FLibrary.Export<TKpluginSetTag>("kpluginTag");
}

void TWavSaveKlsPlugin::SetFrequency(int32_t Value)
{
    if (FHandle <= 0)
        TWavSave::SetFrequency(Value);
}

// WriteSample and Flush derive the interleaving of FBuffer from FStereo, so a change in mid-file
// would mix up the channels.
void TWavSaveKlsPlugin::SetStereo(bool Value)
{
    if (FHandle <= 0)
        TWavSave::SetStereo(Value);
}

void TWavSaveKlsPlugin::SetBitsPerSample(int32_t Value)
{
    if (FHandle <= 0)
        TWavSave::SetBitsPerSample(Value);
}

bool TWavSaveKlsPlugin::Open(const QString &FileName)
{
    Close();
    FNumSamples = 0;
    FLastError = TWavError::None;
    FHandle = FLibrary.OpenHandle(FileName, QStringLiteral("The codec plug-in cannot create %1."), FErrorText);
    // A failed open is stored as 0, whatever value came back. Loaded() then tells a file that
    // could not be made from a library that is not there.
    if (FHandle <= 0) {
        FHandle = 0;
        FLastError = FLibrary.Loaded() ? TWavError::FileCreate : TWavError::Unsupported;
        return false;
    }
    // Format, bit rates, depth and tags go in between opening the handle and FStart.
    FFrequencyTo(FHandle, FFrequency);
    FChannelsTo(FHandle, FStereo ? 2 : 1);
    if (FBitrateTo)
        FBitrateTo(FHandle, FBitRate);
    if (FBitrateMinTo)
        FBitrateMinTo(FHandle, FBitRateMin);
    if (FBitrateMaxTo)
        FBitrateMaxTo(FHandle, FBitRateMax);
    // A quality of 0 is what the plug-in gets when VBR is off.
    if (FVBRQualityTo)
        FVBRQualityTo(FHandle, FVBR ? FVBRQuality : 0);
    if (FBitsTo) {
        // Narrower depths until the encoder takes one.
        int bits = FBitsPerSample;
        // Any answer but 0 is a refusal. A request for 32 bits tries 32, 24, 16 and 8; one for 20
        // tries 20, 16 and 8. The loop ends at 8 or below even when that is refused too, and the
        // depth reached replaces the one asked for.
        while (FBitsTo(FHandle, bits) != 0) {
            if (bits > 24)
                bits = 24;
            else if (bits > 16)
                bits = 16;
            else if (bits > 8)
                bits = 8;
            else
                break;
        }
        FBitsPerSample = bits;
    }
    PassTags();
    if (FStart(FHandle) != 0) {
        FLastError = TWavError::FileCreate;
        FErrorText = QStringLiteral("The codec plug-in cannot start encoding %1.").arg(FileName);
        Close();
        return false;
    }
    FOutputFile = FileName;
    FFileName = FileName;
    // WriteSample stores without a bounds check, so FCount has to be below BufferValues whenever
    // it is entered.
    FBuffer.assign(BufferValues, 0.0f);
    FCount = 0;
    return true;
}

void TWavSaveKlsPlugin::PassTags()
{
    if (!FTag)
        return;
    // Empty texts are not passed. The UTF-8 bytes are a temporary, so the pointer is good for the
    // duration of the call.
    auto pass = [&](const char *Name, const QString &Text) {
        if (!Text.isEmpty())
            FTag(FHandle, Name, Text.toUtf8().constData());
    };
    const bool v1 = FID3v1->Enabled();
    const bool v2 = FID3v2->Enabled();
    // The ID3v2 field where it has one, else the ID3v1 field.
    auto either = [&](const QString &Old, const QString &New) { return v2 && !New.isEmpty() ? New : v1 ? Old : QString(); };
    // With both tags enabled and an empty ID3v2 title, the ID3v1 title is passed; with ID3v1
    // disabled as well the result is empty and pass drops it.
    pass("TITLE", either(FID3v1->Title(), FID3v2->Title()));
    pass("ARTIST", either(FID3v1->Artist(), FID3v2->Artist()));
    pass("ALBUM", either(FID3v1->Album(), FID3v2->Album()));
    pass("GENRE", either(TMP3ID3Genre::GetGenreName(FID3v1->Genre()), FID3v2->Genre()));
    pass("DATE", either(FID3v1->Year(), FID3v2->Year()));
    pass("COMMENT", either(FID3v1->Comment(), FID3v2->Comment()));
    // Track 0 stands for no track and becomes an empty text, not "0".
    pass("TRACKNUMBER",
         either(FID3v1->Track() ? QString::number(FID3v1->Track()) : QString(), FID3v2->Track()));
    if (v2) {
        pass("COMPOSER", FID3v2->Composer());
        pass("ORIGNALARTIST", FID3v2->OriginalArtist());
        pass("COPYRIGHT", FID3v2->Copyright());
        pass("URL", FID3v2->URL());
    }
    const QString encoder = FEncoderTag.trimmed();
    pass("ENCODER", encoder.isEmpty() ? FID3v2->EncodedBy() : encoder);
}

bool TWavSaveKlsPlugin::WriteSample(const TStereoFrame &Frame)
{
    if (FHandle <= 0)
        return false;
    // BufferValues is even, so stereo pairs end exactly at the buffer's end: left at 4094, right
    // at 4095, then the flush.
    FBuffer[FCount++] = Frame.Left;
    if (FStereo) {
        if (FCount >= BufferValues && !Flush())
            return false;
        FBuffer[FCount++] = Frame.Right;
    }
    return FCount < BufferValues || Flush();
}

bool TWavSaveKlsPlugin::WriteSamples(const TStereoFrame *Frames, int Count)
{
    // An empty run answers false and leaves the buffer and FLastError alone.
    if (Count <= 0)
        return false;
    for (int i = 0; i < Count; ++i) {
        if (!WriteSample(Frames[i]))
            return false;
    }
    return true;
}

bool TWavSaveKlsPlugin::Flush()
{
    if (FCount == 0)
        return true;
    bool ok = false;
    const int count = FCount;
    // Emptied before the write, so samples of a failed write are dropped and not sent twice.
    FCount = 0;
    if (FHandle > 0) {
        if (FWriteFloat) {
            // Lengths are in bytes: a full buffer is 16,384 bytes as floats or 32-bit integers and
            // 8,192 as 16-bit integers.
            ok = FWriteFloat(FHandle, FBuffer.data(), count * 4) >= 0;
        } else if (FWrite32) {
            FConverted.resize(size_t(count) * 4);
            for (int i = 0; i < count; ++i) {
                const int32_t v = FloatToInt(FBuffer[i]);
                std::memcpy(FConverted.data() + size_t(i) * 4, &v, 4);
            }
            ok = FWrite32(FHandle, FConverted.data(), count * 4) >= 0;
        } else {
            FConverted.resize(size_t(count) * 2);
            for (int i = 0; i < count; ++i) {
                const int16_t v = FloatToSmallInt(FBuffer[i]);
                std::memcpy(FConverted.data() + size_t(i) * 2, &v, 2);
            }
            ok = FWrite(FHandle, FConverted.data(), count * 2) >= 0;
        }
        // An encoder that does not count is counted here.
        if (FNumSamplesOf)
            FNumSamples = std::max<int32_t>(0, FNumSamplesOf(FHandle));
        else if (ok)
            FNumSamples += count / (FStereo ? 2 : 1);
    }
    if (!ok)
        FLastError = TWavError::Write;
    return ok;
}

void TWavSaveKlsPlugin::Close()
{
    if (FHandle > 0) {
        // Must come before FClose, as the samples still waiting need the open handle.
        Flush();
        if (FClose)
            FClose(FHandle);
        FHandle = 0;
    }
    FCount = 0;
    FNumSamples = 0;
    FOutputFile.clear();
    TWavSave::Close();
}

int64_t TWavSaveKlsPlugin::GetFileSize()
{
    // The plug-in owns the file, so it is asked for the size; the answer is 0 when the file is
    // closed or the export is missing, and a negative size becomes 0.
    return FFileSizeOf && FHandle > 0 ? std::max<int32_t>(0, FFileSizeOf(FHandle)) : 0;
}
