// The Run menu's speed and pitch inputs, the effects of the Tools menu with
// their check marks and the song information of the current document.
#include "mainwindow/forms/KlsMain.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"
#include "mainwindow/core/KlsTransport.h"

#include "devices/core/WavOut.h"
#include "filters/core/effects/EffectsChain.h"
#include "filters/core/effects/EffectsRackEngines.h"
#include "filters/forms/effects/KlsMainEffects.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxHTrackBar.h"
#include "platform/core/DialogService.h"
#include "wavedata/forms/dialogs/Mp3Id3Editor.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <array>

namespace {

// The effect items of the Tools menu and their places in the effects rack.
constexpr std::array<std::pair<const char *, int>, 10> EffectItems{{
    {"MnuToolsEqualizer10", 0},
    {"MnuToolsEqualizer", 1},
    {"MnuToolsReverb", 2},
    {"MnuToolsEcho", 3},
    {"MnuToolsStereoExpander", 4},
    {"MnuToolsVibratoTremolo", 5},
    {"MnuToolsDynamic", 6},
    {"MnuToolsMultiDynamic", 7},
    {"MnuToolsLimiter", 8},
    {"MnuToolsFFTDNR", 10},
}};

} // namespace

void TMainForm::BindToolCommands()
{
    BindItem("MnuRunPlayVarioSpeed", [this] { MnuRunPlayVarioSpeedClick(); });
    BindItem("MnuRunPlayVarioSpeed100", [this] { MnuRunPlayVarioSpeed100Click(); });
    BindItem("MnuRunPlayPitch", [this] { MnuRunPlayPitchClick(); });
    // Items missing from the menu are skipped. The action is passed along because its tag becomes
    // the mode in which the effect is switched on.
    for (const auto &[name, index] : EffectItems)
        if (QAction *a = Item(QLatin1String(name)))
            connect(a, &QAction::triggered, this, [this, a, index = index] { MnuToolsEffectsClick(a, index); });
    BindItem("MnuToolsEffectsOff", [this] { MnuToolsEffectsOffClick(); });
    BindItem("MnuEditSongInfo", [this] { MnuEditSongInfoClick(); });
}

void TMainForm::FillEffectsConfigureMenu()
{
    QAction *configure = Item(QStringLiteral("MnuToolsEffectsConfigure"));
    QAction *effects = Item(QStringLiteral("MnuToolsEffects"));
    if (!configure || !configure->menu() || !effects || !effects->menu())
        return;
    // Every effect of the menu, as it stands there, with Tag 1: switching
    // one on shows its window.
    for (QAction *a : effects->menu()->actions()) {
        // Matching by object name drops separators and any item the table does not list.
        const auto effect = std::find_if(EffectItems.begin(), EffectItems.end(),
                                         [a](const auto &e) { return a->objectName() == QLatin1String(e.first); });
        if (effect == EffectItems.end())
            continue;
        QAction *copy = configure->menu()->addAction(a->text());
        // The copy differs from its original only in this tag, which MnuToolsEffectsClick hands on
        // as the mode; both share the same rack place.
        SetComponentTag(copy, 1);
        connect(copy, &QAction::triggered, this, [this, copy, index = effect->second] { MnuToolsEffectsClick(copy, index); });
    }
}

void TMainForm::MnuRunPlayVarioSpeedClick()
{
    // The ampersand marks the menu's shortcut letter and would show up in a dialog title.
    const QString caption = Text(QStringLiteral("MnuRunPlayVarioSpeed")).remove(QLatin1Char('&'));
    const QString prompt = Text(QStringLiteral("EnterValue")) + QLatin1Char(' ')
                           + QString::number(MasterSpeedTrackBar->Min()) + QStringLiteral("% - ")
                           + QString::number(MasterSpeedTrackBar->Max()) + QLatin1Char('%');
    const std::optional<QString> answer =
        kls::dialogs().inputText(caption, prompt, QString::number(MasterSpeedTrackBar->Pos()), this);
    if (!answer)
        return;
    bool number = false;
    const int value = answer->trimmed().toInt(&number);
    if (!number)
        return;
    // At 100 percent there is no pitch change to hold, so the question is skipped and the present
    // setting stays.
    bool hold = LiveChain->HoldPitch;
    if (value != 100) {
        const kls::MsgResult r = kls::messageBox(Text(QStringLiteral("HoldPitch")), caption,
                                                 kls::MsgButtons::YesNoCancel, kls::MsgIcon::Question, 0, this);
        // Closing the question gives up the whole command, which is why nothing has been set up to
        // here.
        if (r == kls::MsgResult::Cancel || r == kls::MsgResult::None)
            return;
        hold = r == kls::MsgResult::Yes;
    }
    // A number outside the range is not refused but moved to the nearer end.
    MasterSpeedTrackBar->SetPos(std::clamp(value, MasterSpeedTrackBar->Min(), MasterSpeedTrackBar->Max()));
    if (hold != LiveChain->HoldPitch)
        SetHoldPitch(hold);
}

void TMainForm::MnuRunPlayVarioSpeed100Click()
{
    // Playback at another speed number is stopped before the slider moves and then started again
    // in the same direction with speed number 1. Otherwise only the slider moves.
    const bool restart = Session->Playing() && Transport->SpeedNumber != 1;
    if (restart)
        StopPlayback();
    MasterSpeedTrackBar->SetPos(100);
    if (restart)
        RequestPlay(Transport->Backward, 1);
}

void TMainForm::MnuRunPlayPitchClick()
{
    const int low = MasterPitchTrackBar->Min(), high = MasterPitchTrackBar->Max();
    // Flats are written with b and sharps with #: a range of -12 to 12 reads "b12 - #12".
    const QString prompt = Text(QStringLiteral("EnterValue")) + QStringLiteral(" b") + QString::number(std::abs(low))
                           + QStringLiteral(" - #") + QString::number(std::abs(high));
    const std::optional<QString> answer =
        kls::dialogs().inputText(Text(QStringLiteral("MnuRunPlayPitch")).remove(QLatin1Char('&')), prompt,
                                 QString::number(MasterPitchTrackBar->Pos()), this);
    if (!answer)
        return;
    // The note signs become number signs, so "b3" is read as -3 and "#2" as +2. Plain numbers such
    // as "-3" work as well, and text that is no number changes nothing.
    QString text = answer->trimmed();
    if (text.startsWith(QLatin1Char('b'), Qt::CaseInsensitive))
        text[0] = QLatin1Char('-');
    else if (text.startsWith(QLatin1Char('#')))
        text[0] = QLatin1Char('+');
    bool number = false;
    const int value = text.toInt(&number);
    if (number)
        MasterPitchTrackBar->SetPos(std::clamp(value, low, high));
}

void TMainForm::MnuToolsEffectsClick(QObject *Sender, int Index)
{
    // A sender that is not an action counts as mode 0, the same as an action without a tag.
    ToggleRackEffect(Index, qobject_cast<QAction *>(Sender) ? ComponentTag(Sender) : 0);
}

bool TMainForm::SwitchRackEffect(const QString &FilterId, bool On)
{
    const int index = EffectsRackPlaceOf(FilterId);
    if (index < 0)
        return false;
    // An effect already in the wanted state is a success, even during a recording. Without a rack
    // every effect counts as off, so switching one off succeeds without creating the rack.
    if ((EffectsForm && EffectsForm->Chain().Item(index)) == On)
        return true;
    // The rack stops whatever plays to take an effect in or out: not while
    // a recording runs.
    if (IsRecording() || !TMainFormParts::Racks)
        return false;
    // A toggle is enough, since the state is known to differ from On here.
    ToggleRackEffect(index, 1);
    RefreshEffectMarks();
    return true;
}

void TMainForm::ToggleRackEffect(int Index, int Mode)
{
    // The rack is created on first use. It is tested again below because it may still be absent
    // afterwards.
    if (!EffectsForm)
        ShowEffectsRack(true);
    if (EffectsForm) {
        // Must be read before StopAll, which ends the playback it asks about.
        const bool playing = Session->Playing();
        StopAll();
        // The call with -2 is used to ask for the current state; 0 then switches the effect off
        // and 1 switches it on. Mode matters only for switching on.
        const bool on = EffectsForm->SetEffectState(Index, -2, 0);
        if (on)
            EffectsForm->SetEffectState(Index, 0, 0);
        else
            EffectsForm->SetEffectState(Index, 1, Mode);
        // Playback that was stopped for the change is requested again; if nothing was playing, it
        // stays silent.
        if (playing)
            RequestPlay(Transport->Backward, Transport->SpeedNumber);
    }
    RequestMenuRefresh();
}

void TMainForm::MnuToolsEffectsOffClick()
{
    if (EffectsForm)
        EffectsForm->close();
}

void TMainForm::RefreshEffectMarks()
{
    // The submenu's own item is checked as soon as the rack reports active effects, so this shows
    // without opening it.
    if (QAction *a = Item(QStringLiteral("MnuToolsEffects")))
        a->setChecked(EffectsForm && EffectsForm->HasActiveEffects());
    for (const auto &[name, index] : EffectItems)
        if (QAction *a = Item(QLatin1String(name)))
            a->setChecked(EffectsForm && EffectsForm->Chain().Item(index));
}

void TMainForm::AddEffectMarkInputs(std::vector<int> &Inputs) const
{
    // Gives the states RefreshEffectMarks shows, as 0 or 1 and in the same order: the rack as a
    // whole, then the ten effects, eleven values in all. A mark added there needs its input here
    // too.
    Inputs.push_back(EffectsForm && EffectsForm->HasActiveEffects());
    for (const auto &item : EffectItems)
        Inputs.push_back(EffectsForm && EffectsForm->Chain().Item(item.second));
}

void TMainForm::MnuEditSongInfoClick()
{
    QAction *item = Item(QStringLiteral("MnuEditSongInfo"));
    // The enabled state is checked again here, so a call that does not come from the menu obeys it
    // too.
    if (!item || !item->isEnabled())
        return;
    TWav &wav = Documents->ActiveWav();
    if (!wav.TagsSupported) {
        QStringList lines;
        // The question is put together from five numbered texts with a blank line between them.
        // Any answer but Yes leaves before the document gets tags.
        for (int i = 1; i <= 5; ++i)
            lines << Text(QStringLiteral("QueryEditID3NotSupported%1").arg(i));
        if (kls::messageBox(lines.join(QStringLiteral("\n\n")), Text(QStringLiteral("Question")),
                            kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, this)
            != kls::MsgResult::Yes) {
            UpdateStatusBar();
            return;
        }
    }
    // A document without tags gets empty ones to fill.
    if (!wav.ID3v1)
        wav.ID3v1 = std::make_unique<TMP3ID3v1>();
    if (!wav.ID3v2)
        wav.ID3v2 = std::make_unique<TMP3ID3v2>();
    {
        TMP3ID3EditorForm editor(this);
        editor.Language = Cfg.Language;
        // Remembered before the editor opens, because switching a tag on or off is compared
        // separately from Modified.
        const bool v1Enabled = wav.ID3v1->Enabled(), v2Enabled = wav.ID3v2->Enabled();
        // The editor works directly on the document's tags, which the document keeps owning; they
        // must stay in place until the dialog is gone.
        editor.SetID3v1(wav.ID3v1.get());
        editor.SetID3v2(wav.ID3v2.get());
        // Accepting without a change does not mark the tags as modified. A changed text or a
        // switched tag version is enough.
        if (editor.exec() == QDialog::Accepted
            && (wav.ID3v1->Modified() || wav.ID3v2->Modified() || wav.ID3v1->Enabled() != v1Enabled
                || wav.ID3v2->Enabled() != v2Enabled)) {
            wav.TagsModified = true;
            UpdateControls(true);
        }
    }
    UpdateStatusBar();
}
