/*
 * Looks up texts by key in cached language files and falls back to the key itself. Both public
 * functions share one locked lookup and differ only in the file they name.
 */
#include "trackproc/core/KlsTrackProcessorMessages.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

// One text file per name, loaded once per language; the engine may run
// outside the main thread.
QString Lookup(const QString &File, const QString &Key)
{
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<TTxtRsc>> files;
    // Held for the whole lookup, because setting the language and reading change an object that
    // threads share.
    const std::lock_guard<std::mutex> guard(lock);
    auto &texts = files[File];
    if (!texts)
        texts = std::make_unique<TTxtRsc>();
    // Set on each call, so a language changed at run time applies to the next text.
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + File);
    const QString text = texts->GetText(Key);
    // An answer starting with "?(" is treated like a missing text.
    if (text.isEmpty() || text.startsWith(QStringLiteral("?(")))
        return Key;
    return text;
}

} // namespace

QString TrackProcessorText(const QString &Key)
{
    return Lookup(QLatin1String(TrackProcessorTextFile), Key);
}

QString TrackProcessorFilterName(const QString &Id)
{
    return Lookup(QStringLiteral("klsfilter.txr"), Id);
}
