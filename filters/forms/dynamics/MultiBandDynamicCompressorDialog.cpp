/*
 * Edits a multiband compressor that the caller owns, with global settings at the left and one pane
 * per band at the right. Edits go straight into the compressor; the panes report theirs through
 * events, and with individual bands off the handlers pass curve and times on to the other bands.
 * The editing handlers first ask Editing, which turns them away while controls are being filled.
 * RebuildPanes makes the panes anew from the compressor after a load. Shortly after showing,
 * PostShow takes the snapshot that Cancel restores and then loads the profile.
 */
#include "filters/forms/dynamics/MultiBandDynamicCompressorDialog.h"

#include "filters/core/dynamics/MultiBandDynamicCompressor.h"
#include "filters/forms/dynamics/MultiBandDynamicCompressorBandDialog.h"
#include "filters/forms/framework/FilterSettingsPanel.h"
#include "filters/forms/framework/KlsFilterCfgManager.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/SettingsKeys.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/controls/VclxVTrackBar.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/MemIniFile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The section of the current settings and also the prefix of the profiles: one called "Voice" has
// the section "MultiBandDynamicCompressor.Voice".
const QString Section = QStringLiteral("MultiBandDynamicCompressor");
constexpr int Border = 4;
// How many preset texts are looked up, from Preset0 to Preset9.
constexpr int Presets = 10;

TVclxButton *NewButton(QWidget *Parent, const char *Name, const QString &Caption, const QRect &Geometry)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->SetCaption(Caption);
    b->setGeometry(Geometry);
    return b;
}

// A spin edit over the range of Field's row of the compressor's key table.
TVclxSpinEdit *NewSpin(QWidget *Parent, const char *Name, int TMultiBandMainSettings::*Field, const QRect &Geometry)
{
    const TSettingsKey<TMultiBandMainSettings> &key = SettingsKeyOf(TMultiBandMainSettings::Keys(), Field);
    auto *s = new TVclxSpinEdit(Parent);
    s->setObjectName(QString::fromLatin1(Name));
    s->SetMinValue(key.IntMin());
    s->SetMaxValue(key.IntMax());
    s->setGeometry(Geometry);
    return s;
}

} // namespace

TMultiBandDynamicCompressorForm::TMultiBandDynamicCompressorForm(QWidget *Owner)
    : QDialog(Owner)
{
    setObjectName(QStringLiteral("MultiBandDynamicCompressorForm"));
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("MultiBandDynamicCompressorDialog.txr"));
    auto text = [texts](const QString &Key) { return texts->GetText(Key); };
    setWindowTitle(text(QStringLiteral("Caption")));
    FPresetNames = ReadPresetNames();

    // The global settings on the left, the band panes to their right.
    auto label = [&](const QString &Key, const QRect &Geometry) {
        auto *l = new QLabel(text(Key), this);
        l->setGeometry(Geometry);
        return l;
    };
    label(QStringLiteral("Bands"), {8, 8, 90, 20});
    sedBands = NewSpin(this, "sedBands", &TMultiBandMainSettings::NumBands, {100, 6, 50, 22});
    label(QStringLiteral("FilterOrder"), {8, 34, 90, 20});
    sedFilterOrder = NewSpin(this, "sedFilterOrder", &TMultiBandMainSettings::FilterOrder, {100, 32, 50, 22});
    label(QStringLiteral("Master"), {8, 62, 90, 20});
    MasterVolumeTrackBar = new TVclxVTrackBar(this);
    MasterVolumeTrackBar->setObjectName(QStringLiteral("MasterVolumeTrackBar"));
    MasterVolumeTrackBar->setGeometry(110, 60, 22, 120);
    MasterVolumeTrackBar->SetMin(-20);
    MasterVolumeTrackBar->SetMax(0);
    MasterVolumeTrackBar->SetShowPosHint(true);
    cbIndividual = new QCheckBox(text(QStringLiteral("IndividualBands")), this);
    cbIndividual->setObjectName(QStringLiteral("cbIndividual"));
    // The left column widens for the check box's text ("Bänder einzeln einstellen").
    const int column = std::max(150, cbIndividual->sizeHint().width());
    cbIndividual->setGeometry(8, 188, column, 20);
    SettingsPanel = TFilterSettingsPanel::NewColumn(this, 8, 214, column);
    SettingsPanel->lblUserProfile->setText(text(QStringLiteral("UserProfile")));
    SettingsPanel->BtnUserCfgSave->SetCaption(text(QStringLiteral("Save")));
    SettingsPanel->BtnUserCfgDelete->SetCaption(text(QStringLiteral("Delete")));
    SettingsPanel->BtnCfgDefault->SetCaption(text(QStringLiteral("Default")));
    SettingsPanel->BtnCfgOk->SetCaption(text(QStringLiteral("Ok")));
    SettingsPanel->BtnCfgCancel->SetCaption(text(QStringLiteral("Cancel")));
    // The window takes OK and Cancel itself.
    SettingsPanel->BtnCfgOk->SetModalResult(mrNone);
    SettingsPanel->BtnCfgOk->SetDefault(false);
    SettingsPanel->BtnCfgCancel->SetModalResult(mrNone);
    SettingsPanel->BtnCfgCancel->SetCancel(false);
    BtnMinimize = NewButton(this, "BtnMinimize", QString(), {8, 352, 150, 22});
    BtnMinimize->SetCaption(text(QStringLiteral("Minimize")));
    delete texts;

    BandPanel = new QWidget(this);
    BandPanel->setObjectName(QStringLiteral("BandPanel"));
    // Only the borders for now; RebuildPanes gives the panel its real size once the number of
    // bands is known.
    BandPanel->setGeometry(column + 16, 0, 2 * Border, 2 * Border);
    BandPanel->setAutoFillBackground(true);
    // The least width of the window, below which RebuildPanes does not go however few bands there
    // are.
    FDesignWidth = BandPanel->x() + 2 * Border;
    resize(FDesignWidth, 382);

    PostShowTimer = new QTimer(this);
    PostShowTimer->setObjectName(QStringLiteral("PostShowTimer"));
    PostShowTimer->setInterval(100);
    PostShowTimer->setSingleShot(true);
    connect(PostShowTimer, &QTimer::timeout, this, &TMultiBandDynamicCompressorForm::PostShow);

    sedBands->OnChange = [this](QObject *) {
        if (!Editing())
            return;
        FCompressor->SetNumBands(sedBands->Value());
        // The spin edit that fired belongs to the window and not to a pane, so it survives the
        // rebuild its own event starts.
        RebuildPanes();
    };
    MasterVolumeTrackBar->OnChange = [this](QObject *) {
        if (!Editing())
            return;
        // Decibels to a factor: -10 on the bar becomes about 0.316.
        FCompressor->SetMasterGain(float(std::pow(10.0, MasterVolumeTrackBar->Pos() / 20.0)));
        MasterVolumeTrackBar->SetHint(QString::number(MasterVolumeTrackBar->Pos()));
    };
    sedFilterOrder->OnChange = [this](QObject *) {
        if (Editing())
            FCompressor->SetFilterOrder(sedFilterOrder->Value());
    };
    connect(cbIndividual, &QCheckBox::toggled, this, [this](bool On) {
        if (!Editing())
            return;
        FCompressor->SetIndividualBands(On);
        // Going back to common settings makes band 0 the model: with four bands it is copied to
        // bands 1, 2 and 3. Switching to individual bands leaves them all as they are.
        if (!On) {
            for (int k = 1; k < FCompressor->NumBands(); ++k)
                CopyBand(0, k);
            StoreBands();
            RebuildPanes();
        }
    });
    SettingsPanel->BtnCfgDefault->OnClick = [this](QObject *) {
        if (!Editing())
            return;
        // An ini without keys gives the load no stored value to take.
        TMemIniFile empty(QStringLiteral("default"));
        FCompressor->LoadSettings(empty, Section, false);
        RebuildPanes();
    };
    SettingsPanel->BtnCfgOk->OnClick = [this](QObject *) { BtnCfgOkClick(); };
    SettingsPanel->BtnCfgCancel->OnClick = [this](QObject *) { BtnCfgCancelClick(); };
    BtnMinimize->OnClick = [this](QObject *) {
        if (OnMinimizeNotify)
            OnMinimizeNotify(this);
    };
}

TMultiBandDynamicCompressorForm::~TMultiBandDynamicCompressorForm() = default;

QStringList TMultiBandDynamicCompressorForm::ReadPresetNames()
{
    TTxtRscAdapter texts(nullptr);
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("MultiBandDynamicCompressorDialog.txr"));
    QStringList names;
    for (int k = 0; k < Presets; ++k) {
        const QString name = texts.GetText(QStringLiteral("Preset") + QString::number(k));
        // A text that starts with a question mark counts as missing. Its place is kept with an
        // empty name, because the position in the list is the number that LoadPreset gets.
        names << (name.startsWith(QLatin1Char('?')) ? QString() : name);
    }
    return names;
}

void TMultiBandDynamicCompressorForm::RegisterPresets(TFilterProfileStore &Manager)
{
    for (const QString &name : FPresetNames) {
        if (!name.isEmpty())
            Manager.AddPreset(name);
    }
}

void TMultiBandDynamicCompressorForm::SetCompressor(TMultiBandDynamicCompressor *Value)
{
    // The pointer is kept but not owned, so the compressor must outlive its use here. Null is
    // accepted: the panes go away and Editing answers false.
    FCompressor = Value;
    RebuildPanes();
}

QString TMultiBandDynamicCompressorForm::GetUserProfile() const
{
    return FCfgManager ? FCfgManager->UserProfile() : QString();
}

// The gate of the editing handlers, with a side effect: a true answer also clears the profile in
// the manager, since the settings are about to differ from it. It is false while RebuildPanes
// fills the controls, so values shown there do not count as edits. Ask it only when a change
// follows.
bool TMultiBandDynamicCompressorForm::Editing()
{
    if (!FReady || !FCompressor)
        return false;
    if (FCfgManager)
        FCfgManager->ClearProfile();
    return true;
}

// The handlers call this last, when the bands in all rows hold their new values.
void TMultiBandDynamicCompressorForm::StoreBands()
{
    if (FCompressor)
        FCompressor->StoreBandsToCache();
}

// Copies a band by saving row 0's into a memory ini and loading that into the target in every row,
// so whatever SaveSettings writes is carried over without a list of fields here. The lock covers
// the whole copy. Needs a compressor and a From that exists.
void TMultiBandDynamicCompressorForm::CopyBand(int From, int Band)
{
    const auto hold = FCompressor->Hold();
    TMemIniFile tmp(QStringLiteral("tmp"));
    FCompressor->GetBand(0, From)->SaveSettings(tmp, QStringLiteral("tmp"));
    for (int row = 0; row < FCompressor->Rows(); ++row) {
        if (TDynamicCompressor *band = FCompressor->GetBand(row, Band)) {
            band->LoadSettings(tmp, QStringLiteral("tmp"));
            // The frequency is taken from the compressor and set after the load, not left to the
            // copied settings.
            band->SetFrequency(FCompressor->Frequency());
        }
    }
}

// Leaves out the pane being edited, whose control is still inside its own change event.
void TMultiBandDynamicCompressorForm::RefreshOthers(const TMultiBandDynamicCompressorBandForm *Except)
{
    for (TMultiBandDynamicCompressorBandForm *pane : FPanes) {
        if (pane != Except)
            pane->RefreshFromBand();
    }
}

// Deletes the panes and builds them again from the compressor's present state. It must not be
// called from a pane's event, as the sender would be deleted while its handler runs. FReady stays
// false up to the end, so filling the controls neither writes to the compressor nor clears the
// profile.
void TMultiBandDynamicCompressorForm::RebuildPanes()
{
    FReady = false;
    for (TMultiBandDynamicCompressorBandForm *pane : FPanes)
        delete pane;
    for (QWidget *separator : FSeparators)
        delete separator;
    FPanes.clear();
    FSeparators.clear();
    if (!FCompressor)
        return;
    // The reverse of the bar's handler, in whole decibels: 0.316 gives -10. The floor keeps a gain
    // of zero out of log10.
    MasterVolumeTrackBar->SetPos(int(std::lrint(20 * std::log10(std::max(FCompressor->MasterGain(), 1e-6f)))));
    sedBands->SetValue(FCompressor->NumBands());
    sedFilterOrder->SetValue(FCompressor->FilterOrder());
    cbIndividual->setChecked(FCompressor->IndividualBands());

    const int n = FCompressor->NumBands();
    int paneWidth = 0, paneHeight = 0;
    for (int k = 0; k < n; ++k) {
        auto *pane = new TMultiBandDynamicCompressorBandForm(BandPanel);
        paneWidth = pane->width();
        paneHeight = pane->height();
        // One pixel stays free between panes for the separator: with panes 150 wide the second
        // starts at 4 + 151 = 155 and the line stands at 154.
        pane->move(Border + k * (paneWidth + 1), Border);
        pane->Language = Language;
        pane->Compressor = FCompressor;
        pane->BandIndex = k;
        // There is one crossover fewer than there are bands, so the last pane shows none and is
        // given no frequency.
        pane->SetFrequencyVisible(k < n - 1);
        if (k < n - 1)
            pane->SetBandFrequency(FCompressor->GetBandFrequency(k));
        pane->PinsChanged = [this](QObject *Sender) {
            if (!Editing())
                return;
            auto *from = static_cast<TMultiBandDynamicCompressorBandForm *>(Sender);
            if (!cbIndividual->isChecked()) {
                const auto hold = FCompressor->Hold();
                // A copy, because the loop also writes to the band it was read from. The pane has
                // already stored the edited curve there.
                const TDynamicCurve curve = FCompressor->GetBand(0, from->BandIndex)->GetCurve();
                for (int row = 0; row < FCompressor->Rows(); ++row) {
                    for (int b = 0; b < FCompressor->NumBands(); ++b)
                        FCompressor->GetBand(row, b)->SetCurve(curve);
                }
                // update only queues the repaint, so the painting, which takes the lock itself,
                // comes after this one is released.
                for (TMultiBandDynamicCompressorBandForm *p : FPanes)
                    p->PaintBox->update();
            }
            StoreBands();
        };
        pane->PresetChanged = [this](QObject *Sender) {
            if (!Editing())
                return;
            auto *from = static_cast<TMultiBandDynamicCompressorBandForm *>(Sender);
            if (!cbIndividual->isChecked()) {
                // SetPresetIndex fires no PresetChanged, so the other panes do not call back into
                // this handler.
                for (TMultiBandDynamicCompressorBandForm *p : FPanes) {
                    if (p != from)
                        p->SetPresetIndex(from->GetPresetIndex());
                }
            }
            StoreBands();
        };
        pane->ParamsChanged = [this](QObject *Sender) {
            if (!Editing())
                return;
            auto *from = static_cast<TMultiBandDynamicCompressorBandForm *>(Sender);
            if (!cbIndividual->isChecked()) {
                {
                    // Held only for this block: RefreshOthers sets controls, and whatever they
                    // fire must run without the lock.
                    const auto hold = FCompressor->Hold();
                    const TDynamicSettings s = FCompressor->GetBand(0, from->BandIndex)->Settings();
                    for (int row = 0; row < FCompressor->Rows(); ++row) {
                        for (int b = 0; b < FCompressor->NumBands(); ++b) {
                            TDynamicCompressor *band = FCompressor->GetBand(row, b);
                            band->SetAttackTime(s.Attack);
                            band->SetHoldTime(s.Hold);
                            band->SetDecayTime(s.Decay);
                        }
                    }
                }
                RefreshOthers(from);
            }
            StoreBands();
        };
        pane->BandFrequencyChanged = [this](QObject *Sender) {
            if (!Editing())
                return;
            auto *from = static_cast<TMultiBandDynamicCompressorBandForm *>(Sender);
            // The pane writes nothing for the crossover itself; this is where the new value
            // reaches the compressor.
            FCompressor->SetBandFrequency(from->BandIndex, from->BandFrequency());
            StoreBands();
        };
        // The pane has already written its switch or gain to the rows. Both stay separate for each
        // band even when curve and times are shared, so storing is all that is left.
        pane->EnabledChanged = [this](QObject *) {
            if (Editing())
                StoreBands();
        };
        pane->VolumeChanged = pane->EnabledChanged;
        // Comes after the pane's fields and events are set, because it fills the controls and then
        // opens the pane for edits.
        pane->RefreshFromBand();
        pane->show();
        FPanes.push_back(pane);
        if (k + 1 < n) {
            auto *separator = new QWidget(BandPanel);
            separator->setGeometry(Border + k * (paneWidth + 1) + paneWidth, Border, 1, paneHeight);
            separator->setStyleSheet(QStringLiteral("background-color: rgb(80,80,80)"));
            separator->show();
            FSeparators.push_back(separator);
        }
    }
    // Borders, panes and the lines between them: four panes 150 wide give 8 + 600 + 3 = 611.
    const int panelWidth = 2 * Border + n * paneWidth + (n - 1);
    BandPanel->resize(panelWidth, paneHeight + 2 * Border);
    // The width follows the number of bands both ways, while the height only grows.
    resize(std::max(FDesignWidth, BandPanel->x() + panelWidth), std::max(height(), paneHeight + 2 * Border));
    FReady = true;
}

bool TMultiBandDynamicCompressorForm::ShowModalWithProfile(const QString &Name)
{
    FProfileToLoad = Name;
    return exec() == mrOk;
}

void TMultiBandDynamicCompressorForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Every show starts the timer, so a window that was hidden and is shown again takes a new
    // snapshot and loads its profile again.
    PostShowTimer->start();
}

void TMultiBandDynamicCompressorForm::PostShow()
{
    if (!FCompressor)
        return;
    // Taken before the load, so that Cancel also undoes the profile loaded on opening.
    FCompressor->TakeSnapshot();
    // The manager is made at the first show and kept. Until then GetUserProfile answers with an
    // empty name and Editing has no profile to clear.
    if (!FCfgManager) {
        FCfgManager = new TFilterCfgManager(this);
        FCfgManager->FileName = CfgIniFileName();
        FCfgManager->Section = Section;
        FCfgManager->OnLoad = [this](QObject *, TCustomIniFile &Ini, const QString &S) { LoadProfileSettings(Ini, S); };
        FCfgManager->OnSave = [this](QObject *, TCustomIniFile &Ini, const QString &S) { SaveProfileSettings(Ini, S); };
        RegisterPresets(*FCfgManager);
    }
    // The named profile, or with no name the current settings.
    FLoadingProfile = FProfileToLoad;
    FCfgManager->LoadProfile(FProfileToLoad, true);
    // The name counts for this load only; a later choice in the profile box must get the section
    // it asks for.
    FLoadingProfile.clear();
}

void TMultiBandDynamicCompressorForm::LoadProfileSettings(TCustomIniFile &Ini, const QString &S)
{
    if (!FCompressor)
        return;
    QString section = S;
    // While opening with a name, a request for the bare section is redirected: with "Voice" asked
    // for, "MultiBandDynamicCompressor" becomes "MultiBandDynamicCompressor.Voice".
    if (!FLoadingProfile.isEmpty() && section.compare(Section, Qt::CaseInsensitive) == 0)
        section = Section + QLatin1Char('.') + FLoadingProfile;
    // A preset goes before a stored profile of the same name: its settings come from LoadPreset by
    // index and the ini is not read. Case does not matter in the comparison.
    for (int k = 0; k < FPresetNames.size(); ++k) {
        if (!FPresetNames[k].isEmpty() &&
            section.compare(Section + QLatin1Char('.') + FPresetNames[k], Qt::CaseInsensitive) == 0) {
            FCompressor->LoadPreset(k, true);
            RebuildPanes();
            // A preset asked for by name shows as the current profile, so
            // that OK keeps it as such; its settings are loaded already.
            QComboBox *box = SettingsPanel->coBoxUserCfg;
            // findText gives -1 when the preset is not in the list, and the box then stays as it
            // is.
            const int at = box->findText(TFilterProfileStore::PresetItem(FPresetNames[k]), Qt::MatchFixedString);
            if (at >= 0) {
                const QSignalBlocker quiet(box);
                box->setCurrentIndex(at);
            }
            return;
        }
    }
    FCompressor->LoadSettings(Ini, section, true);
    RebuildPanes();
}

void TMultiBandDynamicCompressorForm::SaveProfileSettings(TCustomIniFile &Ini, const QString &S)
{
    if (!FCompressor)
        return;
    // Presets cannot be overwritten: a save to a preset's section returns without writing
    // anything, while the bare section and other profiles are saved.
    for (const QString &name : FPresetNames) {
        if (!name.isEmpty() && S.compare(Section + QLatin1Char('.') + name, Qt::CaseInsensitive) == 0)
            return;
    }
    FCompressor->SaveSettings(Ini, S);
}

void TMultiBandDynamicCompressorForm::BtnCfgOkClick()
{
    // QDialog rejects a visible dialog when it is closed, so done comes last to make mrOk the
    // result that exec returns. Without CloseOnOk the window is not closed here: the settings are
    // saved and the owner is asked to minimize it.
    if (CloseOnOk)
        close();
    if (FCfgManager)
        FCfgManager->SaveCurrent();
    if (CloseOnOk)
        done(mrOk);
    else if (OnMinimizeNotify)
        OnMinimizeNotify(this);
}

void TMultiBandDynamicCompressorForm::BtnCfgCancelClick()
{
    close();
    if (FCompressor) {
        // Puts back the state from PostShow, undoing edits that had already gone into the
        // compressor. The panes are rebuilt to match, since the window object may be shown again.
        FCompressor->RestoreSnapshot();
        RebuildPanes();
    }
    done(mrCancel);
}

void TMultiBandDynamicCompressorForm::closeEvent(QCloseEvent *e)
{
    TCloseAction action = CloseAction;
    // The owner is told before QDialog acts on the event.
    if (OnCloseNotify)
        OnCloseNotify(this, action);
    QDialog::closeEvent(e);
}
