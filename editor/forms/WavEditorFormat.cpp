// The format page: the document's rate, resolution and channel mode shown
// beside the target ones, and the conversion of the whole document. Also the
// steps every conversion of the format and speed pages shares: the warning
// that it cannot be undone, the run into a new store with the progress
// window, and what the view takes afterwards.
#include "editor/forms/WavEditor.h"

#include "editor/forms/EditorFormHelpers.h"
#include "editor/forms/EditorRadioGroup.h"
#include "editor/core/WavFormatConvert.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/ChkMsgBox.h"
#include "foundation/forms/ui/KlsProgressBar.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/store/KlsUndoManager.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace editorform;

namespace {

// These texts are data as well as captions: RateOfItem reads the number before "Hz", and
// ShowSourceFormat searches for the exact text, such as "44100 Hz". Source and target groups share
// the list, so equal indexes mean equal rates.
const QStringList RateItems{QStringLiteral("8000 Hz"),  QStringLiteral("11025 Hz"), QStringLiteral("16000 Hz"),
                            QStringLiteral("22050 Hz"), QStringLiteral("24000 Hz"), QStringLiteral("32000 Hz"),
                            QStringLiteral("44100 Hz"), QStringLiteral("48000 Hz"), QStringLiteral("88200 Hz"),
                            QStringLiteral("96000 Hz"), QStringLiteral("192000 Hz")};
// The order carries the value: bits are (index + 1) * 8, so index 2 stands for 24 bits.
const QStringList BitsItems{QStringLiteral("  8 Bit"), QStringLiteral("16 Bit"), QStringLiteral("24 Bit"),
                            QStringLiteral("32 Bit")};
const QStringList SoundItems{QStringLiteral("Mono"), QStringLiteral("Stereo")};

// The rate of a group's item: its text up to "HZ", or Fallback without a
// readable one.
int32_t RateOfItem(const TRadioGroup *Group, int32_t Fallback)
{
    // "44100 Hz" becomes "44100 HZ", is cut before the unit and trimmed to 44100. A text that is
    // not a positive number gives Fallback.
    QString text = Group->ItemText(Group->ItemIndex()).toUpper();
    const int hz = int(text.indexOf(QStringLiteral("HZ")));
    if (hz >= 0)
        text.truncate(hz);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : Fallback;
}

} // namespace

void TWavEditor::BuildFormatPage()
{
    auto *column = new QVBoxLayout(TabFmtCvt);
    column->setContentsMargins(8, 6, 8, 6);
    auto *line = new QHBoxLayout;
    column->addLayout(line);
    column->addStretch(1);

    FmtCvtSrcPanel = makePanel(TabFmtCvt, "FmtCvtSrcPanel");
    auto *src = new QHBoxLayout(FmtCvtSrcPanel);
    src->setContentsMargins(0, 0, 0, 0);
    rgSrcFrequency = new TRadioGroup(FmtCvtSrcPanel, "rgSrcFrequency", QStringLiteral("#rgSrcFrequency"), RateItems, 3);
    rgSrcBits = new TRadioGroup(FmtCvtSrcPanel, "rgSrcBits", QStringLiteral("#rgSrcBits"), BitsItems);
    rgSrcSound = new TRadioGroup(FmtCvtSrcPanel, "rgSrcSound", QStringLiteral("#rgSrcSound"), SoundItems);
    for (QWidget *w : std::initializer_list<QWidget *>{rgSrcFrequency, rgSrcBits, rgSrcSound})
        src->addWidget(w);
    // The source side only shows the document's format; its values are set from code.
    FmtCvtSrcPanel->setEnabled(false);

    rgDesFrequency = new TRadioGroup(TabFmtCvt, "rgDesFrequency", QStringLiteral("#rgDesFrequency"), RateItems, 3);
    rgDesBits = new TRadioGroup(TabFmtCvt, "rgDesBits", QStringLiteral("#rgDesBits"), BitsItems);
    rgDesSound = new TRadioGroup(TabFmtCvt, "rgDesSound", QStringLiteral("#rgDesSound"), SoundItems);
    rgDesFrequency->SetItemIndex(int(RateItems.indexOf(QStringLiteral("44100 Hz"))));
    rgDesBits->SetItemIndex(1);
    rgDesSound->SetItemIndex(1);
    auto *sound = new QVBoxLayout;
    sound->addWidget(rgDesSound);
    cbDesFloat = makeCheck(TabFmtCvt, "cbDesFloat");
    cbDesFloat->setEnabled(false);
    sound->addWidget(cbDesFloat);
    sound->addStretch(1);

    BtnFmtCvtStart = makeButton(TabFmtCvt, "BtnFmtCvtStart", "BtnFmtCvtStart", 110);
    // The button stays down while a conversion runs, and clicking it again releases it, which the
    // run takes as a cancel.
    BtnFmtCvtStart->SetGroupIndex(61);
    BtnFmtCvtStart->SetAllowAllUp(true);
    auto *arrow = makeLabel(TabFmtCvt, "FmtCvtArrow", QStringLiteral("\u25B6"));

    line->addWidget(FmtCvtSrcPanel);
    line->addWidget(arrow);
    line->addWidget(rgDesFrequency);
    line->addWidget(rgDesBits);
    line->addLayout(sound);
    line->addWidget(BtnFmtCvtStart, 0, Qt::AlignTop);
    line->addStretch(1);

    rgDesBits->OnClick = [this] { rgDesBitsClick(); };
    BtnFmtCvtStart->OnClick = [this](QObject *) { BtnFmtCvtStartClick(); };
}

void TWavEditor::ShowSourceFormat()
{
    if (!Wav)
        return;
    // A rate that is not in the list, such as 12000, gives -1 here. Both rate groups then get the
    // same index, so the rate does not count as a change until the user picks one.
    const int rate = int(RateItems.indexOf(QString::number(Wav->Frequency) + QStringLiteral(" Hz")));
    rgSrcFrequency->SetItemIndex(rate);
    // 16 bits give 16 / 8 - 1 = 1, the second item. Of the target groups only the rate follows the
    // document; resolution and channel mode keep the user's choice.
    rgSrcBits->SetItemIndex(Wav->BitsPerSample / 8 - 1);
    rgSrcSound->SetItemIndex(Wav->Stereo ? 1 : 0);
    rgDesFrequency->SetItemIndex(rate);
    rgDesBitsClick();
}

// Float is offered only for 32 bits in a RIFF document. Choosing fewer bits also clears the box,
// so a disabled tick cannot reach ConvertFormat.
void TWavEditor::rgDesBitsClick()
{
    const bool full = rgDesBits->ItemIndex() == 3;
    cbDesFloat->setEnabled(full && Wav && Wav->FileType == TWavFileType::Riff);
    if (!full)
        cbDesFloat->setChecked(false);
}

void TWavEditor::BtnFmtCvtStartClick()
{
    // Releasing the button while a run goes on cancels it (the run polls it).
    if (!BtnFmtCvtStart->Down())
        return;
    ConvertFormat();
    if (pgcSpeed)
        pgcSpeed->setProperty("Tag", 1);
}

bool TWavEditor::ConfirmConversion()
{
    bool checked = false;
    // The wording depends on whether undo or redo entries exist, because BeginConversion clears
    // them.
    const QString key = UndoManager->CanUndo() || UndoManager->CanRedo() ? QStringLiteral("WarnResample1")
                                                                          : QStringLiteral("WarnResample2");
    const int answer = MessageBoxWithCheckIni(this, Text(key), Text(QStringLiteral("FormatConversion")),
                                              BoxYesNo | BoxIconWarning, Text(QStringLiteral("DontShowThisAgain")),
                                              CfgIniFileName(), QStringLiteral("Editor"),
                                              QStringLiteral("QueryCanNotUndo1"), int(kls::MsgResult::Yes), true,
                                              checked);
    return answer == int(kls::MsgResult::Yes);
}

// Opens a conversion and must be matched by EndConversion, which enables the controls again and
// uses the start time kept in FJobStarted.
void TWavEditor::BeginConversion(const QString &Caption)
{
    FJobStarted = kls::clock().now();
    ClearUndo();
    SetSelection(-1, -1);
    UpdateControls(false);
    if (OnProcessStart)
        OnProcessStart(this);
    ShowStatus(Caption);
}

// Shows the progress and returns true while the job may go on. Processing events is what lets a
// click on the start button or in the progress window get through during the run, so callers
// disable the other controls first.
bool TWavEditor::ToolProgress(const QString &Caption, int Percent, TVclxButton *StartButton)
{
    ShowStatus(Caption + QStringLiteral(" ") + QString::number(Percent) + QStringLiteral(" %"), Percent);
    QCoreApplication::processEvents();
    const bool canceled = ProgressWindow && ProgressWindow->Canceled();
    // A cancel in the window also releases both start buttons, so that code looking only at the
    // button sees it too.
    if (canceled)
        for (TVclxButton *b : {BtnFmtCvtStart, BtnFmtSpeedStart})
            b->SetDown(false);
    return !canceled && (!StartButton || StartButton->Down());
}

bool TWavEditor::ConvertDocumentStore(const TConvertJob &Job, int32_t Target, const QString &Caption)
{
    // The format and speed pages share this method, and the button that is down tells which of
    // them started the run.
    TVclxButton *button = BtnFmtCvtStart->Down() ? BtnFmtCvtStart : BtnFmtSpeedStart;
    // The new store is kept like the document's; the document's store stays
    // untouched until the run has finished.
    auto store = std::make_unique<TWavTmp>();
    if (!OpenWaveTempBuffer(store.get(), nullptr))
        return false;
    // The last look at the button catches a cancel that arrives after the final progress report.
    // On any failure the new store is discarded and the document stays as it was.
    const bool done =
        ConvertIntoNewStore(*Wav->Tmp, Wav->NumSamples, *store, Target, Job, [&](int Percent, bool &Cancel) {
            Cancel = !ToolProgress(Caption, Percent, button);
        }) && button->Down();
    if (!done)
        return false;
    // The old store is destroyed here, so raw pointers to it are no longer valid;
    // ShowConvertedDocument binds the view again. The length has to change together with the
    // store.
    Wav->Tmp = std::move(store);
    Wav->NumSamples = Target;
    Wav->Tmp->SetPeaks(Job.DestStereo ? 2 : 1);
    return true;
}

void TWavEditor::ShowConvertedDocument()
{
    Wav->Modified = true;
    ViewBind();
    // A mono document has no second channel to choose, so both flags are switched on and a choice
    // left over from stereo does not linger.
    if (!Wav->Stereo) {
        ViewSetChannelSelected(0, true);
        ViewSetChannelSelected(1, true);
    }
    ViewZoomOutFull();
    SetPosition(GetPosition());
    if (OnLengthChange)
        OnLengthChange(this);
}

void TWavEditor::EndConversion(TVclxButton *StartButton, bool FormatChanged)
{
    StartButton->SetDown(false);
    // ToolProgress tests this pointer on every report, so it must be null once the window is gone.
    delete ProgressWindow;
    ProgressWindow = nullptr;
    ProgressFromStatus = false;
    SwitchPage(TabEditor);
    if (FormatChanged && OnFormatChange)
        OnFormatChange(this);
    UpdateControls(true);
    if (OnProcessEnd)
        OnProcessEnd(this);
    pgcChange();
    ShowStatus();
    EndOfLongJob(FJobStarted);
}

// Converts rate and channel mode by rewriting the store, while resolution and float are only
// properties changed on the document. Each early return releases the button; left down, the next
// click would merely release it and start nothing.
void TWavEditor::ConvertFormat()
{
    if (!Wav || !Wav->Tmp) {
        BtnFmtCvtStart->SetDown(false);
        return;
    }
    if (rgDesFrequency->ItemIndex() == rgSrcFrequency->ItemIndex() && rgDesBits->ItemIndex() == rgSrcBits->ItemIndex()
        && rgDesSound->ItemIndex() == rgSrcSound->ItemIndex()) {
        BtnFmtCvtStart->SetDown(false);
        return;
    }
    if (!ConfirmConversion()) {
        BtnFmtCvtStart->SetDown(false);
        return;
    }
    const QString caption = Text(QStringLiteral("FormatConversion"));
    BeginConversion(caption);

    const int32_t sourceRate = RateOfItem(rgSrcFrequency, Wav->Frequency);
    const int32_t destRate = RateOfItem(rgDesFrequency, Wav->Frequency);
    const int32_t destBits = (rgDesBits->ItemIndex() + 1) * 8;
    const bool destStereo = rgDesSound->ItemIndex() == 1;
    const bool channelChange = destStereo != Wav->Stereo;

    bool converted = false;
    if (sourceRate != destRate || channelChange) {
        // Rate and channel mode in one pass into a new store; a stereo
        // document becomes mono as the mix of both channels, at any rate.
        const TConvertJob job{sourceRate, destRate, Wav->Stereo, destStereo, nullptr};
        converted = ConvertDocumentStore(job, ConvertTarget(Wav->NumSamples, sourceRate, destRate), caption);
        if (converted) {
            // The document takes the new rate and mode only after its store has been replaced, so
            // that the two always match.
            Wav->Frequency = destRate;
            Wav->Stereo = destStereo;
        }
    }
    // A cancelled run changes nothing else either.
    const bool canceled = !converted && (sourceRate != destRate || channelChange);
    const bool bitsChange = !canceled && rgDesBits->ItemIndex() != rgSrcBits->ItemIndex();
    if (bitsChange)
        Wav->BitsPerSample = destBits;
    const bool floatChange = !canceled && cbDesFloat->isChecked() != Wav->Float;
    if (floatChange) {
        Wav->Float = cbDesFloat->isChecked();
        // Float samples are saved as IEEE float, others as PCM.
        if (Wav->FileType == TWavFileType::Riff)
            Wav->FileFormat = Wav->Float ? TWavFileFormat::Float : TWavFileFormat::PCM;
    }
    const bool changed = converted || bitsChange || floatChange;
    if (changed) {
        // The source side takes over the target, so pressing start again with the same choice
        // finds nothing to do.
        rgSrcFrequency->SetItemIndex(rgDesFrequency->ItemIndex());
        rgSrcBits->SetItemIndex(rgDesBits->ItemIndex());
        rgSrcSound->SetItemIndex(Wav->Stereo ? 1 : 0);
        if (sedFmtSpeedSource)
            sedFmtSpeedSource->SetValue(Wav->Frequency);
        ShowConvertedDocument();
    }
    EndConversion(BtnFmtCvtStart, converted || bitsChange);
}

// Drives the ordinary conversion from code, as if the user had chosen stereo and pressed start,
// and returns whether the document is stereo afterwards.
bool TWavEditor::ConvertToStereoForPseudoStereo()
{
    // The plug-in makes stereo out of a mono signal: it needs a stereo
    // document to write into. The conversion keeps rate and resolution.
    if (kls::messageBox(Text(QStringLiteral("QueryPseudoStereoMonoWarning")), windowTitle(), kls::MsgButtons::YesNo,
                        kls::MsgIcon::Question, 0, this)
        != kls::MsgResult::Yes)
        return false;
    // Rate and resolution are first set equal to the source, so that only the channel mode
    // differs.
    ShowSourceFormat();
    rgDesBits->SetItemIndex(rgSrcBits->ItemIndex());
    rgDesBitsClick();
    rgDesSound->SetItemIndex(1);
    SwitchPage(TabFmtCvt);
    QCoreApplication::processEvents();
    // BtnFmtCvtStartClick returns at once when the button is up, so it has to be pressed before
    // the call.
    BtnFmtCvtStart->SetDown(true);
    BtnFmtCvtStartClick();
    QCoreApplication::processEvents();
    // The document itself is asked, which also covers a declined warning and a cancelled run.
    return Wav && Wav->Stereo;
}
