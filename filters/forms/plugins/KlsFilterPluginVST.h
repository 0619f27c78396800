#pragma once
// One VST plug-in as a filter and as a real-time processor: the plug-in's
// own editor inside the form (where a display can show it), else a hint and
// a button for the generic parameter editor; below the form a tool window
// with the program list and the Default, Params and Save buttons. The work
// itself is the engine's (TVstPluginFilter), which also keeps each plug-in's
// state in its own files.

#include "filters/core/plugins/VstPluginFilter.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"

#include <QPointer>

#include <mutex>

class QComboBox;
class QLabel;
class QTimer;
class TKlsVSTParamsEditorForm;
class TVclxButton;

class TVstPluginFilterForm : public TPluginFilterForm {
    Q_OBJECT
public:
    explicit TVstPluginFilterForm(QWidget *Owner = nullptr);
    ~TVstPluginFilterForm() override;

    // The tool window below the form and what it holds (none until the
    // editor is first shown for a plug-in with programs, chunks or
    // parameters).
    QWidget *ToolWindow = nullptr;
    QComboBox *ProgramComboBox = nullptr;
    TVclxButton *BtnDefault = nullptr, *BtnParams = nullptr, *BtnSave = nullptr;
    // Shown in InfoPanel when the plug-in shows no editor of its own.
    QLabel *NoEditorLabel = nullptr;
    TVclxButton *BtnEditParams = nullptr;
    QTimer *ObserverTimer = nullptr;
    QTimer *VstEditorIdleTimer = nullptr;
    QString DefaultText, HintBtnDefaultText, SaveText, HintBtnSaveText, ParamsText, HintBtnParamsText,
        NoEditorText, EditParamsText;

    TVstPluginFilter &Engine() { return *FEngine; }
    // From now on the form edits Engine (owned by a chain that runs it and
    // outlives the form) instead of its own instance; a program it loads
    // goes in under Lock (held while the chain runs a block), if given.
    void EditEngine(TVstPluginFilter &Engine, std::recursive_mutex *Lock = nullptr);
    // The open generic parameter editor, or none.
    TKlsVSTParamsEditorForm *ParamsEditor() const;

    bool LoadPlugin(const QString &Path) override;
    bool IsRealTime() override { return true; }
    bool Is32Bit() override { return true; }
    bool IsFloat() override { return true; }
    void GetName(QString &Text) override;
    void GetShortName(QString &Text) override;
    void SetFrequency(int Hz) override;
    void SetStereo(bool Value) override;
    int GetSampleDelay() override;
    bool Configure() override;
    void Config() override;
    void BeginProcess() override;
    void EndProcess() override;
    void ProcessBlock(TStereoFrame *Frames, int Count) override;
    void ProcessMono(float *Samples, int Count) override;
    void SetParameter(int Index, int Value) override;
    int GetParameter(int Index) override;
    // Runs the job of the plug-in's descriptor over the form's own instance.
    bool Process() override;
    std::unique_ptr<TFilterJob> NewRunJob() override;

    // Handlers.
    void ProgramComboBoxChange(int Index);
    void BtnDefaultClick();
    void BtnSaveClick();
    // Opens the generic parameter editor, or closes it when open.
    void ToggleParamsEditor();
    void ObserverTimerTimer();
    // Puts the tool window right under the form (only while it shows and
    // the program is the active one).
    void PlaceToolWindow();

protected:
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

private:
    // The form's texts (this also localises it).
    void ReadTexts();
    // Steps of the editor shared by Configure (modal) and Config.
    bool ShowEditor(bool Modal);
    bool OpenOwnEditor();
    void ShowNoEditor();
    void CreateToolWindow();
    void FillProgramList();
    void CloseEditor();
    void RestoreClientSize();

    // The lock of the chain that runs FEngine, if it is not the form's own.
    std::unique_lock<std::recursive_mutex> HoldEngine();

    TVstPluginFilter FOwnEngine;
    TVstPluginFilter *FEngine = &FOwnEngine;
    std::recursive_mutex *FEngineLock = nullptr;
    QPointer<TKlsVSTParamsEditorForm> FParamsEditor;
    QSize FProgressBarSize, FClientSize;
    QString FCurrentFolder, FEditorFolder;
    bool FFilling = false;
    bool FOwnEditorOpen = false;
};

// Makes the VST plug-ins of the program ini's "VSTPlugins" list known to
// the filter chooser and the plug-in rack (as "VST:" + name); each is first
// opened in a child process, and one that fails is left out with its reason
// among the refused plug-ins. Call once at program start.
void RegisterVstPluginKind();
