#pragma once
// The settings window of a real-time effect that is a window of its own
// (reverb, echo, dynamics processor): it holds the effect, edits it through
// its controls while it runs, and keeps its settings with profiles in the
// program ini. Hosts (the effects rack) run its effect through
// RealTimeProcessor, on their own thread, without the window; the offline
// filter shows it modally to edit the settings, and runs an invisible
// instance over a selection.
//
// OK saves the settings, then minimizes when a host listens for that, else
// closes with OK; Cancel loads the stored settings again (dropping the
// edits) and closes. Closing tells OnClose the close action, which the
// listener may change: caFree frees the window, caNone keeps it open.

#include "devices/core/WavType.h"
#include "filters/core/framework/GuardedProcessor.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QDialog>

#include <mutex>
#include <optional>

class QComboBox;
class QLabel;
class QRadioButton;
class TCustomIniFile;
class TFilterCfgManager;
class TFilterSettingsPanel;
class TRealTimeProcessor;
class TTxtRscAdapter;
class TVclxButton;

class TProcessorForm : public QDialog {
    Q_OBJECT
public:
    ~TProcessorForm() override;

    TFilterSettingsPanel *SettingsPanel = nullptr;
    TVclxButton *BtnMinimize = nullptr;
    TFilterCfgManager *CfgManager = nullptr;

    TCloseAction CloseAction = caFree;
    TCloseEvent OnClose;
    // The minimize button shows only while this is assigned.
    TNotifyEvent OnMinimize;

    // The real-time processor contract, passed to the effect, on the
    // window's thread (what the effect shows is shown at once).
    void SetFrequency(int Rate);
    int Frequency() const;
    void SetStereo(bool Value);
    bool Stereo() const;
    void ResetState();
    void ProcessStereo(TStereoFrame *Frames, int Count);
    void ProcessMono(float *Samples, int Count);
    int GetSampleDelay() const;

    // Loads user profile Profile (empty: the current settings).
    void LoadUserCfg(const QString &Profile = QString());
    // The profile loaded when the window is next shown.
    void SetProfileToShow(const QString &Name) { FProfileToShow = Name; }
    // The profile the profile box shows (a preset by its bare name).
    QString GetProfileName() const;

    // The effect as hosts that chain processors run it, on any thread: the
    // engine under the window's lock, nothing of the window.
    TRealTimeProcessor &RealTimeProcessor();

    // The engine the window edits; it runs only through RealTimeProcessor.
    virtual TRealTimeProcessor &Processor() = 0;
    const TRealTimeProcessor &Processor() const { return const_cast<TProcessorForm *>(this)->Processor(); }

protected:
    // Section: the settings' ini section.
    TProcessorForm(QWidget *Owner, const QString &Section);

    // The settings from one section, each key with its default; the
    // controls show them and the effect takes them.
    virtual void LoadSettings(TCustomIniFile &Ini, const QString &Section) = 0;
    virtual void SaveSettings(TCustomIniFile &Ini, const QString &Section) = 0;

    // The texts of FileName in the program's language; the "#" captions of
    // the window take them. Owned by the window.
    TTxtRscAdapter *NewTexts(const QString &FileName);
    // The profile row at ProfileTop and the buttons at ButtonsTop of Parent
    // (330 pixels wide).
    void CreateProfileAndButtons(QWidget *Parent, int ProfileTop, int ButtonsTop);
    // A radio button of a settings panel, captioned by the text key Caption.
    static QRadioButton *NewRadioButton(QWidget *Parent, const char *Name, const QString &Caption,
                                        const QRect &Geometry);
    // After the controls: the profile manager, the button handlers, and the
    // current settings loaded.
    void FormCreate();
    // Every control change starts here: the settings are no profile's any
    // more.
    void ClearProfile();
    // After a block the window ran itself, on its thread: what the engine
    // has new to show.
    virtual void Processed() {}
    // Held while the window changes the effect: a block runs on the old
    // settings or the new ones, never half of each.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(FLock); }

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    mutable std::recursive_mutex FLock;
    // Made on first use, once the derived window's engine exists.
    std::optional<TGuardedProcessor> FGuarded;
    QString FSection;
    QString FProfileToShow;
};
