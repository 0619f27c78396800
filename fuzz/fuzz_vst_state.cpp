// VST state files: the input is an index file and a parameter file (split
// at the first zero byte), read as the VST filter reads a plug-in's saved
// state before any of it reaches the plug-in.
// - A program number is taken only when the plug-in has that program: it
//   lies in 0..count-1, a plug-in without programs gets none, and a number
//   taken for some count is taken the same for every larger count.
// - The index file as the filter writes it names its program again.
// - A parameter value taken is a finite number of at most 32 characters;
//   written as the filter writes it, it reads back to the same value within
//   the fifteen digits kept.

#include "FuzzSupport.h"

#include "filters/core/plugins/VstPluginFilter.h"
#include "platform/core/IniFile.h"

#include <QFile>

#include <cmath>
#include <cstdint>

namespace {

void checkIndex(const QByteArray &Bytes)
{
    const int counts[] = {0, 1, 3, 128, 4096};
    int taken = -1;
    for (int count : counts) {
        const int program = TVstPluginFilter::ProgramOfIndexFile(Bytes, count);
        FUZZ_CHECK(program >= -1 && program < count, QStringLiteral("%1 of %2").arg(program).arg(count));
        if (taken >= 0)
            FUZZ_CHECK(program == taken, QStringLiteral("%1, then %2 of %3").arg(taken).arg(program).arg(count));
        taken = program;
    }
    const int written = int(klsfuzz::inputSeed(reinterpret_cast<const uint8_t *>(Bytes.constData()), size_t(Bytes.size())) % 4096);
    FUZZ_CHECK(TVstPluginFilter::ProgramOfIndexFile(QByteArray::number(written) + "\r\n", 4096) == written,
               QString::number(written));
}

void checkValue(const QString &Text)
{
    const std::optional<double> value = TVstPluginFilter::ParamValueOfText(Text);
    if (!value)
        return;
    FUZZ_CHECK(std::isfinite(*value) && Text.size() <= 32, Text);
    const std::optional<double> back = TVstPluginFilter::ParamValueOfText(TVstPluginFilter::ParamValueText(*value));
    FUZZ_CHECK(back && std::abs(*back - *value) <= std::abs(*value) * 1e-14,
               Text + QStringLiteral(" -> ") + TVstPluginFilter::ParamValueText(*value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1 << 14))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray index = zero < 0 ? bytes : bytes.left(zero);
    checkIndex(index);
    if (zero < 0)
        return 0;
    const QString path = klsfuzz::freshFile(" ini 000");
    klsfuzz::writeFile(path, bytes.mid(zero + 1));
    TIniFile ini(path);
    QStringList keys;
    ini.ReadSection(QStringLiteral("vst"), keys);
    for (const QString &key : keys.mid(0, 64))
        checkValue(ini.ReadString(QStringLiteral("vst"), key, QString()));
    QFile::remove(path);
    return 0;
}
