/*
 * Edits the volume scaling and the filter chain of the track selected in the form's track list.
 * The constructor builds the controls on the form's tpParams page, and ShowTrack refills them
 * whenever the track row changes. The handlers write straight into the selected track, and several
 * of them also pass the options on to the other tracks while cbOptionsToAllTracks is checked.
 * FFilling is set while code changes the controls, so that the change handlers do not take this
 * for user input. Row n of lboxFilters stands for entry n of the track's Filters, and the chain
 * code depends on that match.
 */
#include "trackproc/forms/KlsTrackProcessorFilterPage.h"

#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorPageControls.h"
#include "trackproc/batch/forms/KlsTrackProSelFilter.h"
#include "trackproc/core/KlsTrackProcessorText.h"

#include "editor/forms/LoudnessConfigDialog.h"
#include "editor/core/KlsLoudness.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "platform/core/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {


// The form of a chain entry: a built-in filter by id, else a plug-in or a
// built-in filter by name.
std::unique_ptr<TFilterForm> makeFilterForm(QWidget *Owner, const QString &Name)
{
    TFilterForm *form = CreateFilterFormById(Owner, Name);
    if (!form)
        form = CreateFilterFormByName(Owner, Name);
    // The caller owns the form and can destroy it as soon as it has read what it needs, without
    // waiting for Owner to go.
    return std::unique_ptr<TFilterForm>(form);
}

} // namespace

// The form has to have its tpParams page and lboxTrackList before this runs, because both are used
// here. The page object is a child of the form and is deleted with it, so the reference FForm does
// not outlive its target.
TTrackProcessorFilterPage::TTrackProcessorFilterPage(TTrackProcessorForm &Form) : QObject(&Form), FForm(Form)
{
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QLatin1String(TrackProcessorTextFile));

    QWidget *page = Form.Page(tpParams);
    Panel = new QWidget(page);
    Panel->setObjectName(QStringLiteral("FilterPagePanel"));
    auto *column = new QVBoxLayout(Panel);
    column->setContentsMargins(0, 0, 0, 0);

    GroupBox2 = new QGroupBox(Text(QStringLiteral("GroupBox2")), Panel);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *volume = new QGridLayout(GroupBox2);
    cbVolStart = new QCheckBox(Text(QStringLiteral("cbVolStart")), GroupBox2);
    cbVolStart->setObjectName(QStringLiteral("cbVolStart"));
    cbVolFinal = new QCheckBox(Text(QStringLiteral("cbVolFinal")), GroupBox2);
    cbVolFinal->setObjectName(QStringLiteral("cbVolFinal"));
    // Both volumes are whole percentages from 1 to 100; the dialog behind BtnVolumeScaleConfig
    // gets them as a fraction instead.
    auto makePercent = [&](const char *Name) {
        auto *s = new TVclxSpinEdit(GroupBox2);
        s->setObjectName(QLatin1String(Name));
        s->SetMinValue(1);
        s->SetMaxValue(100);
        s->setMaximumWidth(70);
        return s;
    };
    sedVolStart = makePercent("sedVolStart");
    sedVolFinal = makePercent("sedVolFinal");
    BtnVolumeScaleConfig = MakeTrackProcessorButton(GroupBox2, "BtnVolumeScaleConfig", QStringLiteral("..."));
    BtnVolumeScaleConfig->setMinimumWidth(32);
    VolumeScaleInfoLabel = new QLabel(GroupBox2);
    VolumeScaleInfoLabel->setObjectName(QStringLiteral("VolumeScaleInfoLabel"));
    cbUseFilters = new QCheckBox(Text(QStringLiteral("cbUseFilters")), GroupBox2);
    cbUseFilters->setObjectName(QStringLiteral("cbUseFilters"));
    volume->addWidget(cbVolStart, 0, 0);
    volume->addWidget(sedVolStart, 0, 1);
    volume->addWidget(new QLabel(QStringLiteral("%"), GroupBox2), 0, 2);
    volume->addWidget(cbVolFinal, 1, 0);
    volume->addWidget(sedVolFinal, 1, 1);
    volume->addWidget(new QLabel(QStringLiteral("%"), GroupBox2), 1, 2);
    volume->addWidget(BtnVolumeScaleConfig, 0, 3, 2, 1);
    volume->addWidget(VolumeScaleInfoLabel, 0, 4, 2, 1);
    volume->addWidget(cbUseFilters, 2, 0, 1, 5);
    volume->setColumnStretch(4, 1);
    column->addWidget(GroupBox2);

    cbOptionsToAllTracks = new QCheckBox(Text(QStringLiteral("cbOptionsToAllTracks")), Panel);
    cbOptionsToAllTracks->setObjectName(QStringLiteral("cbOptionsToAllTracks"));
    cbOptionsToAllTracks->setChecked(true);
    column->addWidget(cbOptionsToAllTracks);

    FilterParamsConfigPanel = new QWidget(Panel);
    FilterParamsConfigPanel->setObjectName(QStringLiteral("FilterParamsConfigPanel"));
    auto *config = new QGridLayout(FilterParamsConfigPanel);
    config->setContentsMargins(0, 0, 0, 0);
    auto *profileLabel = new QLabel(Text(QStringLiteral("LabelFilterUserProfile")), FilterParamsConfigPanel);
    profileLabel->setObjectName(QStringLiteral("LabelFilterUserProfile"));
    coboxFilterUserProfile = new QComboBox(FilterParamsConfigPanel);
    coboxFilterUserProfile->setObjectName(QStringLiteral("coboxFilterUserProfile"));
    coboxFilterUserProfile->setMinimumWidth(30);
    auto *timesLabel = new QLabel(Text(QStringLiteral("LabelFilterNumTimes")), FilterParamsConfigPanel);
    timesLabel->setObjectName(QStringLiteral("LabelFilterNumTimes"));
    coBoxFilterNumTimes = new QComboBox(FilterParamsConfigPanel);
    coBoxFilterNumTimes->setObjectName(QStringLiteral("coBoxFilterNumTimes"));
    // The blank first item makes the index equal to the count, so "3 x" has index 3. Index 0 is
    // what shows when no chain line is selected. Handlers and FillUserProfiles use the index as
    // the number directly, so no item may be inserted before or between these.
    coBoxFilterNumTimes->addItem(QString());
    for (int i = 1; i <= 20; ++i)
        coBoxFilterNumTimes->addItem(QString::number(i) + QStringLiteral(" x"));
    coBoxFilterNumTimes->setMaxVisibleItems(20);
    config->addWidget(profileLabel, 0, 0);
    config->addWidget(coboxFilterUserProfile, 0, 1);
    config->addWidget(timesLabel, 0, 2);
    config->addWidget(coBoxFilterNumTimes, 0, 3);
    config->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout();
    BtnAddFilter = MakeTrackProcessorButton(FilterParamsConfigPanel, "BtnAddFilter", Text(QStringLiteral("BtnAddFilter")));
    BtnCfgFilter = MakeTrackProcessorButton(FilterParamsConfigPanel, "BtnCfgFilter", Text(QStringLiteral("BtnCfgFilter")));
    BtnDelFilter = MakeTrackProcessorButton(FilterParamsConfigPanel, "BtnDelFilter", Text(QStringLiteral("BtnDelFilter")));
    BtnUpFilter = MakeTrackProcessorButton(FilterParamsConfigPanel, "BtnUpFilter", Text(QStringLiteral("BtnUpFilter")));
    BtnDownFilter = MakeTrackProcessorButton(FilterParamsConfigPanel, "BtnDownFilter", Text(QStringLiteral("BtnDownFilter")));
    // Moving entries on a row of its own: the five in one row need more
    // than a small editor's width.
    auto *order = new QHBoxLayout();
    for (TVclxButton *b : {BtnAddFilter, BtnCfgFilter, BtnDelFilter})
        buttons->addWidget(b);
    buttons->addStretch();
    for (TVclxButton *b : {BtnUpFilter, BtnDownFilter})
        order->addWidget(b);
    order->addStretch();
    config->addLayout(buttons, 1, 0, 1, 4);
    config->addLayout(order, 2, 0, 1, 4);
    column->addWidget(FilterParamsConfigPanel);

    FilterParamsListPanel = new QWidget(Panel);
    FilterParamsListPanel->setObjectName(QStringLiteral("FilterParamsListPanel"));
    auto *list = new QVBoxLayout(FilterParamsListPanel);
    list->setContentsMargins(0, 0, 0, 0);
    lboxFilters = new QListWidget(FilterParamsListPanel);
    lboxFilters->setObjectName(QStringLiteral("lboxFilters"));
    // The list box's key presses pass through eventFilter first, which gives the chain its
    // keyboard shortcuts.
    lboxFilters->installEventFilter(this);
    list->addWidget(lboxFilters);
    column->addWidget(FilterParamsListPanel, 1);

    // The panel goes into a new row below whatever the page's grid already holds, across two
    // columns. Any other layout just gets it appended.
    if (auto *grid = qobject_cast<QGridLayout *>(page->layout()))
        grid->addWidget(Panel, grid->rowCount(), 0, 1, 2);
    else if (page->layout())
        page->layout()->addWidget(Panel);

    // The check boxes use clicked, which Qt sends for user actions but not for setChecked, so
    // ShowTrack can set them without starting these handlers. The spin edits and combo boxes can
    // report changes made by code too and rely on FFilling.
    connect(cbVolStart, &QCheckBox::clicked, this, [this] { cbVolStartClick(); });
    connect(cbVolFinal, &QCheckBox::clicked, this, [this] { cbVolFinalClick(); });
    sedVolStart->OnChange = [this](QObject *) { edVolStartChange(); };
    sedVolFinal->OnChange = [this](QObject *) { edVolFinalChange(); };
    BtnVolumeScaleConfig->OnClick = [this](QObject *) { BtnVolumeScaleConfigClick(); };
    connect(cbUseFilters, &QCheckBox::clicked, this, [this] { cbUseFiltersClick(); });
    connect(cbOptionsToAllTracks, &QCheckBox::clicked, this, [this] { cbOptionsToAllTracksClick(); });
    // Clearing and refilling the list also changes the current row. Without the test each refill
    // would run FillUserProfiles, which creates a filter form just to read its profiles.
    connect(lboxFilters, &QListWidget::currentRowChanged, this, [this] {
        if (!FFilling)
            lboxFiltersClick();
    });
    BtnAddFilter->OnClick = [this](QObject *) { BtnAddFilterClick(); };
    BtnCfgFilter->OnClick = [this](QObject *) { BtnCfgFilterClick(); };
    BtnDelFilter->OnClick = [this](QObject *) { BtnDelFilterClick(); };
    BtnUpFilter->OnClick = [this](QObject *) { BtnUpFilterClick(); };
    BtnDownFilter->OnClick = [this](QObject *) { BtnDownFilterClick(); };
    // This signal also comes when FillUserProfiles or ShowFilterChain changes the box;
    // SelectedEntry returns null while FFilling is set, so nothing is stored then.
    connect(coboxFilterUserProfile, &QComboBox::currentIndexChanged, this, [this] { coboxFilterUserProfileChange(); });
    connect(coBoxFilterNumTimes, &QComboBox::currentIndexChanged, this, [this] { coBoxFilterNumTimesChange(); });
    // The track list chooses the track whose options show.
    connect(Form.lboxTrackList, &QListWidget::currentRowChanged, this, [this] { ShowTrack(); });
    // Brings the controls into a consistent state at once, also when no track is selected yet.
    ShowTrack();
}

QString TTrackProcessorFilterPage::Text(const QString &Key) const
{
    return FTexts->GetText(Key);
}

// Track numbers start at 1, and 0 or less means no selection. The result is null then, and callers
// have to test it.
TTrackProcessorTrack *TTrackProcessorFilterPage::Selected() const
{
    const int n = FForm.GetSelectedTrack();
    return n > 0 ? FForm.Track(n) : nullptr;
}

bool TTrackProcessorFilterPage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lboxFilters && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // A handled key stops here. Otherwise the list box would act on it as well and could move
        // the current row a second time after Shift+Ctrl+Up or Down.
        if (lboxFiltersKeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QObject::eventFilter(Watched, Event);
}

// ShowTrack sets the visibility of the filter panels only while this page is the current one, so a
// track change made on another page is caught up with here.
void TTrackProcessorFilterPage::PageShown()
{
    ShowTrack();
}

void TTrackProcessorFilterPage::ShowTrack()
{
    const TTrackProcessorTrack *t = Selected();
    // Set before the spin edits get their values. Otherwise edVolStartChange and edVolFinalChange
    // would mark the form modified just because another track was selected.
    FFilling = true;
    cbOptionsToAllTracks->setChecked(FForm.Session.UseSameSettingsForAllTracks);
    // Without a track the boxes keep their last state, and the enabling below follows that state.
    if (t) {
        cbVolStart->setChecked(t->StartScale);
        cbVolFinal->setChecked(t->FinalScale);
        sedVolStart->SetValue(t->StartVolume);
        sedVolFinal->SetValue(t->FinalVolume);
        cbUseFilters->setChecked(t->UseFilters);
    }
    sedVolStart->setEnabled(cbVolStart->isChecked());
    sedVolFinal->setEnabled(cbVolFinal->isChecked());
    // One button serves both volumes, so it is enabled as soon as either is in use. This has to be
    // settled before ShowVolumeScaleInfo, which tests the button.
    BtnVolumeScaleConfig->setEnabled(cbVolStart->isChecked() || cbVolFinal->isChecked());
    FFilling = false;
    // Only while the page shows: its controls are hidden together without
    // tracks.
    if (FForm.GetPageIndex() == tpParams) {
        FilterParamsConfigPanel->setVisible(cbUseFilters->isChecked());
        FilterParamsListPanel->setVisible(cbUseFilters->isChecked());
    }
    if (t)
        ShowVolumeScaleInfo(*t);
    else
        VolumeScaleInfoLabel->clear();
    ShowFilterChain();
    UpdateFilterButtons();
}

// ---- lines of the chain ----------------------------------------------------------------------------

QString TTrackProcessorFilterPage::FilterLine(const QString &Name, const QString &Profile, int NumTimes)
{
    if (Name.isEmpty())
        return QString();
    // The translated filter text is preferred; a name without one, such as a plug-in's may be, is
    // shown as stored.
    QString line = GetFilterText(Name);
    if (line.isEmpty())
        line = Name;
    // The line reads text, profile in square brackets, count in round ones: text "Echo", profile
    // "Hall" and count 3 give "Echo [Hall](3)", while a count of 1 gives "Echo [Hall]".
    // BtnCfgFilterClick takes the name and the profile back out of this line, so a change of the
    // format has to be made there too.
    if (!Profile.isEmpty())
        line += QStringLiteral(" [") + Profile + QLatin1Char(']');
    if (NumTimes > 1)
        line += QLatin1Char('(') + QString::number(NumTimes) + QLatin1Char(')');
    return line;
}

void TTrackProcessorFilterPage::ShowFilterEntry(TTrackProcessorTrack &Track, int Index)
{
    if (Index < 0 || Index >= int(Track.Filters.size()))
        return;
    // Adds blank lines until row Index exists, so the same call serves to append a new entry and
    // to refresh an old one.
    while (lboxFilters->count() <= Index)
        lboxFilters->addItem(QString());
    const TTrackProcessorFilterEntry &e = Track.Filters[size_t(Index)];
    lboxFilters->item(Index)->setText(FilterLine(e.Name, e.UserProfile, e.NumTimes));
}

// Rebuilds the lines from the track and drops the selection. The profile and count boxes belong to
// a selected line, so they are reset and disabled until FillUserProfiles runs for one. Callers
// that want a line selected afterwards have to do it themselves, as AfterChainChange does.
void TTrackProcessorFilterPage::ShowFilterChain()
{
    FFilling = true;
    coboxFilterUserProfile->clear();
    coboxFilterUserProfile->setEnabled(false);
    coBoxFilterNumTimes->setCurrentIndex(0);
    coBoxFilterNumTimes->setEnabled(false);
    lboxFilters->clear();
    if (TTrackProcessorTrack *t = Selected())
        for (int i = 0; i < int(t->Filters.size()); ++i)
            ShowFilterEntry(*t, i);
    FFilling = false;
}

void TTrackProcessorFilterPage::ShowVolumeScaleInfo(const TTrackProcessorTrack &Track)
{
    // The button's enabled state tells whether any scaling is on, so callers update the button
    // before they call this.
    if (!BtnVolumeScaleConfig->isEnabled()) {
        VolumeScaleInfoLabel->clear();
        return;
    }
    VolumeScaleInfoLabel->setText(Text(QLatin1String(Track.MeanScale ? "ScaleMean" : "ScalePeak")) + QStringLiteral(", ")
                                  + Text(QLatin1String(Track.HumanScale ? "ScaleHuman" : "ScaleLevel"))
                                  + QStringLiteral("\r\n")
                                  + Text(QLatin1String(Track.MaintainStereoRatio ? "MaintainStereoRatio" : "ScaleStereo")));
}

void TTrackProcessorFilterPage::UpdateFilterButtons()
{
    const bool line = lboxFilters->currentRow() >= 0;
    BtnCfgFilter->setEnabled(line);
    BtnDelFilter->setEnabled(line);
    // Moving needs at least two lines. The first and last rows are not singled out here; the Up
    // and Down handlers turn down a move past either end.
    BtnUpFilter->setEnabled(line && lboxFilters->count() >= 2);
    BtnDownFilter->setEnabled(line && lboxFilters->count() >= 2);
}

void TTrackProcessorFilterPage::FillUserProfiles()
{
    FFilling = true;
    coboxFilterUserProfile->clear();
    const int row = lboxFilters->currentRow();
    TTrackProcessorTrack *t = Selected();
    // Null when there is no track, no current row, or a row beyond the chain; the boxes then end
    // up empty and disabled.
    const TTrackProcessorFilterEntry *entry =
        t && row >= 0 && row < int(t->Filters.size()) ? &t->Filters[size_t(row)] : nullptr;
    if (entry) {
        // The filter's form is created only to ask it for its profiles and is destroyed again
        // before the box is filled. If no form can be made, the profile box stays empty and is
        // disabled below.
        if (std::unique_ptr<TFilterForm> form = makeFilterForm(&FForm, entry->Name)) {
            QStringList profiles;
            form->FillProfiles(profiles, true);
            form.reset();
            // Sorted before "---" is put in front, because that item has to stay at index 0, where
            // it stands for no profile.
            profiles.sort(Qt::CaseInsensitive);
            profiles.prepend(QStringLiteral("---"));
            coboxFilterUserProfile->addItems(profiles);
            coboxFilterUserProfile->setMaxVisibleItems(std::min<int>(25, int(profiles.size())));
        }
        // A profile can be listed under its plain name or as "# name #". With the items "---", "#
        // Hall #" and "Room", the profile "Hall" is not found at first and then found at index 1.
        // A result of 0 counts as not found, since that is the "---" line.
        int line = coboxFilterUserProfile->findText(entry->UserProfile);
        if (line <= 0)
            line = coboxFilterUserProfile->findText(QStringLiteral("# ") + entry->UserProfile + QStringLiteral(" #"));
        // An unknown or empty profile shows as "---", and an empty box gets -1. The stored profile
        // is not touched, because FFilling is still set.
        coboxFilterUserProfile->setCurrentIndex(line > 0 ? line : coboxFilterUserProfile->count() > 0 ? 0 : -1);
        // The box ends at 20, so a stored count of 25 shows as "20 x". The entry itself keeps 25
        // until the user picks another count.
        coBoxFilterNumTimes->setCurrentIndex(std::clamp(entry->NumTimes, 0, coBoxFilterNumTimes->count() - 1));
    } else {
        coBoxFilterNumTimes->setCurrentIndex(0);
    }
    FFilling = false;
    coboxFilterUserProfile->setEnabled(coboxFilterUserProfile->count() > 0);
    coBoxFilterNumTimes->setEnabled(entry != nullptr);
}

// ---- volume -----------------------------------------------------------------------------------------

void TTrackProcessorFilterPage::cbVolStartClick()
{
    VolumeBoxClick(true);
}

void TTrackProcessorFilterPage::cbVolFinalClick()
{
    VolumeBoxClick(false);
}

// Shared by both volume boxes; Start chooses which pair of flag and spin edit is meant.
void TTrackProcessorFilterPage::VolumeBoxClick(bool Start)
{
    if (FFilling)
        return;
    QCheckBox *box = Start ? cbVolStart : cbVolFinal;
    TTrackProcessorTrack *t = Selected();
    if (t)
        (Start ? t->StartScale : t->FinalScale) = box->isChecked();
    (Start ? sedVolStart : sedVolFinal)->setEnabled(box->isChecked());
    // Has to precede ShowVolumeScaleInfo, which clears the label when it finds this button
    // disabled.
    BtnVolumeScaleConfig->setEnabled(cbVolStart->isChecked() || cbVolFinal->isChecked());
    if (t)
        ShowVolumeScaleInfo(*t);
    FForm.MarkModified();
    CopyOptionsToAllTracks();
}

// Values set by ShowTrack or after the loudness dialog also arrive here; the FFilling test keeps
// them from marking the form modified.
void TTrackProcessorFilterPage::edVolStartChange()
{
    TTrackProcessorTrack *t = Selected();
    if (FFilling || !t)
        return;
    t->StartVolume = sedVolStart->Value();
    FForm.MarkModified();
}

void TTrackProcessorFilterPage::edVolFinalChange()
{
    TTrackProcessorTrack *t = Selected();
    if (FFilling || !t)
        return;
    t->FinalVolume = sedVolFinal->Value();
    FForm.MarkModified();
}

void TTrackProcessorFilterPage::BtnVolumeScaleConfigClick()
{
    TTrackProcessorTrack *t = Selected();
    if (!t)
        return;
    // Declared before the dialog and therefore destroyed after it, so the pointer given to SetData
    // stays valid for the dialog's whole life. The results are read from it after OK.
    TKlsLoudness loudness;
    loudness.PeakMode = t->MeanScale ? pmAvg : pmMax;
    loudness.HumanMode = t->HumanScale;
    loudness.MaintainStereoRatio = t->MaintainStereoRatio;
    // The loudness dialog handles a single volume. With the final volume switched on it is that
    // one, even if the start volume is on too; the same flag decides below where the result goes.
    const bool final = cbVolFinal->isChecked();
    loudness.Volume = float(final ? t->FinalVolume : t->StartVolume) / 100.0f;
    TKlsLoudnessConfigDialogFull dialog(&FForm);
    dialog.adjustSize();
    // Below the button; right-aligned with it or above it where the screen
    // ends.
    // move() places the frame, so the frame's size counts; before the
    // dialog is shown its frame is taken to be like its owner window's.
    const QWidget *owner = BtnVolumeScaleConfig->window();
    const QSize outer = dialog.size() + (owner->frameGeometry().size() - owner->size());
    const QPoint below = BtnVolumeScaleConfig->mapToGlobal(QPoint(0, BtnVolumeScaleConfig->height()));
    QPoint at = below;
    // The available area leaves out space such as a taskbar. For a button 32 wide at x 1800, a
    // screen ending at 1920 and a dialog 300 wide, 1800+300 passes the edge, so x becomes 1832-300
    // = 1532. The vertical test puts the dialog above the button in the same way.
    if (const QScreen *screen = BtnVolumeScaleConfig->screen()) {
        const QRect work = screen->availableGeometry();
        if (at.x() + outer.width() > work.x() + work.width())
            at.setX(BtnVolumeScaleConfig->mapToGlobal(QPoint(BtnVolumeScaleConfig->width(), 0)).x() - outer.width());
        if (at.y() + outer.height() > work.y() + work.height())
            at.setY(BtnVolumeScaleConfig->mapToGlobal(QPoint(0, 0)).y() - outer.height());
    }
    dialog.move(at);
    dialog.Panel->SetData(&loudness);
    if (dialog.exec() != QDialog::Accepted)
        return;
    bool changed = false;
    // Stores a value only if it differs and remembers that, so OK without a change neither marks
    // the form modified nor overwrites the other tracks.
    auto take = [&](auto &Field, auto Value) {
        if (Field != Value) {
            Field = Value;
            changed = true;
        }
    };
    take(t->MeanScale, loudness.PeakMode == pmAvg);
    take(t->HumanScale, loudness.HumanMode);
    take(t->MaintainStereoRatio, loudness.MaintainStereoRatio);
    // Rounded rather than cut off, because a fraction such as 0.8 is not exact as a float: 80
    // percent has to come back as 80 and not as 79.
    const int percent = int(std::lround(loudness.Volume * 100.0f));
    // The values are already stored by take, and the spin edits only have to show them; their
    // handlers would mark the form modified even if nothing had changed.
    FFilling = true;
    if (final) {
        take(t->FinalVolume, percent);
        sedVolFinal->SetValue(percent);
    } else {
        take(t->StartVolume, percent);
        sedVolStart->SetValue(percent);
    }
    FFilling = false;
    if (changed) {
        FForm.MarkModified();
        ShowVolumeScaleInfo(*t);
        CopyOptionsToAllTracks();
    }
}

void TTrackProcessorFilterPage::cbUseFiltersClick()
{
    if (FFilling)
        return;
    if (TTrackProcessorTrack *t = Selected()) {
        t->UseFilters = cbUseFilters->isChecked();
        FForm.MarkModified();
    }
    // Done with or without a track, so that the panels always follow the box the user has just
    // clicked.
    FilterParamsConfigPanel->setVisible(cbUseFilters->isChecked());
    FilterParamsListPanel->setVisible(cbUseFilters->isChecked());
    CopyOptionsToAllTracks();
}

// Checking the box copies the selected track's options to the others at once, replacing what they
// had. Unchecking it copies nothing, and the tracks keep their present options.
void TTrackProcessorFilterPage::cbOptionsToAllTracksClick()
{
    FForm.Session.UseSameSettingsForAllTracks = cbOptionsToAllTracks->isChecked();
    CopyOptionsToAllTracks();
}

// Overwrites the volume options and the whole filter chain of each other track with those of the
// selected one. Does nothing while the box is unchecked or no track is selected, so handlers can
// call it without testing first. Changes to a single chain entry go through EntryChanged instead,
// which leaves the rest of the other chains alone.
void TTrackProcessorFilterPage::CopyOptionsToAllTracks()
{
    const int selected = FForm.GetSelectedTrack();
    if (!cbOptionsToAllTracks->isChecked() || selected <= 0)
        return;
    const TTrackProcessorTrack &s = *FForm.Track(selected);
    for (int i = 1; i <= FForm.TrackCount(); ++i) {
        // The source is left out, as it would only be assigned to itself.
        if (i == selected)
            continue;
        TTrackProcessorTrack &t = *FForm.Track(i);
        t.UseFilters = s.UseFilters;
        t.StartScale = s.StartScale;
        t.FinalScale = s.FinalScale;
        t.MeanScale = s.MeanScale;
        t.MaintainStereoRatio = s.MaintainStereoRatio;
        t.HumanScale = s.HumanScale;
        t.StartVolume = s.StartVolume;
        t.FinalVolume = s.FinalVolume;
        t.Filters = s.Filters;
    }
    FForm.MarkModified();
}

// ---- the chain --------------------------------------------------------------------------------------

void TTrackProcessorFilterPage::lboxFiltersClick()
{
    FillUserProfiles();
    UpdateFilterButtons();
}

// Returns true for a key that belongs to the chain even if the handler then finds nothing to do,
// such as Delete without a selected line. Up and Down need Shift and Ctrl together; alone they
// stay with the list box for moving the selection.
bool TTrackProcessorFilterPage::lboxFiltersKeyDown(int Key, Qt::KeyboardModifiers Modifiers)
{
    const bool shiftCtrl = (Modifiers & Qt::ShiftModifier) && (Modifiers & Qt::ControlModifier);
    if (shiftCtrl && Key == Qt::Key_Up)
        BtnUpFilterClick();
    else if (shiftCtrl && Key == Qt::Key_Down)
        BtnDownFilterClick();
    else if (Key == Qt::Key_Insert)
        BtnAddFilterClick();
    else if (Key == Qt::Key_Delete)
        BtnDelFilterClick();
    else
        return false;
    return true;
}

QString TTrackProcessorFilterPage::ChooseFilterDialog()
{
    // The chooser is created on first use and kept for later calls, so its language is the one
    // that held at that first call.
    if (!FChooser)
        FChooser = new TTrackProcessorSelectFilterForm(&FForm, FTexts ? FTexts->Language() : 1);
    return FChooser->Choose();
}

void TTrackProcessorFilterPage::SelectLine(int Row)
{
    // Row may lie behind the end after a deletion: with three lines and the last one (row 2)
    // deleted, two remain and row 1 is selected. With an empty list the result is -1, which
    // selects nothing.
    lboxFilters->setCurrentRow(std::min(Row, lboxFilters->count() - 1));
}

// Common end of deleting and moving: the track's Filters must already be changed, and Row is the
// line to select afterwards.
void TTrackProcessorFilterPage::AfterChainChange(int Row)
{
    ShowFilterChain();
    CopyOptionsToAllTracks();
    // The row signal is held back while the line is selected, and the two calls below do its work.
    // Otherwise the profiles would be read twice, each time with a new filter form.
    FFilling = true;
    SelectLine(Row);
    FFilling = false;
    FillUserProfiles();
    UpdateFilterButtons();
    FForm.MarkModified();
}

void TTrackProcessorFilterPage::BtnAddFilterClick()
{
    // A ChooseFilter function, if one is set, takes the place of the dialog. An empty answer means
    // that nothing was chosen.
    const QString choice = (ChooseFilter ? ChooseFilter() : ChooseFilterDialog()).trimmed();
    if (choice.isEmpty())
        return;
    QStringList lines;
    for (int i = 0; i < lboxFilters->count(); ++i)
        lines += lboxFilters->item(i)->text();
    const QString name = SameFilterInChain(lines, choice);
    // The question about a filter that is already in the chain comes until it is answered with Yes
    // once; after that, duplicates are added without asking.
    if (!name.isEmpty() && !FDuplicateAccepted) {
        const auto answer = kls::messageBox(name + QStringLiteral("\n\n") + Text(QStringLiteral("ErrFilterAlreadyInList")),
                                            Text(QStringLiteral("Error")), kls::MsgButtons::YesNo,
                                            kls::MsgIcon::Question, 0, &FForm);
        if (answer != kls::MsgResult::Yes)
            return;
        FDuplicateAccepted = true;
    }
    // The line is added first and the chain then grows to the number of lines: two entries and two
    // lines become three lines, and resize(3) appends one entry. This works because rows and
    // entries match.
    lboxFilters->addItem(choice);
    if (TTrackProcessorTrack *t = Selected()) {
        t->Filters.resize(size_t(lboxFilters->count()));
        TTrackProcessorFilterEntry &e = t->Filters.back();
        const QString id = FilterIdByName(TextBeforeBracket(choice));
        // The filter's id is stored if the chosen name has one, otherwise the name itself;
        // makeFilterForm looks a filter up in the same order.
        e.Name = id.isEmpty() ? TextBeforeBracket(choice) : id;
        e.UserProfile.clear();
        e.NumTimes = 1;
        // Replaces the raw choice with the form that FilterLine gives to the other lines.
        ShowFilterEntry(*t, int(t->Filters.size()) - 1);
    }
    CopyOptionsToAllTracks();
    FFilling = true;
    lboxFilters->setCurrentRow(lboxFilters->count() - 1);
    FFilling = false;
    // Called directly because FFilling held back the row signal; it fills the boxes for the new
    // line and enables the buttons.
    lboxFiltersClick();
    FForm.MarkModified();
}

void TTrackProcessorFilterPage::BtnCfgFilterClick()
{
    const int row = lboxFilters->currentRow();
    TTrackProcessorTrack *t = Selected();
    if (row < 0 || !t || row >= int(t->Filters.size()))
        return;
    const QString line = lboxFilters->item(row)->text();
    // The current profile is taken from the displayed line, and the track gets the new one only if
    // the configuration returns true.
    QString profile = TextInBrackets(line);
    if (ConfigureFilterProfile(&FForm, t->Filters[size_t(row)].Name, TextBeforeBracket(line), profile)) {
        t->Filters[size_t(row)].UserProfile = profile;
        // Runs after the profile is stored, since it selects the box's item from the entry. It
        // also reads the profile list again, which the configuration may have changed.
        FillUserProfiles();
        ShowFilterEntry(*t, row);
        FForm.MarkModified();
    }
}

void TTrackProcessorFilterPage::BtnDelFilterClick()
{
    const int row = lboxFilters->currentRow();
    TTrackProcessorTrack *t = Selected();
    if (row < 0 || !t || row >= int(t->Filters.size()))
        return;
    t->Filters.erase(t->Filters.begin() + row);
    // The following entry has moved up into this row, so passing the same row selects it; after
    // the last entry, SelectLine falls back to the one before.
    AfterChainChange(row);
}

void TTrackProcessorFilterPage::BtnUpFilterClick()
{
    const int row = lboxFilters->currentRow();
    TTrackProcessorTrack *t = Selected();
    // Row 0 has nothing above it and is turned down together with -1, the value for no selection.
    if (row <= 0 || !t || row >= int(t->Filters.size()))
        return;
    std::swap(t->Filters[size_t(row)], t->Filters[size_t(row - 1)]);
    // The selection follows the moved entry, so repeated clicks or key presses carry it on
    // upwards.
    AfterChainChange(row - 1);
}

void TTrackProcessorFilterPage::BtnDownFilterClick()
{
    const int row = lboxFilters->currentRow();
    TTrackProcessorTrack *t = Selected();
    // The last entry cannot move down: with three entries, row 2 gives 3 >= 3.
    if (row < 0 || !t || row + 1 >= int(t->Filters.size()))
        return;
    std::swap(t->Filters[size_t(row)], t->Filters[size_t(row + 1)]);
    AfterChainChange(row + 1);
}

// Null while the controls are being filled, which is what stops the combo box signals from writing
// back into the track. The pointer goes into Filters and holds only until entries are added or
// removed.
TTrackProcessorFilterEntry *TTrackProcessorFilterPage::SelectedEntry()
{
    const int row = lboxFilters->currentRow();
    TTrackProcessorTrack *t = Selected();
    if (FFilling || row < 0 || !t || row >= int(t->Filters.size()))
        return nullptr;
    return &t->Filters[size_t(row)];
}

// Applies Change to the selected entry, refreshes its line and marks the form modified. Change can
// run once for each track, so it should only set values and not count or toggle anything.
void TTrackProcessorFilterPage::EntryChanged(const std::function<void(TTrackProcessorFilterEntry &)> &Change)
{
    TTrackProcessorFilterEntry *e = SelectedEntry();
    if (!e)
        return;
    const int row = lboxFilters->currentRow();
    TTrackProcessorTrack *t = Selected();
    Change(*e);
    ShowFilterEntry(*t, row);
    FForm.MarkModified();
    if (!cbOptionsToAllTracks->isChecked())
        return;
    // The other tracks' entries of the same filter at the same place follow.
    for (int i = 1; i <= FForm.TrackCount(); ++i) {
        TTrackProcessorTrack *other = FForm.Track(i);
        // The place alone is not enough, as the chains can differ: if row 1 holds another filter
        // in some track, a profile of this filter would mean nothing there. Shorter chains are
        // passed over.
        if (other != t && row < int(other->Filters.size()) && other->Filters[size_t(row)].Name == e->Name)
            Change(other->Filters[size_t(row)]);
    }
}

void TTrackProcessorFilterPage::coboxFilterUserProfileChange()
{
    const QString text = coboxFilterUserProfile->currentText();
    // "---" is stored as an empty profile. Hash marks are taken off, because FillUserProfiles puts
    // them back on when it looks for the stored name.
    const QString profile = text == QLatin1String("---") ? QString() : TrimHashes(text);
    EntryChanged([&](TTrackProcessorFilterEntry &E) { E.UserProfile = profile; });
}

void TTrackProcessorFilterPage::coBoxFilterNumTimesChange()
{
    // The index is the count itself; the blank item and an index of -1 both give 1.
    const int n = coBoxFilterNumTimes->currentIndex() > 0 ? coBoxFilterNumTimes->currentIndex() : 1;
    EntryChanged([&](TTrackProcessorFilterEntry &E) { E.NumTimes = n; });
}
