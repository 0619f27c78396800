#pragma once
// The byte streams a burn reads: a track's CD audio, silence, the whole
// disc of a disc-at-once burn. Seek origins as the classic streams count
// them: 0 from the start, 1 from the current position, 2 from the end.

#include <cstdint>

class TCDBurnStream {
public:
    virtual ~TCDBurnStream();
    virtual int64_t GetSize() = 0;
    virtual int64_t Seek(int64_t Offset, int Origin) = 0;
    virtual int64_t Read(void *Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void *, int64_t) { return 0; }
};

// Size 0; every read delivers zero bytes of the count asked.
class TZeroStream : public TCDBurnStream {
public:
    int64_t GetSize() override { return 0; }
    int64_t Seek(int64_t Offset, int Origin) override { return Origin == 0 ? Offset : 0; }
    int64_t Read(void *Buffer, int64_t Count) override;
};
