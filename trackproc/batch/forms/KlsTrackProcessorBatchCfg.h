#pragma once
// What the track processor hands the batch wizard while it is open: the
// program ini (written behind at least once a second), the section prefix
// of every batch window, the editor colours of the overviews, the devices,
// folders and temporary store settings, and the hooks back into the track
// processor.

#include "editor/forms/views/WavEditorColors.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class TCacheIniFile;
struct TCfg;
struct TTrackProcessorBatchCfgProcessParams;

class TTrackProcessorBatchCfg {
public:
    // Opens the ini with the 1000 ms write-behind, reads the editor colours
    // from it; everything else is filled in by the creator.
    TTrackProcessorBatchCfg(const QString &IniFileName, const QString &Section);
    // Flushes and frees the ini.
    ~TTrackProcessorBatchCfg();

    std::unique_ptr<TCacheIniFile> Ini;
    // "Trackprocessor.BatchWizard".
    QString Section;
    TWavEditorColors EditorColors;
    QObject *MainWindow = nullptr;
    int32_t PlaybackDevice = -1;
    // 0 multimedia devices, 1 sound-device library, 2 JACK.
    uint8_t DriverMode = 0;
    bool EndSignal = false;
    // Not owned; replaces the built-in WAV/MP3 list when set.
    const QStringList *OutputFormats = nullptr;
    QString TempPath;
    int32_t TempMode = 0;
    int32_t TempLimit = 0;
    QString FilesFolder;
    QString LoadPath;
    QString SavePath;
    QString RecorderPath;
    QString SessionFolder;
    QString SessionFile;
    QString OpenFilter;
    bool AutoPlay = false;
    // Track marks snap to 1/TimeGrid s.
    int32_t TimeGrid = 75;

    // The program's configuration the track processor's run saves with.
    const TCfg *RunCfg = nullptr;
    // When set, it takes each prepared file in place of the track processor's run.
    std::function<void(QObject *Sender, TTrackProcessorBatchCfgProcessParams &Params)> OnProcessFile;
    std::function<void(QObject *Sender)> OnBatchStart;
    std::function<void(QObject *Sender)> OnBatchEnd;
    std::function<void(QObject *Sender)> OnCancel;
    std::function<void(QObject *Sender)> OnClose;
};

// The section of the batch windows' rectangles: Section + ".Window".
QString BatchWindowSection(const TTrackProcessorBatchCfg &Cfg);
