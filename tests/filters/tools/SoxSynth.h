#pragma once
// Reference signals from sox's synth: mono floats at a rate, made through a
// raw file in a folder.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstring>
#include <vector>

namespace soxsynth {

// sox -n … synth <Synth…>; empty when sox fails.
inline std::vector<float> Synth(const QString &Folder, double Rate, const QStringList &Synth)
{
    const QString file = Folder + QStringLiteral("/synth.raw");
    QProcess sox;
    sox.start(QStringLiteral("sox"), QStringList{"-n", "-r", QString::number(Rate), "-c", "1", "-b", "32", "-e",
                                                 "floating-point", "-t", "raw", file, "synth"}
                                         + Synth);
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    std::vector<float> v(bytes.size() / sizeof(float));
    std::memcpy(v.data(), bytes.constData(), v.size() * sizeof(float));
    return v;
}

} // namespace soxsynth
