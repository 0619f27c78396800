/*
 * Writes a simulated disc to one file and reads it back. The text head gives the flags and size of
 * each part, and the raw bytes follow in the same order, so the reader knows how much to take for
 * each. Saving streams the tracks through a block buffer, while loading keeps each track whole in
 * memory. Both hand over their result only at the end, by a rename or a move, so a failure on the
 * way leaves the old file or the caller's disc as it was.
 */
#include "platform/cdrom/SimDiscFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kls::cdrom {

namespace {

constexpr const char *Magic = "KLSSIMDISC 1";

uint8_t ControlOf(const SimTrack &T)
{
    // The bits follow the control field of a TOC entry and must match the tests in LoadSimDisc; a
    // data track that may be copied gives 2 + 4 = 6.
    return uint8_t((T.PreEmphasis ? 1 : 0) | (T.CopyPermitted ? 2 : 0) | (T.Data ? 4 : 0) | (T.FourChannel ? 8 : 0));
}

} // namespace

bool SaveSimDisc(const SimDisc &Disc, const std::vector<uint8_t> &CdTextPacks, const std::string &Path)
{
    const std::string part = Path + ".part";
    {
        // The stream lives in this inner block so that the file is closed before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << Magic << '\n';
        for (const SimTrack &t : Disc.Tracks)
            out << "track " << int(ControlOf(t)) << ' ' << t.ByteLength << '\n';
        if (!CdTextPacks.empty())
            out << "cdtext " << CdTextPacks.size() << '\n';
        out << '\n';
        out.write(reinterpret_cast<const char *>(CdTextPacks.data()), std::streamsize(CdTextPacks.size()));
        std::vector<uint8_t> block(size_t(RawSectorBytes) * 64);
        for (const SimTrack &t : Disc.Tracks) {
            for (int64_t at = 0; at < t.ByteLength;) {
                const int n = int(std::min<int64_t>(int64_t(block.size()), t.ByteLength - at));
                // A track without a Fill still has a length, so zeros are written to keep the
                // bytes in step with the head.
                if (t.Fill)
                    t.Fill(at, block.data(), n);
                else
                    std::fill_n(block.begin(), n, uint8_t(0));
                out.write(reinterpret_cast<const char *>(block.data()), n);
                at += n;
            }
        }
        // Buffered bytes may fail to reach the disk only now, so the flush comes before the check.
        out.flush();
        if (!out) {
            std::remove(part.c_str());
            return false;
        }
    }
    if (std::rename(part.c_str(), Path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

bool LoadSimDisc(const std::string &Path, SimDisc &Disc, std::vector<uint8_t> *CdTextPacks)
{
    std::ifstream in(Path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != Magic)
        return false;
    std::vector<std::pair<int, int64_t>> tracks;
    int64_t textBytes = 0;
    // A file that ends before the empty line leaves the stream failed, which the check after the
    // loop catches.
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "track") {
            int control = -1;
            int64_t bytes = -1;
            if (!(words >> control >> bytes) || control < 0 || control > 15 || bytes < 0)
                return false;
            tracks.emplace_back(control, bytes);
        } else if (kind == "cdtext") {
            // A CD-TEXT pack is 18 bytes, so another remainder means a damaged head.
            if (!(words >> textBytes) || textBytes < 0 || textBytes % 18 != 0)
                return false;
        } else {
            return false;
        }
    }
    if (!in)
        return false;
    std::vector<uint8_t> text(static_cast<size_t>(textBytes));
    if (!in.read(reinterpret_cast<char *>(text.data()), std::streamsize(text.size())))
        return false;
    SimDisc disc;
    for (const auto &[control, bytes] : tracks) {
        std::vector<uint8_t> data(static_cast<size_t>(bytes));
        if (!in.read(reinterpret_cast<char *>(data.data()), std::streamsize(data.size())))
            return false;
        SimTrack t = SimTrack::FromBytes(std::move(data));
        t.PreEmphasis = control & 1;
        t.CopyPermitted = control & 2;
        t.Data = control & 4;
        t.FourChannel = control & 8;
        disc.Tracks.push_back(std::move(t));
    }
    // Bytes left after the last track contradict the sizes in the head, so the file is refused.
    if (in.peek() != std::char_traits<char>::eof())
        return false;
    Disc = std::move(disc);
    if (CdTextPacks)
        *CdTextPacks = std::move(text);
    return true;
}

} // namespace kls::cdrom
