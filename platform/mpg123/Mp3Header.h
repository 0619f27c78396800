#pragma once
// MPEG audio frame headers read by our own code: the decoder library decodes
// frames, but which bytes form a frame, how long it is and how many samples
// it yields is decided here, so that frame counts and seeks never depend on
// what the library guesses. Pure code: no Qt, no library.

#include <cstdint>
#include <functional>

struct TMp3FrameInfo {
    int Version = 0;         // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
    int Layer = 0;           // 1, 2 or 3
    int Bitrate = 0;         // kbit/s
    int SampleRate = 0;      // Hz
    int Channels = 0;        // 1 (mono) or 2
    bool Padding = false;
    bool Crc = false;        // a 16-bit check word follows the header
    int FrameLength = 0;     // bytes of the whole frame, header included
    int SamplesPerFrame = 0; // per channel
};

// The header in its four bytes, the first file byte in bits 31..24.
inline uint32_t Mp3HeaderWord(const uint8_t *Bytes)
{
    return uint32_t(Bytes[0]) << 24 | uint32_t(Bytes[1]) << 16 | uint32_t(Bytes[2]) << 8 | Bytes[3];
}

// Fills Info from a header; false for anything that is not the header of a
// frame of known length: no 11-bit sync, a reserved version, layer, bit rate
// or sample rate, or free format (bit-rate index 0).
bool ParseMp3Header(uint32_t Header, TMp3FrameInfo &Info);

// Whether two headers belong to one stream: same version, layer and rate.
bool SameMp3Stream(const TMp3FrameInfo &A, const TMp3FrameInfo &B);

// The first frame header at or after From in Data[0, Size): it parses and,
// unless it starts at Expected (where the previous frame ended; -1 for
// nowhere), the header that follows its frame belongs to the same stream or
// lies past Size (nothing there to tell otherwise). Returns its offset and
// fills Info, -1 when there is none. Its frame may reach past Size: the
// caller tells a frame cut off from one to wait for.
int64_t FindMp3Frame(const uint8_t *Data, int64_t Size, int64_t From, int64_t Expected, TMp3FrameInfo &Info);

// Reads up to Count bytes at Pos into Buffer; returns the bytes read.
using TMp3ByteReader = std::function<int64_t(int64_t Pos, uint8_t *Buffer, int64_t Count)>;

// The samples (per channel) of the whole frames in a stream of Size bytes,
// walked from its start as FindMp3Frame finds them. Frames is set to their
// number when given.
int64_t Mp3StreamSamples(int64_t Size, const TMp3ByteReader &Read, int64_t *Frames = nullptr);

// The first frame of a layer 3 stream may hold, in place of audio, an info
// header after its side information: "Xing" (written by variable-rate
// encoders) or "Info", counting the frames and bytes of the stream. An
// encoder that follows it with a LAME tag also tells the samples it put
// before the audio (its delay) and after it (padding to whole frames).
struct TMp3InfoFrame {
    bool Present = false;
    bool Xing = false;   // "Xing" rather than "Info"
    int64_t Frames = -1; // the frames after the info frame; -1 when not given
    int64_t Bytes = -1;  // of the stream from the info frame on; -1 when not given
    int Delay = -1;      // -1 without a LAME tag whose check word holds
    int Padding = -1;
};

// Reads the info header of the frame that starts Frame (Size bytes there);
// Info.Present stays false for a frame of audio.
TMp3InfoFrame ParseMp3InfoFrame(const uint8_t *Frame, int64_t Size);

// Samples a layer 3 decoder gives before the first one the encoder took
// (the delay of its filter bank); an info frame's delay leaves them out.
constexpr int Mp3DecoderDelay = 529;

// The samples that hold the audio among those the frames of a stream decode
// to, the info frame's own (a frame of silence) first: [Begin, End). Frames
// and Samples: the stream's frames as found, the info frame among them, and
// the samples they decode to. The padding is left out only when the stream
// holds the frames its info frame counts: a stream cut short or joined to
// another ends where its frames end.
// The first of them alone (which does not depend on the stream's end).
int64_t Mp3AudioBegin(const TMp3InfoFrame &Info, int SamplesPerFrame);
struct TMp3AudioRange {
    int64_t Begin = 0;
    int64_t End = 0;
};
TMp3AudioRange Mp3AudioRange(const TMp3InfoFrame &Info, int SamplesPerFrame, int64_t Frames, int64_t Samples);
