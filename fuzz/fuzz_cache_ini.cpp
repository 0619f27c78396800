// The write-behind ini: random operations against a model. The input gives a
// starting file, then operations: writes, key deletions, section erasures,
// reads, flushes, whole-section reads and reopening (which flushes). Names
// come from a small vocabulary with letter-case twins and blanks around
// them, so that operations meet each other.
// - Every read gives what the model says the file holds: the profile rules
//   (first block and first key win, names without regard to case) over the
//   operations applied in order, values as the file keeps them.
// - A whole-section read lists the model's keys of that section.
// - After the last flush a plain reader of the file agrees with the model.

#include "FuzzIniModel.h"
#include "FuzzSupport.h"

#include "foundation/core/config/CacheIniFile.h"
#include "platform/core/IniFile.h"

#include <QFile>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

using klsfuzz::IniModel;

const char *const SectionNames[] = {"A", "a", " A ", "B", "Fl\xC3\xA4" "che", "FL\xC3\x84" "CHE", "Two Words", "\xCF\x83", "\xCE\xA3", "\x01A", "\xC2\xA0" "B"};
const char *const KeyNames[] = {"k", "K", " k\t", "Key2", "KEY2", "\xC3\xA9", "\xC3\x89", "x y", "v", "Undo", "\x01k", "\xC2\xA0k"};
const char *const Values[] = {"", "1", "v", " v ", "a=b", "~", "?", "_", "\xE2\x82\xAC", "0x10", "k=v", "[A]"};

template <size_t N>
QString pick(FuzzedDataProvider &In, const char *const (&List)[N])
{
    return QString::fromUtf8(List[In.ConsumeIntegralInRange<size_t>(0, N - 1)]);
}

QString where(const QString &Section, const QString &Key)
{
    return QLatin1Char('[') + Section + QLatin1Char(']') + Key + QLatin1String(": ");
}

QStringList sorted(QStringList List)
{
    for (QString &s : List)
        s = s.toCaseFolded();
    List.sort();
    return List;
}

void checkAll(TCustomIniFile &Ini, const IniModel &Model)
{
    const QString missing = QStringLiteral("\x01missing");
    for (const char *s : SectionNames) {
        const QString section = QString::fromUtf8(s);
        for (const char *k : KeyNames) {
            const QString key = QString::fromUtf8(k);
            const QString got = Ini.ReadString(section, key, missing);
            const QString want = Model.lookUp(section, key, missing);
            FUZZ_CHECK(got == want, where(section, key) + got + QLatin1String(" vs ") + want);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 16384)
        return 0;
    FuzzedDataProvider in(Data, Size);
    const QString path = klsfuzz::freshFile(".ini");
    // The starting file, made of known names so that operations find them.
    QByteArray start;
    const int lines = in.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < lines; ++i) {
        if (in.ConsumeBool())
            start += "[" + pick(in, SectionNames).toUtf8() + "]\n";
        else
            start += pick(in, KeyNames).toUtf8() + "=" + pick(in, Values).toUtf8() + "\n";
    }
    klsfuzz::writeFile(path, start);
    klsfuzz::trace(QLatin1String("file:\n") + QString::fromUtf8(start));

    // The model starts from what a plain reader sees.
    IniModel model{TIniFile(path).ReadAll()};
    auto ini = std::make_unique<TCacheIniFile>(path);
    while (in.remaining_bytes() > 0) {
        const QString section = pick(in, SectionNames);
        const QString key = pick(in, KeyNames);
        switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0:
        case 1:
        case 2: {
            const QString value = in.ConsumeBool() ? pick(in, Values)
                                                   : QString::fromUtf8(in.ConsumeRandomLengthString(12).c_str());
            klsfuzz::trace(QLatin1String("write ") + where(section, key) + value);
            ini->WriteString(section, key, value);
            model.write(section, key, value);
            break;
        }
        case 3:
            klsfuzz::trace(QLatin1String("delete ") + where(section, key));
            ini->DeleteKey(section, key);
            model.deleteKey(section, key);
            break;
        case 4:
            klsfuzz::trace(QLatin1String("erase [") + section + QLatin1Char(']'));
            ini->EraseSection(section);
            model.erase(section);
            break;
        case 5: {
            klsfuzz::trace(QLatin1String("read ") + where(section, key));
            const QString got = ini->ReadString(section, key, QStringLiteral("\x01missing"));
            const QString want = model.lookUp(section, key, QStringLiteral("\x01missing"));
            FUZZ_CHECK(got == want, where(section, key) + got + QLatin1String(" vs ") + want);
            break;
        }
        case 6: {
            klsfuzz::trace(QLatin1String("read section [") + section + QLatin1Char(']'));
            QStringList keys;
            ini->ReadSection(section, keys);
            FUZZ_CHECK(ini->PendingCount() == 0, QString::number(ini->PendingCount()));
            // Keys written later may come in another order than the model's.
            FUZZ_CHECK(sorted(keys) == sorted(model.keysOf(section)),
                       section + QLatin1String(": ") + keys.join('|') + QLatin1String(" vs ")
                           + model.keysOf(section).join('|'));
            break;
        }
        case 7:
            klsfuzz::trace(QStringLiteral("flush"));
            ini->UpdateFile();
            FUZZ_CHECK(ini->PendingCount() == 0, QString::number(ini->PendingCount()));
            break;
        case 8:
            klsfuzz::trace(QStringLiteral("reopen"));
            ini.reset();
            ini = std::make_unique<TCacheIniFile>(path);
            break;
        }
    }
    klsfuzz::trace(QLatin1String("check pending, the file:\n") + QString::fromUtf8(klsfuzz::readFile(path)));
    checkAll(*ini, model);
    ini.reset();
    klsfuzz::trace(QLatin1String("check the file:\n") + QString::fromUtf8(klsfuzz::readFile(path)));
    TIniFile plain(path);
    checkAll(plain, model);
    QFile::remove(path);
    return 0;
}
