// Song lists: the input is a song-list file, then operations on it chosen by
// the input (write a list, choose a list, erase a list).
// - A file with a zero byte is damaged: it is never written, and its bytes
//   stay as they were whatever is asked.
// - The lists and songs read are what the ini rules say the file holds: the
//   sections but [SelectedList], the non-empty values of "_001".."_999".
// - A list written reads back as written (songs kept as the file keeps
//   them, empty ones left out); the other lists and the chosen name stay.
// - An erased list is gone and the others stay.

#include "FuzzIniModel.h"
#include "FuzzSupport.h"

#include "mainwindow/core/SongListFile.h"
#include "platform/core/IniFile.h"

#include <QFile>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>

namespace {

using klsfuzz::IniModel;

const char *const Names[] = {"Rock", "rock", " Rock ", "Jazz", "SelectedList", "selectedlist", "Two Words",
                             "", "a]b", "\xC3\x84lter", "\xC3\xA4lter", "x\ny"};
const char *const Songs[] = {"/music/a.mp3", "", " spaced.wav ", "b.kls", "c=d.wav", "[e].wav", "\xC3\xBC.mp3",
                             "line\nbreak.wav", ";comment.wav"};

template <size_t N>
QString pick(FuzzedDataProvider &In, const char *const (&List)[N])
{
    return QString::fromUtf8(List[In.ConsumeIntegralInRange<size_t>(0, N - 1)]);
}

// A list name as the rules compare it.
QString keyOf(const QString &Name)
{
    return IniModel::stored(Name).toCaseFolded();
}

// Every list and its songs as the file reads now.
std::map<QString, QStringList> contents(const TSongListFile &File)
{
    std::map<QString, QStringList> out;
    for (const QString &name : File.ListNames())
        out.emplace(keyOf(name), File.Songs(name));
    return out;
}

// The songs of List as the ini rules say the file holds them.
QStringList modelSongs(const IniModel &Model, const QString &List)
{
    QStringList songs;
    for (int n = 1; n <= TSongListFile::MaxSongs; ++n) {
        const QString song = Model.lookUp(List, QStringLiteral("_%1").arg(n, 3, 10, QLatin1Char('0')), QString());
        if (!song.isEmpty())
            songs << song;
    }
    return songs;
}

void checkAgainstRules(const TSongListFile &File)
{
    TIniFile ini(File.FileName());
    const IniModel model{ini.ReadAll()};
    QStringList want;
    for (const QString &name : model.sectionNames())
        if (!name.isEmpty() && !IniModel::same(name, QStringLiteral("SelectedList")))
            want << name;
    const QStringList names = File.ListNames();
    FUZZ_CHECK(names == want, names.join(QLatin1Char('|')) + QStringLiteral(" / ") + want.join(QLatin1Char('|')));
    for (const QString &name : names)
        FUZZ_CHECK(File.Songs(name) == modelSongs(model, name), QStringLiteral("songs of ") + name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    FuzzedDataProvider in(Data, Size);
    const std::string head = in.ConsumeRandomLengthString(4096);
    const QByteArray original(head.data(), qsizetype(head.size()));
    const QString path = klsfuzz::freshFile(".lst");
    klsfuzz::writeFile(path, original);
    TSongListFile file(path);
    const bool damaged = original.contains('\0');
    FUZZ_CHECK(file.State() == (damaged ? TSongListFile::TState::Damaged : TSongListFile::TState::Valid),
               QStringLiteral("state %1").arg(int(file.State())));
    if (!damaged)
        checkAgainstRules(file);

    for (int step = 0; step < 6 && in.remaining_bytes() > 0; ++step) {
        const auto before = contents(file);
        const QString selected = file.SelectedName();
        const QString list = pick(in, Names);
        switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: {
            QStringList songs;
            for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n)
                songs << pick(in, Songs);
            const bool written = file.WriteSongs(list, songs);
            FUZZ_CHECK(!damaged || !written, QStringLiteral("a damaged file was written"));
            if (!written)
                break;
            FUZZ_CHECK(TSongListFile::StorableName(list), QStringLiteral("stored under ") + list);
            QStringList kept;
            for (const QString &song : songs)
                if (!IniModel::stored(song).isEmpty())
                    kept << IniModel::stored(song);
            FUZZ_CHECK(file.Songs(list) == kept, list + QStringLiteral(": ") + file.Songs(list).join(QLatin1Char('|')));
            FUZZ_CHECK(file.SelectedName() == selected, QStringLiteral("the chosen list changed"));
            auto after = contents(file);
            after.erase(keyOf(list));
            auto others = before;
            others.erase(keyOf(list));
            FUZZ_CHECK(after == others, QStringLiteral("writing ") + list + QStringLiteral(" changed other lists"));
            break;
        }
        case 1: {
            const bool written = file.WriteSelectedName(list);
            FUZZ_CHECK(!damaged || !written, QStringLiteral("a damaged file was written"));
            if (written)
                FUZZ_CHECK(contents(file) == before, QStringLiteral("choosing a list changed the lists"));
            break;
        }
        default: {
            const bool erased = file.EraseList(list);
            FUZZ_CHECK(!damaged || !erased, QStringLiteral("a damaged file was written"));
            if (!erased)
                break;
            for (const QString &name : file.ListNames())
                FUZZ_CHECK(!IniModel::same(name, IniModel::stored(list)), QStringLiteral("erased but listed: ") + name);
            auto after = contents(file);
            auto others = before;
            others.erase(keyOf(list));
            after.erase(keyOf(list));
            FUZZ_CHECK(after == others, QStringLiteral("erasing ") + list + QStringLiteral(" changed other lists"));
            break;
        }
        }
        if (damaged)
            FUZZ_CHECK(klsfuzz::readFile(path) == original, QStringLiteral("a damaged file changed"));
        else
            checkAgainstRules(file);
    }
    QFile::remove(path);
    return 0;
}
