#pragma once
// The track processor's filter chain and volume page: the selected track's
// volume scaling before and after filtering and its chain of restoration
// filters, each entry with a settings profile and a repeat count; with
// "same settings for all tracks" every change goes to all tracks at once.
// The page only edits the track records; the run reads them.

#include <QObject>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QWidget;
class TTrackProcessorForm;
class TTrackProcessorSelectFilterForm;
class TTxtRscAdapter;
class TVclxButton;
class TVclxSpinEdit;
struct TTrackProcessorFilterEntry;
struct TTrackProcessorTrack;

class TTrackProcessorFilterPage : public QObject {
public:
    explicit TTrackProcessorFilterPage(TTrackProcessorForm &Form);

    // The page is shown: its controls follow the selected track.
    void PageShown();
    // The track list's selection changed.
    void ShowTrack();

    void ShowFilterChain();
    void ShowFilterEntry(TTrackProcessorTrack &Track, int Index);
    void ShowVolumeScaleInfo(const TTrackProcessorTrack &Track);
    void FillUserProfiles();
    void UpdateFilterButtons();
    void CopyOptionsToAllTracks();
    // The line of an entry in the chain list.
    static QString FilterLine(const QString &Name, const QString &Profile, int NumTimes);

    void cbVolStartClick();
    void cbVolFinalClick();
    void edVolStartChange();
    void edVolFinalChange();
    void BtnVolumeScaleConfigClick();
    void cbUseFiltersClick();
    void cbOptionsToAllTracksClick();
    void lboxFiltersClick();
    // True when the key was one of the chain's four.
    bool lboxFiltersKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    void BtnAddFilterClick();
    void BtnCfgFilterClick();
    void BtnDelFilterClick();
    void BtnUpFilterClick();
    void BtnDownFilterClick();
    void coboxFilterUserProfileChange();
    void coBoxFilterNumTimesChange();

    // The filter chooser's answer: a display or plug-in name, empty for
    // none. Tests script it; by default a list of every filter is shown.
    std::function<QString()> ChooseFilter;

    QWidget *Panel = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QCheckBox *cbVolStart = nullptr, *cbVolFinal = nullptr, *cbUseFilters = nullptr, *cbOptionsToAllTracks = nullptr;
    TVclxSpinEdit *sedVolStart = nullptr, *sedVolFinal = nullptr;
    TVclxButton *BtnVolumeScaleConfig = nullptr;
    QLabel *VolumeScaleInfoLabel = nullptr;
    QWidget *FilterParamsConfigPanel = nullptr, *FilterParamsListPanel = nullptr;
    QComboBox *coboxFilterUserProfile = nullptr, *coBoxFilterNumTimes = nullptr;
    TVclxButton *BtnAddFilter = nullptr, *BtnCfgFilter = nullptr, *BtnDelFilter = nullptr, *BtnUpFilter = nullptr,
                *BtnDownFilter = nullptr;
    QListWidget *lboxFilters = nullptr;

    QString Text(const QString &Key) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TTrackProcessorTrack *Selected() const;
    void VolumeBoxClick(bool Start);
    // The selected entry of the selected track; null without one or while
    // the code fills the controls.
    TTrackProcessorFilterEntry *SelectedEntry();
    // Change applied to the selected entry and, with "all tracks", to the
    // same filter at the same place of the other tracks.
    void EntryChanged(const std::function<void(TTrackProcessorFilterEntry &)> &Change);
    QString ChooseFilterDialog();
    void SelectLine(int Row);
    void AfterChainChange(int Row);

    TTrackProcessorForm &FForm;
    TTxtRscAdapter *FTexts = nullptr;
    // The code sets the controls: their handlers ignore the change.
    bool FFilling = false;
    bool FDuplicateAccepted = false;
    // Made at the first use, kept with the window.
    TTrackProcessorSelectFilterForm *FChooser = nullptr;
};
