/*
 * Keeps a set of recording controls and the configuration behind FCfg in step. ShowCfg carries the
 * configuration into the controls; the change handlers carry a user's choice back, mark the change
 * and, where the file name depends on it, have the name checked again. FCfg must be set before any
 * of these run, and handlers stay idle until the first show and while FUpdating is set. The file
 * format list and FTypes share their order, so a list index is also an index into FTypes. The bit
 * depth choice is kept separately in FBitsIndex, because the list goes blank for types that fix
 * their own depth.
 */
#include "devices/forms/KlsRecorderSettingsForm.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These texts are data as well as display: ShowCfg looks up the number followed by " Hz" or "
// Bit", and the handlers parse the number back out. A changed spelling must be changed there too.
const char *const Frequencies[] = {"8000 Hz",  "11025 Hz", "16000 Hz", "22050 Hz", "24000 Hz", "32000 Hz",
                                   "44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz", "192000 Hz"};
const char *const BitDepths[] = {"8 Bit", "16 Bit", "24 Bit", "32 Bit"};

QComboBox *NewList(QWidget *Owner, const char *Name)
{
    auto *box = new QComboBox(Owner);
    box->setObjectName(QLatin1String(Name));
    return box;
}

} // namespace

QImage ProgramPicture(const QString &Suffix)
{
    // completeBaseName drops only the last extension, so a program file app.exe with the suffix
    // -a.png gives app-a.png in the program's folder. A file that cannot be loaded gives a null
    // image.
    const QFileInfo program(ProgramFileName());
    return QImage(AddTrailingBackslash(program.path()) + program.completeBaseName() + Suffix);
}

bool ParseNumberBefore(const QString &Entry, const QString &Unit, int &Value)
{
    // For "44100 Hz" and the unit "hz" the unit is found at 6, and the text before it trims to
    // 44100. Without the unit the whole entry is parsed.
    const qsizetype at = Entry.indexOf(Unit, 0, Qt::CaseInsensitive);
    bool ok = false;
    const int v = Entry.left(at < 0 ? Entry.size() : at).trimmed().toInt(&ok);
    // Value keeps its old content when parsing fails, so callers can pass a configuration field
    // directly.
    if (ok)
        Value = v;
    return ok;
}

// ---------------------------------------------------------------------------

TKlsRecorderImage::TKlsRecorderImage(QWidget *Parent)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("RecorderImage"));
    // The insets in paintEvent count on this size: 48 less 16 on both sides leaves a stop square
    // of 16 pixels, and less 13 on both sides a record dot of 22.
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
}

void TKlsRecorderImage::SetStops(bool Value)
{
    FStops = Value;
    update();
}

void TKlsRecorderImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    p.setPen(Qt::NoPen);
    if (FStops) {
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(rect().adjusted(16, 16, -16, -16));
    } else {
        p.setBrush(QColor(210, 20, 20));
        p.drawEllipse(rect().adjusted(13, 13, -13, -13));
    }
}

void TKlsRecorderImage::mouseReleaseEvent(QMouseEvent *Event)
{
    // Acts on release and only inside the widget, so a press can be cancelled by dragging the
    // pointer away. OnClick may be unset.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OnClick)
        OnClick();
}

// ---------------------------------------------------------------------------

std::function<bool(QWidget *Owner, TCfg &Cfg)> TKlsRecorderSettingsForm::RunSetupDialog;

TKlsRecorderSettingsForm::TKlsRecorderSettingsForm(QWidget *Owner, const QString &TxrName)
    : QDialog(Owner), coboxFrequency(NewList(this, "coboxFrequency")), coboxBits(NewList(this, "coboxBits")),
      coboxStereo(NewList(this, "coboxStereo")), coboxTarget(NewList(this, "coboxTarget")),
      coboxFileFormat(NewList(this, "coboxFileFormat")), edFileName(new QLineEdit(this)),
      BtnSelectFileName(new TVclxButton(this)), lblFileName(new QLabel(this)), lblTarget(new QLabel(this)),
      BtnCDROM(new TVclxButton(this)), BtnExtendedSettings(new TVclxButton(this)),
      RecorderImage(new TKlsRecorderImage(this)), EnumFileWarningTimer(new QTimer(this)), FTxrName(TxrName)
{
    for (const char *f : Frequencies)
        coboxFrequency->addItem(QLatin1String(f));
    for (const char *b : BitDepths)
        coboxBits->addItem(QLatin1String(b));
    coboxStereo->addItems({QStringLiteral("#Mono"), QStringLiteral("#Stereo")});
    coboxTarget->addItems({QStringLiteral("#Buffer"), QStringLiteral("#File")});
    // The list is filled once here in the order of FTypes, and later code relies on equal indexes.
    // Reordering or sorting one of them alone would apply the wrong type.
    FTypes = RecordTypeList(GetPluginManager());
    for (const TRecordType &t : FTypes)
        coboxFileFormat->addItem(t.Text);
    coboxFileFormat->setMaxVisibleItems(int(FTypes.size()));
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setText(ReadRecorderFileName());
    // Taken before CheckName can paint the field red, so that a valid name gets the normal colour
    // back.
    FNormalBase = edFileName->palette().color(QPalette::Base);
    BtnSelectFileName->setObjectName(QStringLiteral("BtnSelectFileName"));
    BtnSelectFileName->SetCaption(QStringLiteral("..."));
    BtnSelectFileName->SetHint(QStringLiteral("#HintBtnSelectFileName"));
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setText(QStringLiteral("#FileName"));
    lblTarget->setWordWrap(true);
    BtnCDROM->setObjectName(QStringLiteral("BtnCDROM"));
    BtnCDROM->SetCaption(QStringLiteral("#BtnCDROM"));
    BtnCDROM->SetHint(QStringLiteral("#HintBtnCDROM"));
    BtnExtendedSettings->setObjectName(QStringLiteral("BtnExtendedSettings"));
    BtnExtendedSettings->SetCaption(QStringLiteral("..."));
    BtnExtendedSettings->SetHint(QStringLiteral("#HintBtnExtendedSettings"));
    // Evaluated once, so RunSetupDialog must be assigned before the form is constructed for the
    // button to appear.
    BtnExtendedSettings->setVisible(bool(RunSetupDialog));
    EnumFileWarningTimer->setObjectName(QStringLiteral("EnumFileWarningTimer"));
    EnumFileWarningTimer->setInterval(1000);
    EnumFileWarningTimer->setSingleShot(true);

    // Lists run their handlers only for the user's choices.
    auto bind = [this](QComboBox *Box, void (TKlsRecorderSettingsForm::*Handler)()) {
        // The activated signal comes only from user interaction, not from setCurrentIndex, but
        // also when the current entry is picked again.
        connect(Box, &QComboBox::activated, this, [this, Handler] {
            if (FHandlersActive && !FUpdating)
                (this->*Handler)();
        });
    };
    bind(coboxFrequency, &TKlsRecorderSettingsForm::coboxFrequencyChange);
    bind(coboxBits, &TKlsRecorderSettingsForm::coboxBitsChange);
    bind(coboxStereo, &TKlsRecorderSettingsForm::coboxStereoChange);
    bind(coboxFileFormat, &TKlsRecorderSettingsForm::coboxFileFormatChange);
    bind(coboxTarget, &TKlsRecorderSettingsForm::coboxTargetChange);
    // textEdited is not emitted by setText, which is why code that sets the name itself calls
    // FileNameEdited afterwards.
    connect(edFileName, &QLineEdit::textEdited, this, [this] {
        if (FHandlersActive && !FUpdating)
            FileNameEdited();
    });
    BtnCDROM->OnClick = [this](QObject *) { BtnCDROMClick(); };
    BtnSelectFileName->OnClick = [this](QObject *) { BtnSelectFileNameClick(); };
    connect(EnumFileWarningTimer, &QTimer::timeout, this, &TKlsRecorderSettingsForm::EnumFileWarningTimerTimer);
}

void TKlsRecorderSettingsForm::LoadTexts()
{
    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + FTxrName);
}

QString TKlsRecorderSettingsForm::Text(const QString &Key) const
{
    // Until LoadTexts has run, the key itself is returned.
    return Texts ? Texts->GetText(Key) : Key;
}

QLayout *TKlsRecorderSettingsForm::SettingsLayout()
{
    auto *format = new QHBoxLayout;
    format->addWidget(coboxFrequency, 3);
    format->addWidget(coboxBits, 2);
    format->addWidget(coboxStereo, 2);
    format->addWidget(BtnCDROM);
    auto *target = new QHBoxLayout;
    target->addWidget(coboxTarget, 1);
    target->addWidget(coboxFileFormat, 1);
    auto *name = new QHBoxLayout;
    name->addWidget(lblFileName);
    name->addWidget(edFileName, 1);
    name->addWidget(BtnSelectFileName);
    BtnSelectFileName->setFixedWidth(28);
    auto *rows = new QVBoxLayout;
    rows->addLayout(format);
    rows->addLayout(target);
    rows->addLayout(name);
    rows->addWidget(lblTarget);
    return rows;
}

void TKlsRecorderSettingsForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // From here on the user's choices reach the handlers; before it they are ignored.
    FHandlersActive = true;
}

void TKlsRecorderSettingsForm::ShowCfg()
{
    TCfg &cfg = *FCfg;
    FUpdating = true;
    // A frequency that is not in the list gives index -1 and leaves the list without a selection;
    // the configuration keeps its value.
    coboxFrequency->setCurrentIndex(coboxFrequency->findText(QString::number(cfg.Frequency) + QStringLiteral(" Hz")));
    // findText gives -1 for an unlisted depth; the lower limit of 0 keeps FBitsIndex usable as a
    // list index.
    FBitsIndex = std::max(0, coboxBits->findText(QString::number(cfg.Bits) + QStringLiteral(" Bit")));
    coboxStereo->setCurrentIndex(cfg.Stereo ? 1 : 0);
    // For a file target this can still be -1, for instance when the configured plug-in is gone.
    // The format list then shows no selection and the bit depth stays selectable.
    const int index = RecordTypeIndex(FTypes, cfg);
    bool bitsEnabled = true;
    if (cfg.FileType == RecordTypeMemory) {
        coboxTarget->setCurrentIndex(TargetBuffer);
        coboxFileFormat->setCurrentIndex(0);
    } else {
        coboxTarget->setCurrentIndex(TargetFile);
        coboxFileFormat->setCurrentIndex(index);
        // The index must be tested before it is used on FTypes. A plug-in entry is also written
        // back, which can alter the type code in the configuration, so this has to precede
        // CheckName, whose file name depends on that code.
        if (index >= 0) {
            bitsEnabled = FTypes[size_t(index)].BitsEnabled;
            // A plug-in is found by its extension; its code may have moved.
            if (FTypes[size_t(index)].PluginIndex >= 0 && ApplyRecordType(cfg, FTypes[size_t(index)]))
                MarkChanged();
        }
    }
    coboxBits->setEnabled(bitsEnabled);
    // Index -1 blanks the list for types such as MP3, while FBitsIndex still holds the depth to
    // show when a type with a free depth returns.
    coboxBits->setCurrentIndex(bitsEnabled ? FBitsIndex : -1);
    UpdateFileControls();
    CheckName();
    FUpdating = false;
}

void TKlsRecorderSettingsForm::UpdateFileControls()
{
    const bool file = coboxTarget->currentIndex() == TargetFile;
    // The name row needs both a file target and the option to enter a name; the format list needs
    // only the file target.
    const bool name = file && FCfg->RecorderEnterFileName;
    coboxFileFormat->setVisible(file);
    for (QWidget *w : {static_cast<QWidget *>(edFileName), static_cast<QWidget *>(BtnSelectFileName),
                       static_cast<QWidget *>(lblFileName), static_cast<QWidget *>(lblTarget)})
        w->setVisible(name);
}

TRecordNameCheck TKlsRecorderSettingsForm::CheckName()
{
    // The check sees the trimmed text, so blanks around the name are no error here.
    const QString name = edFileName->text().trimmed();
    FNameState = CheckRecordName(name);
    // With numbering on, a base name take1 would become take1001, which is hard to read. The
    // warning is delayed by the timer, and each further check that meets this condition restarts
    // the second, so it waits for a pause. Once shown, it stays off until FEnumWarningShown is
    // cleared.
    if (FCfg->EnumFiles && !name.isEmpty() && name.back() >= QLatin1Char('0') && name.back() <= QLatin1Char('9')
        && !FEnumWarningShown)
        EnumFileWarningTimer->start();
    QPalette palette = edFileName->palette();
    QString hint;
    switch (FNameState) {
    case TRecordNameCheck::Valid:
        palette.setColor(QPalette::Base, FNormalBase);
        // For a valid name the hint is the full path the recording would get now, including the
        // next free number when numbering is on; otherwise it is the error text.
        hint = BuildRecordFileName(*FCfg, name, GetPluginManager());
        break;
    case TRecordNameCheck::Invalid:
        palette.setColor(QPalette::Base, Qt::red);
        hint = Text(QStringLiteral("ErrorInvalidFileName"));
        break;
    case TRecordNameCheck::Empty:
        palette.setColor(QPalette::Base, Qt::red);
        hint = Text(QStringLiteral("ErrorEmptyFileName"));
        break;
    }
    edFileName->setPalette(palette);
    edFileName->setToolTip(hint);
    ShowTargetText(hint);
    return FNameState;
}

void TKlsRecorderSettingsForm::ShowTargetText(const QString &Hint)
{
    QString text = Hint;
    // The Windows pair is replaced first; otherwise the carriage return would remain in front of
    // the blank. The tooltip keeps its line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    lblTarget->setText(text);
}

void TKlsRecorderSettingsForm::coboxFrequencyChange()
{
    if (ParseNumberBefore(coboxFrequency->currentText(), QStringLiteral("hz"), FCfg->Frequency))
        MarkChanged();
}

void TKlsRecorderSettingsForm::coboxBitsChange()
{
    // A blank list, index -1, must not overwrite the remembered depth.
    if (coboxBits->currentIndex() >= 0)
        FBitsIndex = coboxBits->currentIndex();
    if (ParseNumberBefore(coboxBits->currentText(), QStringLiteral("bit"), FCfg->Bits))
        MarkChanged();
}

void TKlsRecorderSettingsForm::coboxStereoChange()
{
    FCfg->Stereo = coboxStereo->currentIndex() > 0;
    MarkChanged();
}

void TKlsRecorderSettingsForm::ApplyFileFormat(int Index)
{
    // Covers an empty selection, index -1, which would otherwise be converted to a huge index into
    // FTypes.
    if (Index < 0 || Index >= int(FTypes.size()))
        return;
    const TRecordType &type = FTypes[size_t(Index)];
    ApplyRecordType(*FCfg, type);
    FUpdating = true;
    coboxBits->setEnabled(type.BitsEnabled);
    // Going from WAV at 16 bit to MP3 blanks the list, and going back selects 16 bit again,
    // because neither FBitsIndex nor the configured depth is touched.
    coboxBits->setCurrentIndex(type.BitsEnabled ? FBitsIndex : -1);
    FUpdating = false;
    MarkChanged();
}

void TKlsRecorderSettingsForm::coboxFileFormatChange()
{
    // The type goes into the configuration first, since the extension in the name shown is derived
    // from it.
    ApplyFileFormat(coboxFileFormat->currentIndex());
    RecheckName();
}

void TKlsRecorderSettingsForm::coboxTargetChange()
{
    if (coboxTarget->currentIndex() == TargetFile) {
        // The format list may have no selection, as after ShowCfg with an unknown plug-in; the
        // first entry, WAV, is then used.
        if (coboxFileFormat->currentIndex() < 0)
            coboxFileFormat->setCurrentIndex(0);
        ApplyFileFormat(coboxFileFormat->currentIndex());
        UpdateFileControls();
        RecheckName();
        return;
    }
    // The file format list keeps its selection while hidden, so switching back to the file target
    // applies the same format again.
    FCfg->FileType = RecordTypeMemory;
    FCfg->FileFormat = TWavFileFormat::PCM;
    // The previous file type may have disabled the depth list; for memory it is selectable.
    coboxBits->setEnabled(true);
    coboxBits->setCurrentIndex(FBitsIndex);
    UpdateFileControls();
    MarkChanged();
}

void TKlsRecorderSettingsForm::BtnCDROMClick()
{
    TCfg &cfg = *FCfg;
    cfg.Frequency = 44100;
    cfg.Bits = 16;
    cfg.Stereo = true;
    // Sets CD quality but keeps the target: a recording to memory stays in memory, and one to a
    // file becomes WAV, the first entry of FTypes.
    cfg.FileType = coboxTarget->currentIndex() == TargetFile ? TWavFileType::Riff : RecordTypeMemory;
    cfg.FileFormat = TWavFileFormat::PCM;
    coboxFileFormat->setCurrentIndex(0);
    if (cfg.FileType != RecordTypeMemory)
        ApplyRecordType(cfg, FTypes.front());
    MarkChanged();
    // Comes last because it reads the finished configuration back into all the lists and rechecks
    // the name, whose extension may have changed.
    ShowCfg();
}

void TKlsRecorderSettingsForm::BtnSelectFileNameClick()
{
    const QString name = edFileName->text().trimmed();
    // Only the folder of this name is used. Building it this way applies the same fallback from
    // the recorder folder to the save folder as a real recording, and the name offered below
    // carries no number.
    const QFileInfo target(BuildRecordFileName(*FCfg, name, GetPluginManager()));
    const QString folder = AddTrailingBackslash(target.path());
    const QString ext = RecordFileExtension(FCfg->FileType, GetPluginManager());
    kls::FileDialogRequest request;
    request.Caption = Text(QStringLiteral("CapSelectFileName"));
    request.Folder = folder;
    request.FileName = name + ext;
    // For WAV this gives ".wav (*.wav)", and the default suffix below loses its dot.
    request.Filter = ext + QStringLiteral(" (*") + ext + QLatin1Char(')');
    request.DefaultSuffix = ext.mid(1);
    request.Owner = this;
    const QString chosen = kls::dialogs().saveFileName(request);
    // An empty answer means the dialog was cancelled; nothing has been changed so far.
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    const QString chosenExt = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // The dialog may return another extension or none. Both are refused before anything is stored,
    // because the extension is set by the file format and not by the name. Upper and lower case
    // count as equal.
    if (chosenExt.compare(ext, Qt::CaseInsensitive) != 0) {
        kls::messageBox(chosenExt + QStringLiteral("\n\n") + Text(QStringLiteral("ErrorWrongFileExt")), windowTitle(),
                        kls::MsgButtons::Ok, kls::MsgIcon::Warning, 0, this);
        return;
    }
    const QString chosenFolder = AddTrailingBackslash(info.path());
    // The folder is stored only when it differs, so a RecorderPath left empty keeps following the
    // save folder.
    if (chosenFolder != folder) {
        FCfg->RecorderPath = chosenFolder;
        MarkChanged();
    }
    // Only the last extension is removed: my.take.wav gives my.take.
    edFileName->setText(info.completeBaseName());
    // A newly chosen name may raise the numbering warning again, so the flag is cleared before the
    // name is processed.
    FEnumWarningShown = false;
    FileNameEdited();
}

void TKlsRecorderSettingsForm::EnumFileWarningTimerTimer()
{
    EnumFileWarningTimer->stop();
    // Set before the message box opens, since its event loop keeps timers running and a further
    // check could otherwise start the warning again.
    FEnumWarningShown = true;
    if (kls::messageBox(Text(QStringLiteral("ErrorFileEnum")), Text(QStringLiteral("CapSelectFileName")),
                        kls::MsgButtons::YesNo, kls::MsgIcon::Warning, 0, this)
        != kls::MsgResult::Yes)
        return;
    // Yes removes the digits, take12 becoming take. A name of digits only becomes empty, which
    // CheckName reports as such; any other answer keeps the name.
    edFileName->setText(WithoutTrailingDigits(edFileName->text().trimmed()));
    FileNameEdited();
}
