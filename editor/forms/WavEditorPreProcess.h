#pragma once
// Processing on load: inverse RIAA, speed correction, a record label's
// equalisation and volume scaling, each optional, in this order over a
// whole document. The steps are editor_core's; this shows them with a
// progress window.
// A failed step after the speed correction puts the document's store back.

#include "editor/core/PreProcessPlugin.h"
#include "editor/core/PreProcessSteps.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TCustomIniFile;
class TDspPlugin;
class TProgressBarForm;
class TTxtRscAdapter;
struct TCfg;
struct TStereoFrame;
struct TWav;
class TWavTmp;

class TWavEditorPreProcess : public QObject {
    Q_OBJECT
public:
    explicit TWavEditorPreProcess(QObject *Owner = nullptr);
    ~TWavEditorPreProcess() override;

    bool Valid = false; // the RIAA plug-in is installed in a usable version
    QString PluginNotInstalledText;
    std::function<void(QObject *Sender, int Progress)> OnProgress;
    bool AllowShowProgress = true;
    // The plug-in steps show the plug-in's filter window whatever the
    // settings say; or, without it, a progress window.
    bool ForceShowFilterWindow = false;
    bool ForceProgressBarMode = false;

    TWav *Wav = nullptr;
    TCfg *Cfg = nullptr;
    TWavEditorPreProcessSettings Settings;

    void LoadFromIni(TCustomIniFile &Ini, const QString &Section);
    void SaveToIni(TCustomIniFile &Ini, const QString &Section);
    // [EditorPreProcess] of the program ini.
    void LoadSettings();
    void SaveSettings();

    // The settings dialog on a copy of the settings; true (settings taken and
    // saved) on OK.
    bool Configure(QWidget *Parent = nullptr);

    // The enabled steps; true when every step that ran succeeded.
    bool Execute();
    // One step alone, whatever its switch says, with progress 0..100.
    bool ExecuteInverseRIAA();
    bool ExecuteResample();
    bool ExecuteEqualization();

    // Why the last run failed (empty after success or a cancel).
    QString ErrorText() const { return FError; }
    // The text of a key of "klseditorpreprocessconfig.txr".
    QString Text(const QString &Key) const;

    // The plug-in's curve names, read through parameters 91, 100… and 200….
    struct TCurveText {
        QString Name, Description;
    };
    static TCurveText ReadCurveText(const TDspPlugin &Plugin, int Index);

private:
    bool RunPluginStep(bool Inverse, int From, int To);
    bool RunResampleStep(int From, int To);
    bool RunScaleStep(int From, int To);
    // Progress in From..To of Percent; false when the progress window was
    // cancelled.
    bool Report(int From, int To, int Percent);
    // With AllowShowProgress only, or always (Force).
    void ShowProgressWindow(const QString &Caption, bool Force = false);
    void FreeProgressWindow();
    bool RestoreOnFailure(bool Ok);

    TTxtRscAdapter *FTexts = nullptr;
    TProgressBarForm *FProgressWindow = nullptr;
    int FLastProgress = -1;
    QString FError;
    // The document as it was before the speed correction replaced its store.
    std::unique_ptr<TWavTmp> FSavedStore;
    int32_t FSavedLength = 0;
    int FSavedPeaks = 0;
    // The store's block-written callback (sender, block, its frames).
    std::function<void(QObject *, int, const TStereoFrame *)> FSavedOnWriteBlock;
};
