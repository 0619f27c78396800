/*
 * Opens the settings file with delayed writing, takes the editor colours from it and writes
 * pending changes out at the end.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchCfg.h"

#include "foundation/core/config/CacheIniFile.h"

namespace {
constexpr int WriteBehindMs = 1000;
}

TTrackProcessorBatchCfg::TTrackProcessorBatchCfg(const QString &IniFileName, const QString &Section)
    : Ini(std::make_unique<TCacheIniFile>(IniFileName, WriteBehindMs)), Section(Section)
{
    ReadEditorColors(*Ini, EditorColors, ecsWhite);
}

TTrackProcessorBatchCfg::~TTrackProcessorBatchCfg()
{
    // Ini is public and can have been emptied by its user.
    if (Ini)
        Ini->UpdateFile();
}

QString BatchWindowSection(const TTrackProcessorBatchCfg &Cfg)
{
    return Cfg.Section + ".Window";
}
