/*
 * Reads into a local record, so a failure leaves Status untouched and success keeps the caller's
 * dwLength.
 */
#include "foundation/core/config/MemStatusEx.h"

bool ReadMemoryStatus(TMemoryStatusEx &Status)
{
    const quint32 length = Status.dwLength;
    TMemoryStatusEx read;
    if (!kls::readMemoryStatusFromSource(read) && !kls::readSysinfoMemoryStatus(read))
        return false;
    Status = read;
    Status.dwLength = length;
    return true;
}
