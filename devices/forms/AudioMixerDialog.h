#pragma once
// The mixer panel of a TAudioMixer: a start page with three large choices,
// the playback and recording strips, the recording-level wizard, a
// configuration page (which destination serves playback and recording,
// which strips show) and an information page with the mixer's topology and
// its dump to a text file. One page at a time, chosen from a side bar.

#include "devices/core/AudioMixer.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TAudioMixerSub;
class TAudioMixerWizardForm;
class TTxtRscAbstract;
class TVclxButton;

class TAudioMixerDialog : public QDialog {
public:
    explicit TAudioMixerDialog(TAudioMixer *Mixer, QWidget *Parent = nullptr);
    ~TAudioMixerDialog() override;

    int Language = 1;
    QString ConfigFile;
    QString ConfigSection = QStringLiteral("AudioMixer");
    bool AllowWizard() const { return m_allowWizard; }
    void SetAllowWizard(bool Value);
    TAudioMixerDialogPage DialogPage() const { return m_page; }
    // Selects the page 100 ms later, as if its button were pressed.
    void SetDialogPage(TAudioMixerDialogPage Page);
    TAudioMixer *Mixer() const { return m_mixer; }

    // Told once when the dialog closes and once when it goes away.
    std::function<void()> OnClosedNotify, OnDestroyedNotify;

    // The side bar.
    TVclxButton *BtnSelect, *BtnWizard, *BtnRecord, *BtnPlay, *BtnCfg, *BtnInfo;
    QWidget *TopPanel;
    QLabel *DeviceLabel;
    QComboBox *coboxMixDevice;
    QStackedWidget *pgc;
    QWidget *TabSelect, *TabPlay, *TabRecord, *TabWizard, *TabCfg, *TabInfo;
    TVclxButton *BtnSelectWizard, *BtnSelectRecord, *BtnSelectPlay;
    QTabWidget *pgcCfg;
    QWidget *TabCfgPlay, *TabCfgRecord;
    QListWidget *clbPlay, *clbPlayChn, *clbReco, *clbRecoChn;
    QTreeWidget *InfoTreeView;
    QPlainTextEdit *InfoMemo;
    QPushButton *BtnInfoTreeImplode, *BtnInfoTreeExplode, *BtnInfoProtocol;
    QSplitter *Splitter1;
    QLabel *DetailsLabel;

    TAudioMixerSub *PlayPanel() const { return m_playPanel; }
    TAudioMixerSub *RecordPanel() const { return m_recordPanel; }
    TAudioMixerWizardForm *WizardForm() const { return m_wizard; }
    const TTxtRscAbstract *Texts() const { return m_texts; }

    // The page buttons run this after setting the page.
    void pgcChange();
    void BtnInfoProtocolClick();
    void clbPlayClick();
    void clbRecoClick();
    void clbPlayChnClickCheck(QListWidgetItem *Item);
    void clbRecoChnClickCheck(QListWidgetItem *Item);
    void coboxMixDeviceChange(int Index);
    void TopPanelResize();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    void PressPage(TAudioMixerDialogPage Page);
    void Reload();
    void UpdateButtons();
    void CloseWizard();
    void BuildPanel(bool RecordSide);
    void ShowPanelPage(bool RecordSide);
    void BuildInfoTree();
    // The description of the object a node of the tree stands for, as the
    // object is now; empty for no node.
    QString DescribeInfoNode(const QTreeWidgetItem *Node) const;
    void ShowInfoNode(const QTreeWidgetItem *Node);
    void FillChannelLists();
    void ChooseDestination(bool RecordSide, QListWidgetItem *Item);
    void StripsChanged(bool RecordSide);
    void FitToScreen();
    void SetCaption(const QString &Suffix);
    TVclxButton *PageButton(TAudioMixerDialogPage Page) const;

    TAudioMixer *m_mixer;
    TTxtRscAbstract *m_texts = nullptr;
    bool m_allowWizard = true;
    TAudioMixerDialogPage m_page = mdpDevice;
    TAudioMixerDialogPage m_pendingPage = mdpDevice;
    QTimer *m_pageTimer;
    TAudioMixerSub *m_playPanel = nullptr, *m_recordPanel = nullptr;
    TAudioMixerWizardForm *m_wizard = nullptr;
    int m_designedWidth = 0, m_designedHeight = 0, m_designedComboLeft = 0;
    QString m_saveTitle;
    bool m_infoBuilt = false, m_listsFilled = false, m_closed = false, m_closedSent = false;
    bool m_updating = false;
    std::function<void()> m_placeInfo;
};

// The topology of an open mixer as the dump writes it, one item a line.
QStringList AudioMixerTopology(const TAudioMixer &Mixer);
// What the information page shows of one destination, line or control.
QStringList DescribeMixerDestination(const TAudioMixerDestination &Destination);
QStringList DescribeMixerLine(const TAudioMixerLine &Line);
QStringList DescribeMixerControl(const TAudioMixerControl &Control);

// The dialog's built-in texts (0 German, 1 English).
TTxtRscAbstract *CreateAudioMixerDialogTexts(int Language, QObject *Owner);

// Makes TAudioMixer::ShowDialog and its page and settings calls reach this
// dialog; the program and the tests call it once.
void RegisterAudioMixerDialog();
// The dialog a mixer shows now, nullptr when none.
TAudioMixerDialog *AudioMixerDialogOf(const TAudioMixer &Mixer);
