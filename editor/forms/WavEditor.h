#pragma once
// The editor window of one open document: an MDI child bound to one slot of
// the main window. It never owns the document; it changes the slot's store in
// place and tells its owner everything the owner must know through events,
// which the owner sets right after creating it. One class in files by
// concern:
//   WavEditor.cpp          creation, binding, settings, selection and cursor,
//                          peaks, closing
//   WavEditorForm.cpp      the pages, tool bars and menus of the window
//   WavEditorEdit.cpp      clipboard and undo
//   WavEditorFilter.cpp    filters over the selection and the DC offset tool
//   WavEditorControls.cpp  control state, status line, pages, context menu,
//                          layout commands
//   WavEditorView.cpp      what the editor asks of its wave view
//   WavEditorVolume.cpp    the volume page: scaling, fades and silence
//   WavEditorInsOvl.cpp    insert and overlay with crossfades and preview
//   WavEditorFormat.cpp    the format page: rate, resolution, channels
//   WavEditorSpeed.cpp     the speed page: speed, vinyl and pitch
//   WavEditorSpeedPreview.cpp  the speed page's live preview
//   WavEditorChannels.cpp  manual click repair and the channel swap
//   WavEditorWizard.cpp    the restoration wizard page
//
// Pages whose tools come with later work keep their place and rules and are
// hidden, or keep their controls disabled, by the flags of TWavEditorParts.

#include "editor/forms/EditorEdgeFade.h"
#include "foundation/forms/controls/VclxTypes.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QRadioButton;
class QTabWidget;
class QTimer;
class TDlgFilter;
class TEditorTrackList;
class TEditorTrackProcessor;
class TTrackProcessorImportCDROMinfo;
class TKlsEditorTrackAssistentForm;
class TKlsLoudness;
class TKlsLoudnessConfigDialog;
class TWavEditorDlgInsOvl;
class TFilterForm;
class TFilterSetup;
class TKlsClipBoard;
class TKlsUndo;
class TMenuStylerXP;
class TProgressBarForm;
class TRadioGroup;
class TRangeProgressWindow;
class TTrackSplit;
class TTxtRscAdapter;
class TVclxButton;
class TVclxHTrackBar;
class TVclxSpinEdit;
struct TCfg;
struct TWav;
struct TConvertJob;

// The editor's tools that exist today. A tool of later work keeps its
// control-state rule and stays disabled (or its page hidden) until then.
struct TWavEditorParts {
    static constexpr bool Wizard = true;         // restoration wizard page
    static constexpr bool FilterChooser = true;  // the filter page's chooser
    static constexpr bool Volume = true;         // scaling, fades, silence, loudness
    static constexpr bool FormatConversion = true;
    static constexpr bool SpeedPitch = true;
    static constexpr bool InsertOverlay = true;  // insert/overlay and special paste
    static constexpr bool ManualClickRepair = true;
    static constexpr bool FlipChannels = true;
    static constexpr bool TrackProcessor = true; // track page, own track split, track assistant
};

class TWavSubEditor;

class TWavEditor : public QWidget {
    Q_OBJECT
public:
    // The window of a document inside Area (a window of its own without one).
    explicit TWavEditor(QMdiArea *Area = nullptr);
    // The same, at the given place when Width and Height are above 0.
    TWavEditor(QMdiArea *Area, int Left, int Top, int Width, int Height);
    ~TWavEditor() override;

    // ---- set by the owner before BindWav
    TWav *Wav = nullptr;
    TCfg *Cfg = nullptr;
    // The program's wave clipboard (owned by the main window).
    TKlsClipBoard *ClipBoard = nullptr;
    TMenuStylerXP *MenuStyler = nullptr;
    int Tag = 0; // the slot index

    // ---- events (each called only when set)
    TNotifyEvent OnEditorClose;
    std::function<void(QObject *Sender, int Channel, bool Selected)> OnChannelSelect;
    std::function<void(QObject *Sender, int32_t Sample)> OnPositionChange;
    TNotifyEvent OnLengthChange;
    std::function<void(QObject *Sender, bool Enabled)> OnControlsEnable;
    TNotifyEvent OnProcessStart;
    TNotifyEvent OnProcessEnd;
    TNotifyEvent OnTrackModeStart;
    TNotifyEvent OnTrackModeEnd;
    TNotifyEvent OnEditorActivate;
    TNotifyEvent OnStartPlayback;
    TNotifyEvent OnStopPlayback;
    std::function<void(QObject *Sender, bool &Cancel, bool &KeepModified)> OnCloseQueryDocument;
    std::function<void(QObject *Sender, bool &Saved)> OnSaveOnClose;
    std::function<void(QObject *Sender, bool Stereo, bool MonoDiff)> OnSplitChannels;
    std::function<void(QObject *Sender, TTrackSplit *Split)> OnSplitTracks;
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnFormatChange;
    TNotifyEvent OnSaveDocument;
    TNotifyEvent OnSaveDocumentAs;
    std::function<void()> OnReleaseStores;
    TNotifyEvent OnColorsChange;

    // ---- creation and binding
    void BindWav(bool ReadPeakFile);
    void WavChanged();
    void UpdateCaption();
    // The MDI frame around the editor, or the editor itself without one.
    QWidget *Frame() const;

    // The close question of the window without closing it (the main window
    // asks every editor before the program ends).
    bool CanClose();

    // ---- selection, cursor, view
    bool HasSelection() const;
    void GetSelectedRange(int32_t &Start, int32_t &Stop) const;
    void SetSelection(int32_t From, int32_t To);
    void SelectRange(int32_t From, int32_t To, bool ZoomOut);
    void EditSelectNone();
    void SetPosition(int32_t Sample);
    int32_t GetPosition() const;
    void SetPositionMs(qint64 Ms);
    qint64 GetPositionMs() const;
    void SetPlaying(bool Playing);
    bool IsPlaying() const { return FPlaying; }
    void ClearView();
    void RedrawWave();
    void ClearTracks();
    void SetTrack(int Index, int32_t Start, int32_t Stop);
    void ZoomIn();
    void ZoomOut();
    void ZoomToSelection();
    void ZoomOutFull();
    // A wheel turn: the high word's sign gives the direction, flag 8 of the
    // low word (Ctrl) zooms instead of scrolling.
    void HandleMouseWheel(qint64 Param1);
    bool IsChannelSelected(int Channel) const;
    bool IsEditorPageActive() const;
    void ExtendView(int32_t Extra, int32_t Tail);
    void SetDisplayOnly(bool On);
    void StopPreviews();

    // ---- control state and status line
    void SetEditEnabled(bool Enabled);
    void UpdateControls(bool Enabled);
    void UpdateControlsQuiet(bool Enabled);
    void ShowStatus(const QString &Text = QString(), int Percent = 0);
    void CloseStatusProgress();
    void pgcChange();
    bool pgcChanging();

    // ---- clipboard and undo
    void ClearUndo();
    void EditUndo();
    void EditRedo();
    void EditCopy();
    void EditCut();
    void EditPaste();
    void EditSpecialPaste();
    void EditDelete();
    void EditSelectAll();
    bool SaveUndo(int32_t Start, int32_t Stop);
    bool AskUndoAfterCancel(const QString &Caption);
    TKlsUndo *UndoManager = nullptr;

    // ---- filters
    // Runs a form the caller made over the selection (no edge crossfade); the
    // form's result, 0 without form, selection or undo entry.
    int ApplyFilter(TFilterForm *FilterForm);
    // A filter's settings run over the selection with no window at all (the
    // remote control), otherwise as ApplyFilter.
    int ApplyFilter(const TFilterSetup &Setup);
    // Runs the built-in filter of this id over the selection as the filter
    // page does (undo entry, edge crossfades of [Editor] FilterFading);
    // false for an unknown id or when the run did not finish. The filter
    // runs from its stored settings; no filter window opens.
    bool ApplyFilterById(const QString &Id);
    // The run of the filter page: Form over the selection (the whole
    // document without one) with an undo entry and soft edges of FadingMs at
    // both ends that do not touch the document's ends. True when the form
    // processed the whole range.
    bool RunFilterOnSelection(TFilterForm *Form, int FadingMs);
    // The same run of a filter's settings, its progress in the editor's
    // progress window.
    bool RunFilterOnSelection(const TFilterSetup &Setup, int FadingMs);
    // A "pseudostereo" plug-in on a mono document: asks, then converts the
    // document to stereo (same rate and resolution) through the format page;
    // true when the document is stereo afterwards.
    static bool IsPseudoStereoForm(TFilterForm *Form);
    bool ConvertToStereoForPseudoStereo();

    // ---- volume page (WavEditorVolume.cpp)
    void BtnAutoScaleClick();
    void BtnFadeInClick();
    void BtnFadeOutClick();
    void BtnSilenceClick();
    void BtnInsertSilenceClick();
    // The remote control's entries: each runs only while its button is enabled.
    void EditScaleVolume(int Percent);
    void EditFadeIn(int Percent, bool Log);
    void EditFadeOut(int Percent, bool Log);
    void EditSilence();
    // Start < 0: the selected range.
    void FillSilence(int32_t Start, int32_t Stop, bool WithUndo);
    // The scaling engine of the page and its settings panel.
    std::unique_ptr<TKlsLoudness> Loudness;
    TKlsLoudnessConfigDialog *LoudnessPanel = nullptr;
    // The open quick window of a tool bar button, or null.
    QWidget *QuickWindow = nullptr;
    QCheckBox *cbDoNotShowAgain = nullptr;

    // ---- insert and overlay (WavEditorInsOvl.cpp)
    void BtnInsOvlFileClick();
    void BtnInsOvlEditorClick();
    void BtnInsOvlClipBoardClick();
    // Fills and shows the dialog modally; true on OK.
    bool ShowInsOvlDialog(QWidget *Button, const QString &Title, bool Centered, bool CanChangeMode, bool OverlayMode,
                          bool Stereo, int32_t Offset, int32_t Size, class TWavTmp *Store);
    // The operation the dialog chose, or with Preview its sound only.
    void InsertWithCrossfade(bool Preview);
    void OverlayMix(const QString &Caption, bool Preview);
    // The dialog's preview request, run once the request's click has finished.
    void WMInsOvlPreview();
    // Inserts or overlays Size frames of Store from Offset as the tab's
    // buttons choose, after the dialog; Title names the source.
    void InsertOrOverlay(QWidget *Button, const QString &Title, const QString &OverlayCaption, bool Centered,
                         bool CanChangeMode, bool Stereo, int32_t Offset, int32_t Size, class TWavTmp *Store);
    TWavEditorDlgInsOvl *InsOvlDialog = nullptr;
    QMenu *SelectEditorPopupMenu = nullptr;

    // ---- restoration wizard page (WavEditorWizard.cpp)
    void ShowWizardPage();
    // The RIAA plug-in is there in version 6.40 or later; ShowErrors says
    // why not in a message box.
    bool CheckRiaaPlugin(bool ShowErrors);
    // Forgets the program-wide answer of CheckRiaaPlugin.
    static void ResetRiaaPluginCheck();
    void BtnWizardApplyClick();
    void BtnWizardSaveClick();
    void BtnWizardPreprocessSetupClick();
    // Step 1 clicks, 2 rumble, 3 noise.
    void BtnWizardFilterSetupClick(int Step);
    void cbWizardPreprocessClick();
    QCheckBox *cbWizardPreprocess = nullptr, *cbWizardClicks = nullptr, *cbWizardRumble = nullptr,
              *cbWizardNoise = nullptr;
    TVclxButton *BtnWizardPreprocessSetup = nullptr, *BtnWizardClickSetup = nullptr, *BtnWizardRumbleSetup = nullptr,
                *BtnWizardNoiseSetup = nullptr, *BtnWizardApply = nullptr, *BtnWizardSave = nullptr;
    QLabel *ImgWizardPreprocess = nullptr, *ImgWizardClicks = nullptr, *ImgWizardRumble = nullptr,
           *ImgWizardNoise = nullptr, *ImgWizardChk = nullptr;
    // The wizard's next step once the filter page's run has finished.
    std::function<void()> WizardContinuation;

    // ---- track mode and track editing (WavEditorTracks.cpp)
    // Makes the track processor on the track page; set by the program (the
    // track processor stands above the editor). Without one, track mode
    // edits the editor's marks alone.
    static std::function<TEditorTrackProcessor *(TWavEditor *Editor, QWidget *Page)> TrackProcessorFactory;
    TEditorTrackProcessor *TrackProcessor = nullptr;
    // The track marks of track mode and of the own track split (one list:
    // the two modes never run together), numbered from 1; CurrentTrack 0:
    // none.
    std::unique_ptr<TEditorTrackList> Tracks;
    int CurrentTrack = 0;
    TKlsEditorTrackAssistentForm *TrackAssistant = nullptr;
    TKlsEditorTrackAssistentForm *SplitAssistant = nullptr;
    void StartTrackMode(int Method);
    // Track mode over an audio CD's document: Info (may be none) names the
    // disc's tracks for the session; it is read while the session starts.
    void StartTrackModeCD(const TTrackProcessorImportCDROMinfo *Info);
    const TTrackProcessorImportCDROMinfo *TrackCDInfo = nullptr;
    void BtnTrackModeClick();
    void SetTrackMode(bool On);
    void OpenTrackProcessor();
    // The track processor's events: closed, and editing allowed or not.
    void TrackProcessorClosed();
    void TrackProcessorEditEnable(bool On);
    // The samples changed: an open track processor's level scan is stale.
    void DropTrackScan();
    void MnuTrkProCloseClick();
    void MnuTrkProDisableClick();
    // A boundary at the cursor; the question appears at the screen point.
    void SetTrackStartAt(int ScreenX, int ScreenY);
    void SetTrackStopAt(int ScreenX, int ScreenY);
    void SplitTrackAt(int32_t P);
    void AddTrackAt(int32_t P, bool AsStop);
    void DeleteCurrentTrack();
    void EraseTracks();
    // Selects mark Index (the view's selection, the track processor's and
    // the assistant's current track).
    void SelectTrack(int Index);
    void ShowTrackAssistant(bool Force);
    void FillTrackAssistant();
    void TrackAssistantCommand(QObject *Sender, int Command, int Index);
    void BtnTrackAssiClick();
    // The marks changed: the view, the track processor and the assistant
    // follow.
    void TracksChanged();
    TVclxButton *BtnTrackAssi = nullptr;
    QMenu *TrkProPopup = nullptr, *TrackAssiPopupMenu = nullptr;
    QAction *MnuTrkProDisable = nullptr, *MnuTrkProClose = nullptr, *MnuTrackStart = nullptr, *MnuTrackStop = nullptr,
            *MnuTrackSplit = nullptr, *MnuDeleteTrack = nullptr, *MnuEraseTracks = nullptr,
            *MnuOpenTrackAssistent = nullptr, *MnuBackToTrackProcessor = nullptr;

    // ---- own track split and track preview (WavEditorTrackSplit.cpp)
    void BtnTrackScanClick();
    void BtnTrackExpressWizardClick();
    void SplitAssistantCommand(QObject *Sender, int Command, int Index);
    void SplitAssistantClosed();
    // Yes 6, No 7, Cancel 2.
    int FinishTrackSplit();
    // 6 when every mark was played, 2 when cancelled or without marks.
    int PreviewTracks();
    void PreviewNextTrack();
    void PreviewPrevTrack();
    bool IsPreviewingTracks() const { return FPreviewingTracks; }
    int SplitTrackCount() const;
    TVclxSpinEdit *sedPause = nullptr, *sedMinTrackLen = nullptr, *sedTrigger = nullptr;
    QCheckBox *cbTriggerLevelAuto = nullptr;
    TVclxButton *BtnTrackScan = nullptr, *BtnTrackExpressWizard = nullptr;

    // ---- peaks and colours
    void StorePeakFile();
    void DisablePeaks();
    bool ProcessPeaks();
    void ReloadColors();
    void RefreshColors();

    // The text of a key of "klseditor.txr".
    QString Text(const QString &Key) const;

    // ---- state
    bool TrackMode = false;
    bool TrackProcessorDetached = false;
    bool TrackProcessorEditing = false;
    bool SplitMode = false;
    bool DisplayOnly = false;
    bool WizardRunning = false;
    bool Closing = false;
    bool Bound = false;
    bool ControlsEnabled = true;
    bool ControlsUpdateAllowed = true;
    bool FireControlsEvent = true;
    bool RangeError = false;
    QString RangeErrorText;
    int VolumeMode = 0; // 0 per cent, 1 dB
    bool TimeMode = true;
    QRect PlacedRect;
    int TrackMethod = 0;
    TProgressBarForm *ProgressWindow = nullptr;
    // The progress window is the status line's own (a conversion's), not an
    // operation's such as the track scan or preview, which close it themselves.
    bool ProgressFromStatus = false;

    // ---- controls (built in WavEditorForm.cpp)
    QTabWidget *pgc = nullptr;
    // The waveform of the document, below the pages.
    TWavSubEditor *SubEditor = nullptr;
    QWidget *TabWizard = nullptr, *TabEditor = nullptr, *TabFilter = nullptr, *TabVolCtrl = nullptr,
            *TabFmtCvt = nullptr, *TabFmtSpeed = nullptr, *TabExtra = nullptr, *TabTrkPro = nullptr;
    QWidget *EditControlPanel = nullptr;
    QWidget *EditPanel = nullptr;
    QWidget *ManualClickRepairPanel = nullptr;
    QLabel *StatusBar = nullptr;
    TVclxButton *BtnCut = nullptr, *BtnCopy = nullptr, *BtnPaste = nullptr, *BtnSpecialPaste = nullptr,
                *BtnDelete = nullptr, *BtnUndo = nullptr, *BtnRedo = nullptr, *BtnDeleteClipBoard = nullptr,
                *BtnDeleteUndoBoard = nullptr, *BtnSelectAll = nullptr, *BtnScan = nullptr, *BtnFilter = nullptr,
                *BtnManualClick = nullptr, *BtnTrackMode = nullptr, *BtnAlign = nullptr, *BtnAxis = nullptr;
    TVclxButton *BtnClickRepairL = nullptr, *BtnClickRepairR = nullptr, *BtnClickRepairLR = nullptr;
    TVclxButton *BtnToolBarAutoScale = nullptr, *BtnToolBarFadeIn = nullptr, *BtnToolBarFadeOut = nullptr,
                *BtnToolBarSilence = nullptr, *BtnToolBarInsertSilence = nullptr;
    QLabel *lblFrom = nullptr, *lblTo = nullptr, *lblManualClickTooMuchPoints = nullptr;
    QLineEdit *edFrom = nullptr, *edTo = nullptr;
    // Filter page.
    QLabel *TabFilterNoSelectLabel = nullptr;
    TVclxButton *BtnSelectAll2 = nullptr;
    // Volume page.
    QTabWidget *pgcVol = nullptr;
    QWidget *TabVolScale = nullptr, *TabVolFade = nullptr, *TabVolSilence = nullptr;
    QWidget *VolScaleNoSelectPanel = nullptr, *VolScaleShowToolBarPanel = nullptr;
    TVclxButton *BtnSelectAll3 = nullptr, *BtnAutoScale = nullptr, *BtnFadeIn = nullptr, *BtnFadeOut = nullptr,
                *BtnSilence = nullptr, *BtnInsertSilence = nullptr;
    TVclxSpinEdit *sedFadeIn = nullptr, *sedFadeOut = nullptr, *sedSilenceTime = nullptr;
    QLabel *FadeInUnitLabel = nullptr, *FadeOutUnitLabel = nullptr, *SilenceTimeUnitLabel = nullptr;
    QCheckBox *cbFadeLog = nullptr;
    // The tool bar boxes of each sub-page (all four of a kind kept equal).
    QCheckBox *cbShowVolumeInToolBar[4] = {}, *cbShowVolumeInToolBarQuick[4] = {};
    bool QuickDirect = false;
    QRadioButton *rbZeroSamples = nullptr, *rb80dbNoise = nullptr;
    // Conversion pages.
    TVclxButton *BtnFmtCvtStart = nullptr, *BtnFmtSpeedStart = nullptr, *BtnFmtVinyl = nullptr,
                *BtnFmtSpeed = nullptr, *BtnFmtPitch = nullptr, *BtnFmtSpeedPreview = nullptr;
    // Format page: the document's format (display only) and the target.
    QWidget *FmtCvtSrcPanel = nullptr;
    TRadioGroup *rgSrcFrequency = nullptr, *rgSrcBits = nullptr, *rgSrcSound = nullptr;
    TRadioGroup *rgDesFrequency = nullptr, *rgDesBits = nullptr, *rgDesSound = nullptr;
    QCheckBox *cbDesFloat = nullptr;
    // Speed page.
    QTabWidget *pgcSpeed = nullptr;
    QWidget *tsFmtSpeed = nullptr, *tsFmtVinyl = nullptr, *tsFmtPitch = nullptr;
    TVclxSpinEdit *sedFmtSpeedSource = nullptr;
    TVclxHTrackBar *FmtSpeedTrackBar = nullptr, *FmtPitchTrackBar = nullptr, *FmtFinePitchTrackBar = nullptr;
    QLabel *FmtCvtSpeedLabel = nullptr, *FmtSpeedDestiLabel = nullptr, *FmtPitchPanel = nullptr,
           *FmtFinePitchPanel = nullptr, *FmtSpeedPreviewInfoLabel = nullptr, *DiracLENoticeLabel = nullptr;
    QCheckBox *cbHoldPitch = nullptr, *FmtCbFinePitch = nullptr, *FmtCbPreviewMono = nullptr;
    TRadioGroup *rgSrcVinyl = nullptr, *rgDesVinyl = nullptr;
    QRadioButton *rbTransposeKlarisonic = nullptr, *rbTransposeDiracLE = nullptr;
    QComboBox *FmtCbxTransposerQuality = nullptr;
    // The speed controls' shared pieces that move to the visible sub-page.
    QWidget *FmtSpeedShared = nullptr;
    // Extra page.
    QTabWidget *pgcExtra = nullptr;
    QWidget *TabxTrackSplit = nullptr, *TabxDataCorrection = nullptr, *TabxSplitChannels = nullptr,
            *TabxFlipChannels = nullptr, *TabxInsOvl = nullptr;
    TVclxButton *BtnDCOffset = nullptr, *BtnSplitLR = nullptr, *BtnFlipChannels = nullptr,
                *BtnInsOvlFile = nullptr, *BtnInsOvlEditor = nullptr, *BtnInsOvlClipBoard = nullptr;
    QCheckBox *cbSplitLRStereo = nullptr, *cbSplitLRMonoDiff = nullptr;
    QRadioButton *rbInsertFadeData = nullptr, *rbOverlayFadeData = nullptr;
    // Menus.
    QMenu *CopyCutPastePopupMenu = nullptr, *SaveAsPopupMenu = nullptr, *pgcPopupMenu = nullptr,
          *AxisPopupMenu = nullptr;
    QAction *PopMnuCut = nullptr, *PopMnuCopy = nullptr, *PopMnuPaste = nullptr, *PopMnuDelete = nullptr,
            *PopMnuSaveAs = nullptr, *PopMnuSaveAs1 = nullptr;
    QAction *MnuTabAlignTop = nullptr, *MnuTabAlignBottom = nullptr;
    QAction *MnuAxisTime = nullptr, *MnuAxisSample = nullptr, *MnuAxisPercent = nullptr, *MnuAxisDB = nullptr;
    // Timers.
    QTimer *ChkTimer = nullptr;
    QTimer *TmrFollowFilter = nullptr;
    // The filter page's chooser, made on the first visit of the page (a
    // child of the editor).
    TDlgFilter *FilterDialog = nullptr;

    // ---- handlers (named as on the form)
    void BtnCutClick();
    void BtnCopyClick();
    void BtnDeleteClick();
    void BtnPasteClick();
    void BtnSpecialPasteClick();
    void BtnUndoClick();
    void BtnRedoClick();
    void BtnDeleteClipBoardClick();
    void BtnDeleteUndoBoardClick();
    void BtnSelectAllClick();
    void BtnSelectAll2Click();
    void BtnScanClick();
    void BtnDCOffsetClick();
    void BtnSplitLRClick();
    // Format page (WavEditorFormat.cpp).
    void ShowSourceFormat();
    void rgDesBitsClick();
    void BtnFmtCvtStartClick();
    void ConvertFormat();
    // Speed page (WavEditorSpeed.cpp).
    void BtnFmtSpeedClick();
    void BtnFmtVinylClick();
    void BtnFmtPitchClick();
    void BtnFmtSpeedStartClick();
    void sedFmtSpeedSourceChange();
    void FmtSpeedTrackBarChange();
    void cbHoldPitchClick();
    void rgSrcVinylClick();
    void FmtPitchTrackBarChange();
    void FmtFinePitchTrackBarChange();
    void FmtCbFinePitchClick();
    void rbTransposeKlarisonicClick();
    void rbTransposeDiracLEClick();
    void FmtCbxTransposerQualityChange();
    void LoadTransposerSettings();
    void ConvertVinylSpeed();
    void ConvertSpeed();
    void ShiftPitch();
    // The live preview (WavEditorSpeedPreview.cpp): runs while its button is
    // down, posted to itself so the click returns first.
    void BtnFmtSpeedPreviewClick();
    void FmtCbPreviewMonoClick();
    void RunSpeedPreview(bool Continue);
    bool SpeedPreviewRunning() const;
    bool InsOvlPreviewRunning() const { return FPreviewRunning; }
    // Manual click repair and channel swap (WavEditorChannels.cpp).
    void BtnManualClickClick();
    void BtnClickRepairLClick();
    void BtnClickRepairRClick();
    void BtnClickRepairLRClick();
    bool RepairClickManually(int Channel, bool WithUndo);
    void BtnFlipChannelsClick();
    void BtnAlignClick();
    void BtnAxisClick();
    void MnuTabAlignClick(int Align);
    void MnuAxisClick(QAction *Item);
    void edFromChange();
    void edToChange();
    void ChkTimerTimer();
    void TmrFollowFilterTimer();
    void ViewRightClick(QWidget *PaintBox, int X, int Y);
    void TabExtraResize();
    void WMFilterApply();
    // The chooser's apply button: the editor page comes to the front and the
    // run starts once the click has finished.
    void RequestFilterApply();
    void SelectAllForFilter();

    // Applies a page layout: tabs 0 top, 1 bottom, 2 left, 3 right.
    void ApplyTabAlign(int Align);
    // Tool bars at the top or the bottom of the editor page.
    void ApplyControlBarAlign(bool Top);

protected:
    void closeEvent(QCloseEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void FormCreate();
    void BuildForm();
    void BuildEditorPage();
    void BuildOtherPages();
    void BuildMenus();
    void BuildFormatPage();
    void BuildSpeedPage();
    void BuildChannelTools();
    void BindHandlers();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void ReadSettings();
    void WriteEditorSetting(const QString &Key, int Value);
    void ApplyStartZoom();
    void ShowRangeEdits();
    void RangeEditChanged(bool IsFrom);
    // Runs pgcChanging and switches only when allowed.
    bool SwitchPage(QWidget *Page);
    // Makes the filter page's chooser on first use.
    void CreateFilterDialog();
    // The page control changed its page: a refused change is taken back.
    void PageChanged();

    // Volume page (WavEditorVolume.cpp).
    void BuildVolumePage();
    void BindVolumeHandlers();
    void ReadVolumeSettings();
    // Shows the fade levels in the level unit of the axis menu.
    void ShowVolumeUnits();
    void SetShowVolumeInToolBar(bool On);
    void SetShowVolumeInToolBarQuick(bool On);
    void ToolBarVolumeClick(TVclxButton *PageButton);
    // The quick window of a tool bar button: the page's controls for that
    // button, borrowed into a small window under it until it closes.
    void ShowQuickPopup(TVclxButton *ToolButton, TVclxButton *PageButton);
    void CloseQuickPopup();
    struct TBorrowed {
        QWidget *Control;
        class QGridLayout *Home;
        int Row, Column, RowSpan, ColumnSpan;
    };
    std::vector<TBorrowed> FBorrowed;
    qint64 FQuickClosedAt = -1000;
    // The remote control's fade: level in per cent, then the button.
    void RemoteFade(TVclxButton *Button, TVclxSpinEdit *Level, int Percent, bool Log);
    void AutoScaleSelection();
    void FadeSelection(bool FadeIn, int Level);
    void InsertSilence();
    // The steps of a level tool's loop: cursor, status text and progress,
    // window messages and the progress window's Cancel, at block boundaries.
    std::function<void(int32_t, int, bool &)> LevelLoopStep(const QString &Caption, int From, int To);
    void BeginLevelLoop();
    // EndSignal: a long run ends with the end-of-job sound.
    void EndLevelLoop(int32_t Cursor, bool EndSignal);
    bool FVolumeGuard = false;
    bool FPreviewStop = false;
    bool FPreviewRunning = false;
    // The file the insert/overlay file question gave last.
    QString FInsOvlLastFile;
    // A start asked for while a preview ran: run once that one returns.
    bool FPreviewPending = false;
    void BindInsOvlHandlers();
    // The result of the chosen operation from the needle on, into a device.
    void PlayInsOvlPreview(bool Overlay);

    // Restoration wizard (WavEditorWizard.cpp).
    void BuildWizardPage();
    void ReadWizardSettings();
    void WizardPageEntered();
    QString RiaaPluginProblemText(const QString &Break) const;
    bool RunWizardPreProcessStep();
    bool RunWizardPreProcess(QString &Error);
    // Runs the filter steps from Step on (1 clicks, 2 rumble, 3 noise).
    void WizardStep(int Step);
    void FinishWizard();
    void RunWizardStep(int Step, std::function<void()> Next);
    bool SelectWizardFilter(int Step);
    // The filter page's run ended (Finished: not cancelled).
    void WizardFilterDone(bool Cancelled);
    QLabel *FWizardPicture = nullptr;
    QCheckBox *FWizardBox = nullptr;

    // Clipboard and undo (WavEditorEdit.cpp).
    // The menu and remote entries: a button's action only while it is enabled.
    void RunIfEnabled(TVclxButton *Button, void (TWavEditor::*Handler)());
    bool ConfirmChannelSelection();
    void EditRange(bool ToClipboard, bool Remove);
    void PasteAtCursor();
    void UndoRedo(bool Redo);
    void GrowView(int32_t N);
    void AfterInsert(int32_t P, int32_t Count);

    // Filters (WavEditorFilter.cpp).
    // Runs the prepared form with the cursor following it; the cursor comes
    // back where it was. Modified: the form wrote.
    bool RunFilterForm(TFilterForm *Form, bool &Modified);
    void AfterFilterRun(bool Modified);
    void ZoomOutFullAndStatus();
    void PrepareFilterForm(TFilterForm *Form, int32_t Start, int32_t Stop);
    // The frames Start..Stop (inclusive) through Run, Modified telling
    // whether the store was written; true when the whole range was done.
    using TSelectionRun = std::function<bool(int32_t Start, int32_t Stop, bool &Modified)>;
    // The steps of ApplyFilter around the run: the undo entry, no soft edges.
    int ApplyOnSelection(const TSelectionRun &Run);
    // The steps of the filter page around the run: undo entry, soft edges.
    bool RunOnSelection(int FadingMs, const TSelectionRun &Run);
    // Setup's job over Start..Stop with the document's format and the
    // selected channels; Progress shows its percentage in the progress
    // window.
    bool RunFilterSetup(const TFilterSetup &Setup, int32_t Start, int32_t Stop, bool Progress, bool &Modified);

    // Conversions (WavEditorFormat.cpp): the warning that they cannot be
    // undone, the start of a run, the store conversion with the progress
    // window (the new store replaces the document's only when the run
    // finished), and what the view takes after a change.
    bool ConfirmConversion();
    void BeginConversion(const QString &Caption);
    bool ConvertDocumentStore(const TConvertJob &Job, int32_t Target, const QString &Caption);
    void ShowConvertedDocument();
    void EndConversion(TVclxButton *StartButton, bool FormatChanged);
    // Runs progress for a long tool: status, messages, the progress window's
    // cancel; false when StartButton (if any) was released or cancel came.
    bool ToolProgress(const QString &Caption, int Percent, TVclxButton *StartButton);
    void SpeedVisibility();
    bool FSpeedGuard = false;
    struct TSpeedPreview;
    TSpeedPreview *FSpeedPreview = nullptr;
    void SetupSpeedPreview();
    void SpeedPreviewLoop();
    // Frees the preview; Free also resets the time and the controls.
    void FreeSpeedPreview();
    void DeleteSpeedPreview();
    // A parameter changed: a running preview converts again.
    void RestartSpeedPreview();

    // Track mode (WavEditorTracks.cpp).
    void BuildTrackControls();
    // The track processor's page takes the whole window; on the other pages
    // the page control keeps only what the page shown needs and the
    // waveform gets the rest.
    void FitTrackProcessorPage();
    // A window not maximised grows towards what the track processor asks
    // for, within the document area.
    void GrowForTrackProcessor();
    void FillAssistantList(TKlsEditorTrackAssistentForm *Assistant);
    void TrackPageEntered();
    void TrackCursorMoved();
    // True when it told the owner of the new selection.
    bool TrackSelectionChanged();
    // Mark Index takes Start..Stop; Select: the range becomes the selection.
    void SetProcessorTrack(int Index, int32_t Start, bool Select, int32_t Stop);
    void SetBoundaryAt(bool Start, int ScreenX, int ScreenY);
    // The marks of track mode or of the own track split are being edited.
    bool EditingTrackMarks() const;
    // Outside track editing a mark button moves one selection end to the
    // cursor.
    void MarkSelectionAtCursor(bool Start);
    QPoint AssistantCommandPoint(QObject *Sender) const;
    void PlaceInsideScreen(QWidget *Window) const;
    void SetTrackGrid(bool On);
    bool FTrackGuard = false;
    // Own track split (WavEditorTrackSplit.cpp).
    void BuildTrackSplitPage();
    bool ScanTracks(TTrackSplit &Split, bool Rescan);
    void FillSplitAssistant();
    bool WaitForSkip(qint64 Ms, bool &Skip);
    bool FPreviewingTracks = false;
    bool FPreviewSkipBack = false, FPreviewSkipForward = false;

    // Control state (WavEditorControls.cpp).
    bool RangeEditsValid(int64_t &From, int64_t &To) const;
    QString StatusLine() const;
    void ShowManualClickStatus();
    bool ClipBoardHasData() const;
    // Another editor window stands in the same document area.
    bool HasOtherEditor() const;

    // What the editor asks of its wave view (WavEditorView.cpp).
    void ViewBind();
    int32_t ViewSelStart() const;
    int32_t ViewSelStop() const;
    void ViewSetSelection(int32_t Start, int32_t Stop);
    int32_t ViewStart() const;
    int32_t ViewStop() const;
    void ViewSetNumSamples(int32_t N);
    void ViewSetStereo(bool Stereo);
    void ViewSetPosition(int32_t Sample);
    int32_t ViewPosition() const;
    bool ViewChannelSelected(int Channel) const;
    void ViewZoomToRange(int32_t From, int32_t To);
    void ViewZoomOutFull();
    void ViewZoomIn();
    void ViewZoomOut();
    void ViewScrollBy(int32_t Frames);
    double ViewZoomFactor() const;
    void ViewSetChannelSelected(int Channel, bool Selected);
    // The view's select button of Channel toggled.
    void ViewChannelSelect(int Channel, bool Selected);
    void ViewLevels(double Wave[2], double Selection[2]) const;
    void ViewSetZoomEnabled(bool Enabled);
    void ViewRedraw();

    // A long job that began at Started (kls::clock) has ended: the
    // end-of-job sound when it was long and the wizard is not running.
    void EndOfLongJob(qint64 Started);
    qint64 FJobStarted = 0;
    qint64 FWizardStarted = 0;

    TTxtRscAdapter *Texts = nullptr;
    std::unique_ptr<TRangeProgressWindow> FUndoProgress;
    TEdgeFrames FEdges;
    TFilterForm *FRunningFilter = nullptr;
    // The last filter form run reported a cancel.
    bool FFilterCancelled = false;
    QWidget *FPreviousPage = nullptr;
    QWidget *FCurrentPage = nullptr;
    bool FPageGuard = false;
    bool FStatusFromEmptyText = false;
    bool FShowingRanges = false;
    bool FClosed = false;
    bool FPeakFileDue = false;
    bool FBindDue = false; // the document changed while the window was hidden
    bool FPeaksDisabled = false;
    QMdiSubWindow *FFrame = nullptr;

    // The view's state until the wave view joins.
    int32_t FCursor = 0;
    bool FChannel[2] = {true, true};
    bool FPlaying = false;
};
