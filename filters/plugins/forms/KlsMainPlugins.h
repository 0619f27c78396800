#pragma once
// The rack of real-time plug-ins the main window docks while its plug-in
// button is down: every real-time plug-in with a check box; checking one
// creates its plug-in form, unchecking frees it. The player runs the active
// forms over each playback block, and the rack fills the plug-in menu.

#include "devices/core/WavType.h"
#include "foundation/controls/VclxTypes.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class TPluginFilterForm;
class TWavTmp;

class TPluginListForm : public QWidget {
    Q_OBJECT
public:
    explicit TPluginListForm(QWidget *Owner = nullptr);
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
    std::vector<TPluginFilterForm *> Forms; // the active ones by index, owned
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

    // The player's part: a stream starts and ends; each block goes through
    // every active plug-in in list order (Frames are Count floats of mono
    // samples when Stereo is false).
    void BeginProcess();
    void EndProcess();
    void ProcessBlock(TStereoFrame *Frames, int Count, bool Stereo);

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
    bool FUpdating = false;
    int FNeededHeight = 0;
};
