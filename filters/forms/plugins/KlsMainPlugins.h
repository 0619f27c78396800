#pragma once
// The rack of real-time plug-ins the main window docks while its plug-in
// button is down: every real-time plug-in with a check box. Checking one runs
// the processor its descriptor makes from the plug-in's stored settings, with
// no window; its window is made when the user opens its settings and only
// edits the plug-in the rack runs on unbroken. Unchecking frees both. The
// rack puts what runs into a plug-in chain (the session's, else its own),
// which the player runs over each playback block; the rack fills the
// plug-in menu.

#include "devices/core/WavType.h"
#include "filters/core/plugins/PluginChain.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class TPluginFilterForm;
class TRealTimeProcessor;
class TWavTmp;
struct TRackSlot;

class TPluginListForm : public QWidget {
    Q_OBJECT
public:
    // Chain: where the switched-on plug-ins run; none: a chain of the
    // rack's own.
    explicit TPluginListForm(QWidget *Owner = nullptr, std::shared_ptr<TPluginChain> Chain = nullptr);
    ~TPluginListForm() override;

    // Wide enough for the longest name beside its check box, high enough
    // for every row.
    QSize sizeHint() const override;

    QListWidget *PluginCheckListBox = nullptr;

    TWavTmp *WavTmp = nullptr; // not owned
    int Frequency = 44100;
    bool Stereo = true;
    int NumSamples = 0;
    int Count = 0;
    QMenu *MenuItem = nullptr; // not owned
    std::vector<QAction *> ToggleItems, ConfigItems;
    QAction *SeparatorItem = nullptr;
    QMenu *ConfigMenu = nullptr;
    QStringList Paths;
    // The active plug-ins by index (null: off).
    std::vector<std::unique_ptr<TRackSlot>> Slots;
    TNotifyEvent OnChange;
    TNotifyEvent OnClose;
    bool Closed = false;

    // Adds the toggle items, a separator and the settings submenu to Menu.
    void AttachMenu(QMenu *Menu);
    void SetFrequency(int Hz);
    void SetStereo(bool Value);
    void SetWavTmp(TWavTmp *Store);
    void SetNumSamples(int Frames);
    // The summed delay of the active plug-ins, in frames.
    int GetSampleDelay();
    bool Active(int Index) const;
    bool HasActivePlugins() const;
    // What runs plug-in Index (null while it is off).
    TRealTimeProcessor *Processor(int Index) const;
    // The window of plug-in Index (null while it is off or its settings were
    // never opened).
    TPluginFilterForm *Form(int Index) const;

    // The switched-on plug-ins as the player runs them, block by block.
    TPluginChain &Chain() const { return *FChain; }
    // A stream starts and ends.
    void BeginProcess();
    void EndProcess();

    void PluginCheckListBoxClickCheck(int Index);
    void PluginCheckListBoxDblClick(int Index);
    void ToggleItemClick(int Index);
    void ConfigItemClick(int Index);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FormCreate();
    void WriteRect();
    void SetChecked(int Index, bool Checked);
    // Makes the window of active plug-in Index when it has none; false when
    // it does not load.
    bool OpenWindow(int Index);
    // Puts Slot's processor (or nothing) at Index of the chain, between blocks.
    void Place(int Index, std::unique_ptr<TRackSlot> Slot);
    bool FUpdating = false;
    int FNeededHeight = 0;
    // Shared with whoever runs the blocks: the rack may outlive it.
    const std::shared_ptr<TPluginChain> FChain;
};
