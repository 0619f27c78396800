#pragma once
/* The exports of a codec plug-in, for those who write one. A plug-in is one
 * or two shared objects named by a ".plu" descriptor below the program's
 * "plugins/codecs/" folder: a decoder that reads files of its type and an
 * encoder that writes them. Both export C functions under the names below;
 * the program finds them by name, so a plug-in needs no library of ours.
 *
 * A handle is what kpluginOpen returned; only a value above 0 is valid.
 * Samples are interleaved; texts are UTF-8 and zero-terminated; byte counts
 * are whole samples.
 *
 * Decoder (needed: Open, Close, FileSize, NumSamples, Frequency, Channels and
 * one of the three reads; a plug-in with ReadFloat is always read as float,
 * else with Read32, else with Read):
 *   int32_t kpluginOpen(const char *FileName)
 *   void    kpluginClose(int32_t Handle)
 *   int32_t kpluginFileSize(int32_t Handle)      bytes of the file
 *   int32_t kpluginNumSamples(int32_t Handle)    sample frames
 *   int32_t kpluginFrequency(int32_t Handle)     Hz
 *   int32_t kpluginChannels(int32_t Handle)      2 or more: stereo
 *   int32_t kpluginRead(int32_t Handle, void *Buffer, int32_t Size)       signed 16-bit
 *   int32_t kpluginRead32(int32_t Handle, void *Buffer, int32_t Size)     signed 32-bit
 *   int32_t kpluginReadFloat(int32_t Handle, void *Buffer, int32_t Size)  float, full scale 1.0
 *           each fills at most Size bytes from the current frame on and
 *           returns the bytes filled; 0 or less: nothing more
 *   void    kpluginSeek(int32_t Handle, int32_t Frame)                    optional
 *   int32_t kpluginBitrate / kpluginBitrateMin / kpluginBitrateMax(int32_t Handle)   kbit/s, optional
 *   int32_t kpluginBits(int32_t Handle)                                   optional (16)
 *   int32_t kpluginTag(int32_t Handle, const char *Name, char *Buffer, int32_t Size)
 *           optional; 0 when the file has the tag, whose text is then in Buffer
 *
 * Encoder (needed: Open, Close, Start, Frequency, Channels and one of the
 * three writes, chosen in the same order):
 *   int32_t kpluginOpen(const char *FileName)    the output file
 *   void    kpluginClose(int32_t Handle)         finishes the file
 *   int32_t kpluginStart(int32_t Handle)         0 when encoding can begin
 *   void    kpluginFrequency(int32_t Handle, int32_t Hz)
 *   void    kpluginChannels(int32_t Handle, int32_t Channels)   1 or 2
 *   int32_t kpluginWrite / kpluginWrite32 / kpluginWriteFloat(int32_t Handle, const void *Buffer, int32_t Bytes)
 *           0 or more on success
 *   int32_t kpluginFileSize(int32_t Handle)      bytes written so far, optional
 *   int32_t kpluginNumSamples(int32_t Handle)    frames encoded so far, optional
 *   void    kpluginBitrate / kpluginBitrateMin / kpluginBitrateMax(int32_t Handle, int32_t Kbps)   optional
 *   void    kpluginVBRQuality(int32_t Handle, int32_t Quality)   0: constant bit rate; optional
 *   int32_t kpluginBits(int32_t Handle, int32_t Bits)            0 when accepted; optional
 *   void    kpluginBitsEnum(void)                                present: the encoder takes bit depths
 *   void    kpluginTag(int32_t Handle, const char *Name, const char *Text)   optional
 *
 * Tag names: "TITLE", "ARTIST", "ALBUM", "GENRE", "COMMENT", "TRACKNUMBER",
 * "DATE", "ENCODER", and for encoders also "COMPOSER", "ORIGNALARTIST",
 * "COPYRIGHT", "URL".
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*TKpluginOpen)(const char *FileName);
typedef void (*TKpluginClose)(int32_t Handle);
typedef int32_t (*TKpluginQuery)(int32_t Handle);
typedef int32_t (*TKpluginRead)(int32_t Handle, void *Buffer, int32_t Size);
typedef void (*TKpluginSeek)(int32_t Handle, int32_t Frame);
typedef int32_t (*TKpluginGetTag)(int32_t Handle, const char *Name, char *Buffer, int32_t Size);

typedef void (*TKpluginSet)(int32_t Handle, int32_t Value);
typedef int32_t (*TKpluginTrySet)(int32_t Handle, int32_t Value);
typedef int32_t (*TKpluginWrite)(int32_t Handle, const void *Buffer, int32_t Bytes);
typedef void (*TKpluginSetTag)(int32_t Handle, const char *Name, const char *Text);

#ifdef __cplusplus
}
#endif
