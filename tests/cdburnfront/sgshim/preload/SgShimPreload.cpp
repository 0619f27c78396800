// The SCSI device layer as a library the tests preload (LD_PRELOAD) into a
// burner program, so the program's burning library writes onto simulated
// writers. KLARISONIC_SG_SHIM_WRITERS lists them as "path=disc" pairs
// separated by commas, the disc being "cdr74", "cdr80", "cdrw74", "cdrw80"
// or "none"; without it the library changes nothing. With it,
// KLARISONIC_SIMULATED_DISC_FILE names a file that receives the first
// writer's disc each time a burn closes it, so the test reads the disc back
// once the program is gone. A test write leaves the disc blank and the file
// alone.
#include "../SimulatedSgDevices.h"

#include "platform/cdrom/SimDiscFile.h"
#include "platform/cdrom/SimulatedCdWriter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using kls::cdrom::SimulatedCdWriter;

struct Writers {
    std::shared_ptr<SimulatedCdWriter> First;
    SimulatedCdWriter::State Last = SimulatedCdWriter::State::NoDisc;
};

Writers &writers()
{
    static Writers *w = new Writers; // never freed: the program's own ending may still call in
    return *w;
}

std::shared_ptr<SimulatedCdWriter> MakeWriter(const std::string &Disc)
{
    auto writer = std::make_shared<SimulatedCdWriter>("KLSVEND", "SIM-RW 52X");
    const bool eighty = Disc.size() >= 2 && Disc.compare(Disc.size() - 2, 2, "80") == 0;
    const int capacity = eighty ? kls::cdrom::Sectors80Min : kls::cdrom::Sectors74Min;
    if (Disc.rfind("cdrw", 0) == 0)
        writer->InsertBlank(kls::cdrom::SimMedia::CdRw, capacity);
    else if (Disc.rfind("cdr", 0) == 0)
        writer->InsertBlank(kls::cdrom::SimMedia::CdR, capacity);
    // The tests burn a few seconds of audio; they need not wait for a real
    // drive's pace.
    writer->SetUnlimitedSpeed(true);
    return writer;
}

void SaveWhenClosed(kls::cdrom::SimulatedCdDrive &Drive)
{
    Writers &w = writers();
    if (&Drive != w.First.get())
        return;
    const SimulatedCdWriter::State state = w.First->DiscState();
    const bool closed = state == SimulatedCdWriter::State::Closed && w.Last != state;
    w.Last = state;
    const char *file = std::getenv("KLARISONIC_SIMULATED_DISC_FILE");
    if (!closed || !file || !*file)
        return;
    if (!kls::cdrom::SaveSimDisc(w.First->DiscCopy(), w.First->CdTextPacks(), file))
        std::fprintf(stderr, "The simulated disc could not be written to %s\n", file);
}

__attribute__((constructor)) void InstallWriters()
{
    const char *list = std::getenv("KLARISONIC_SG_SHIM_WRITERS");
    if (!list || !*list)
        return;
    const std::string text = list;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = text.substr(start, comma - start);
        const size_t equals = item.find('=');
        if (equals != std::string::npos && equals > 0) {
            auto writer = MakeWriter(item.substr(equals + 1));
            if (!writers().First) {
                writers().First = writer;
                writers().Last = writer->DiscState();
            }
            sgshim::Add(item.substr(0, equals), writer);
        }
        start = comma + 1;
    }
    sgshim::SetCommandDone(SaveWhenClosed);
}

} // namespace
