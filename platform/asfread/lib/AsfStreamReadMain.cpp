// The exports of libasfstreamread.so: numbered handles over the readers.
#include "platform/asfread/AsfStreamReader.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

using asfread::TAsfStreamReader;

namespace {

// Guards both Table and LastHandle. It is held for lookups and table changes only, not while a
// reader is built, called or destroyed.
std::mutex TableLock;
std::map<int32_t, std::shared_ptr<TAsfStreamReader>> Table;
int32_t LastHandle = 0;

// Hands out a shared reference, so a reader that another thread closes in the middle of a call
// lives until that call returns. An unknown handle gives null.
std::shared_ptr<TAsfStreamReader> Find(int32_t Handle)
{
    std::lock_guard<std::mutex> g(TableLock);
    const auto it = Table.find(Handle);
    return it == Table.end() ? nullptr : it->second;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t asfStreamReadOpen(const char *Url)
{
    if (!Url || !TAsfStreamReader::Acceptable(Url))
        return 0;
    // Built before the lock is taken, so starting a stream does not hold up calls on other
    // handles.
    auto reader = std::make_shared<TAsfStreamReader>(Url);
    std::lock_guard<std::mutex> g(TableLock);
    // Handles run from 1 to INT32_MAX and then start over at 1, which keeps 0 free to mean
    // failure. Numbers still in use are passed over: after INT32_MAX, with 1 and 2 open, the next
    // handle is 3.
    do
        LastHandle = LastHandle == INT32_MAX ? 1 : LastHandle + 1;
    while (Table.count(LastHandle));
    Table[LastHandle] = std::move(reader);
    return LastHandle;
}

__attribute__((visibility("default"))) void asfStreamReadClose(int32_t Handle)
{
    // Declared outside the locked block, so if this is the last reference the reader's destructor
    // runs after the lock is released.
    std::shared_ptr<TAsfStreamReader> reader;
    {
        std::lock_guard<std::mutex> g(TableLock);
        const auto it = Table.find(Handle);
        if (it == Table.end())
            return;
        reader = std::move(it->second);
        Table.erase(it);
    }
}

__attribute__((visibility("default"))) int32_t asfStreamReadStatus(int32_t Handle)
{
    const auto r = Find(Handle);
    return r ? r->Status() : asfread::stOffline;
}

__attribute__((visibility("default"))) int32_t asfStreamReadFrequency(int32_t Handle)
{
    const auto r = Find(Handle);
    return r ? r->Frequency() : 0;
}

__attribute__((visibility("default"))) int32_t asfStreamReadChannels(int32_t Handle)
{
    const auto r = Find(Handle);
    return r ? r->Channels() : 0;
}

__attribute__((visibility("default"))) int32_t asfStreamReadBitrate(int32_t Handle)
{
    const auto r = Find(Handle);
    return r ? r->Bitrate() : 0;
}

__attribute__((visibility("default"))) int32_t asfStreamReadTag(int32_t Handle, const char *Name, char *Buffer,
                                                                int32_t Size)
{
    const auto r = Find(Handle);
    std::string value;
    // Here 1 means failure and 0 success, the reverse of asfStreamReadOpen.
    if (!r || !Name || !Buffer || Size <= 0 || !r->Tag(Name, value))
        return 1;
    // A longer value is cut to leave room for the closing zero: with Size 8, a value of 10 bytes
    // gives 7 bytes and the zero in Buffer[7].
    const size_t n = std::min(value.size(), size_t(Size - 1));
    std::memcpy(Buffer, value.data(), n);
    Buffer[n] = 0;
    return 0;
}

__attribute__((visibility("default"))) int32_t asfStreamReadSamples(int32_t Handle, void *Buffer, int32_t Bytes)
{
    const auto r = Find(Handle);
    return r && Buffer ? r->Samples(static_cast<uint8_t *>(Buffer), Bytes) : 0;
}
}
