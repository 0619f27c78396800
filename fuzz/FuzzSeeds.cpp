// fuzz_seeds <folder>: writes the seed files of every harness into
// <folder>/<harness>/, small files made by our own writers (so that they
// follow the formats as the program writes them today), by hand (the
// oddities real files have) and, for AVI and MP3, by ffmpeg and lame where
// they are installed. Each harness's fuzzing starts from these.

#include "FuzzSeeds.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace klsfuzz {

SeedFolder::SeedFolder(const QString &Root, const char *Harness)
    : m_path(Root + QLatin1Char('/') + QLatin1String(Harness) + QLatin1Char('/'))
{
    QDir().mkpath(m_path);
}

QString SeedFolder::path(const QString &Name) const
{
    return m_path + Name;
}

void SeedFolder::add(const QString &Name, const QByteArray &Bytes) const
{
    QFile file(path(Name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Bytes) != Bytes.size())
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(path(Name)));
}

} // namespace klsfuzz

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    klsfuzz::initHarness();
    const QString root = QFile::decodeName(argv[1]);
    klsfuzz::writeTextSeeds(root);
    klsfuzz::writeWaveSeeds(root);
    klsfuzz::writeMediaSeeds(root);
    klsfuzz::writeListSeeds(root);
    klsfuzz::writeFileSeeds(root);
    return 0;
}
