/*
 * Edits the MP3 settings with lists that depend on each other. The settings are plain fields:
 * SetSettings and GetSettings copy them from and to the record, Refresh shows them in the
 * controls, and the change methods carry a user's choice back and report it through Changed.
 * Localize fills the lists, so it must run before Refresh can select anything. Bit rate and
 * quality both switch between constant and variable rate, and each moves the other list along. The
 * Tag fields remember rows, so a choice returns after switching back.
 */
#include "wavedata/forms/dialogs/WavSaveDialogMP3.h"

#include "foundation/core/text/TxtRscAbstract.h"
#include "wavedata/core/formats/WavSaveDialogData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace {

// Both bit rate lists are filled from this table, but the first has the VBR entry in row 0. So
// 128, at index 4, stands in row 5 there, while 320, at index 9, stands in row 9 of the maximum
// list. The starting values of BitrateTag and VBRMaxBitrateTag rely on this order.
constexpr int Rates[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Rows 0 to 9 are the variable qualities and equal VBRQuality, so the constant rate entry must
// come right after them.
constexpr int CBREntry = 10; // of the quality list

// These units must match the item texts built in Localize, because values are read back from the
// text in front of them.
const QString Kbps = QStringLiteral("kbps");
const QString Hz = QStringLiteral("Hz");

QComboBox *makeList(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

} // namespace

TWavSaveDialogMP3Form::TWavSaveDialogMP3Form(QWidget *Parent) : TWavSaveDialogPage(Parent)
{
    setObjectName(QStringLiteral("WavSaveDialogMP3Form"));
    BitrateLabel = new QLabel(this);
    QualityLabel = new QLabel(this);
    OptionsLabel = new QLabel(this);
    QualityHintLabel = new QLabel(this);
    QualityHintLabel->setObjectName(QStringLiteral("QualityHintLabel"));
    QualityHintLabel->setWordWrap(true);
    coboxBitrate = makeList(this, "coboxBitrate");
    coboxVBRQuality = makeList(this, "coboxVBRQuality");
    coboxEncoderQuality = makeList(this, "coboxEncoderQuality");
    coboxResample = makeList(this, "coboxResample");
    coboxVBRMaxBitrate = makeList(this, "coboxVBRMaxBitrate");
    cbCRC = new QCheckBox(this);
    cbCRC->setObjectName(QStringLiteral("cbCRC"));
    cbJointStereo = new QCheckBox(this);
    cbJointStereo->setObjectName(QStringLiteral("cbJointStereo"));

    // Setting an index or a check mark from code does not raise these signals, so the change
    // methods can move each other's lists without calling themselves in a circle.
    connect(coboxBitrate, &QComboBox::activated, this, &TWavSaveDialogMP3Form::coboxBitrateChange);
    connect(coboxVBRQuality, &QComboBox::activated, this, &TWavSaveDialogMP3Form::coboxVBRQualityChange);
    connect(coboxVBRMaxBitrate, &QComboBox::activated, this, &TWavSaveDialogMP3Form::coboxVBRMaxBitrateChange);
    connect(coboxResample, &QComboBox::activated, this, &TWavSaveDialogMP3Form::coboxResampleChange);
    connect(coboxEncoderQuality, &QComboBox::activated, this, &TWavSaveDialogMP3Form::coboxEncoderQualityChange);
    connect(cbCRC, &QCheckBox::clicked, this, &TWavSaveDialogMP3Form::cbCRCClick);
    connect(cbJointStereo, &QCheckBox::clicked, this, &TWavSaveDialogMP3Form::cbJointStereoClick);
    FLabelColumn = {BitrateLabel, QualityLabel, OptionsLabel};
    QualityHintLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Four rows of controls and the quality hint below the last.
    setMinimumHeight(HeightOfRows(5));
}

// Emptying the lists loses their selection, so Refresh has to follow to show the settings again.
// Without texts the lists stay as they are.
void TWavSaveDialogMP3Form::Localize(const TTxtRscAbstract *Texts)
{
    if (!Texts)
        return;
    auto text = [Texts](const char *Key) { return Texts->GetText(QString::fromLatin1(Key)); };
    coboxBitrate->clear();
    coboxBitrate->addItem(text("VBR"));
    for (int r : Rates)
        coboxBitrate->addItem(QStringLiteral("%1 kbps").arg(r));
    coboxBitrate->setMaxVisibleItems(11);
    coboxVBRMaxBitrate->clear();
    for (int r : Rates)
        coboxVBRMaxBitrate->addItem(QStringLiteral("%1 kbps max").arg(r));
    coboxVBRMaxBitrate->setMaxVisibleItems(10);
    coboxVBRQuality->clear();
    for (int q = 0; q <= 9; ++q)
        coboxVBRQuality->addItem(QStringLiteral("VBR %1%").arg(100 - 10 * q));
    coboxVBRQuality->addItem(text("CBR"));
    coboxVBRQuality->setMaxVisibleItems(11);
    coboxEncoderQuality->clear();
    // The row is the value of Quality, and the order is not a rising one: 0 normal, 1 low, 2 high,
    // 3 best. The hints must stand in the same order.
    coboxEncoderQuality->addItems(
        {text("mp3NormalQuality"), text("mp3LowQuality"), text("mp3HighQuality"), text("mp3BestQuality")});
    // Hints that are already filled in are kept.
    if (Hints.isEmpty())
        Hints = QStringList{text("mp3NormalQualityHint"), text("mp3LowQualityHint"), text("mp3HighQualityHint"),
                            text("mp3BestQualityHint")};
    coboxResample->clear();
    coboxResample->addItem(text("AutoFrequency"));
    for (int r : {16000, 22050, 24000, 32000, 44100, 48000})
        coboxResample->addItem(QStringLiteral("%1 Hz").arg(r));
    coboxResample->setMaxVisibleItems(7);
    BitrateLabel->setText(LabelText(Texts, "Bitrate"));
    QualityLabel->setText(LabelText(Texts, "Quality"));
    OptionsLabel->setText(LabelText(Texts, "Options"));
    cbCRC->setText(text("CRC"));
    cbJointStereo->setText(text("JointStereo"));
}

void TWavSaveDialogMP3Form::GetSettings(TWavSaveDialogMP3Data &Data) const
{
    Data.Bitrate = Bitrate;
    Data.VBR = VBR;
    Data.VBRQuality = VBRQuality;
    Data.VBRMaxBitrate = VBRMaxBitrate;
    Data.CRC = CRC;
    Data.Resample = Resample;
    Data.JointStereo = JointStereo;
    Data.AutoResample = AutoResample;
    Data.Quality = Quality;
}

// Only the fields change here. The controls and the remembered rows follow with Refresh.
void TWavSaveDialogMP3Form::SetSettings(const TWavSaveDialogMP3Data &Data)
{
    Bitrate = Data.Bitrate;
    VBR = Data.VBR;
    VBRQuality = Data.VBRQuality;
    VBRMaxBitrate = Data.VBRMaxBitrate;
    CRC = Data.CRC;
    Resample = Data.Resample;
    JointStereo = Data.JointStereo;
    AutoResample = Data.AutoResample;
    Quality = Data.Quality;
}

int TWavSaveDialogMP3Form::IndexOfValue(const QComboBox *List, int Value, const QString &Unit)
{
    for (int i = 0; i < List->count(); ++i) {
        const int n = NumberBefore(List->itemText(i), Unit);
        // Entries that yield no positive number, such as the automatic one, are passed over, so a
        // Value of 0 finds nothing.
        if (n > 0 && n == Value)
            return i;
    }
    return -1;
}

// The maximum matters only for a variable rate. Otherwise the list is disabled and shows no entry,
// while VBRMaxBitrateTag keeps the row for the next switch to variable rate.
void TWavSaveDialogMP3Form::ShowVBRMaximum(bool Enabled)
{
    coboxVBRMaxBitrate->setEnabled(Enabled);
    coboxVBRMaxBitrate->setCurrentIndex(Enabled ? VBRMaxBitrateTag : -1);
}

void TWavSaveDialogMP3Form::Refresh()
{
    Updating = true;
    const int rate = IndexOfValue(coboxBitrate, Bitrate, Kbps);
    // A bit rate that is not in the list leaves the remembered row alone. With a constant rate the
    // list then shows no entry, and Bitrate keeps its value.
    if (rate >= 0)
        BitrateTag = rate;
    coboxBitrate->setCurrentIndex(VBR ? 0 : rate);
    // The quality is used as a row below, so it is brought into 0 to 9 first: 12 becomes 9, and -1
    // becomes 0.
    VBRQuality = std::clamp(VBRQuality, 0, 9);
    coboxVBRQuality->setCurrentIndex(VBR ? VBRQuality : CBREntry);
    VBRQualityTag = VBRQuality;
    const int maximum = IndexOfValue(coboxVBRMaxBitrate, VBRMaxBitrate, Kbps);
    if (maximum >= 0)
        VBRMaxBitrateTag = maximum;
    ShowVBRMaximum(VBR);
    const int resample = IndexOfValue(coboxResample, Resample, Hz);
    // A rate that is not in the list, such as 0, falls back to row 0, the automatic entry, without
    // changing Resample.
    ResampleTag = resample >= 0 ? resample : 0;
    coboxResample->setCurrentIndex(AutoResample ? 0 : ResampleTag);
    // A quality above 3 is shown as normal, but the field itself is not corrected.
    const int quality = Quality >= 1 && Quality <= 3 ? Quality : 0;
    coboxEncoderQuality->setCurrentIndex(quality);
    QualityHintLabel->setText(Hints.value(quality));
    cbCRC->setChecked(CRC);
    cbJointStereo->setChecked(JointStereo);
    Updating = false;
}

void TWavSaveDialogMP3Form::coboxBitrateChange()
{
    const int index = coboxBitrate->currentIndex();
    if (index == 0) {
        // Switching to variable rate brings back the last quality and maximum. Bitrate and
        // BitrateTag stay untouched for the way back.
        coboxVBRQuality->setCurrentIndex(VBRQualityTag);
        VBR = true;
        VBRQuality = VBRQualityTag;
        ShowVBRMaximum(true);
        Changed();
        return;
    }
    const int rate = NumberBefore(coboxBitrate->currentText(), Kbps);
    // Without a rate in the text nothing is switched, so this test stands before the first change.
    if (rate <= 0)
        return;
    ShowVBRMaximum(false);
    VBR = false;
    coboxVBRQuality->setCurrentIndex(CBREntry);
    BitrateTag = index;
    Bitrate = rate;
    Changed();
}

void TWavSaveDialogMP3Form::coboxVBRQualityChange()
{
    const int index = coboxVBRQuality->currentIndex();
    if (index == CBREntry) {
        VBR = false;
        coboxBitrate->setCurrentIndex(BitrateTag);
        // The rest of the switch, including the report, is left to coboxBitrateChange, so Changed
        // runs once. BitrateTag must not be 0 here, since row 0 would turn the variable rate on
        // again; this class stores only rows that hold a rate.
        coboxBitrateChange();
        return;
    }
    if (index < 0)
        return;
    VBR = true;
    VBRQuality = VBRQualityTag = index;
    coboxBitrate->setCurrentIndex(0);
    ShowVBRMaximum(true);
    Changed();
}

void TWavSaveDialogMP3Form::coboxVBRMaxBitrateChange()
{
    const int rate = NumberBefore(coboxVBRMaxBitrate->currentText(), Kbps);
    if (rate <= 0)
        return;
    VBRMaxBitrate = rate;
    // The row is remembered along with the rate because ShowVBRMaximum selects by row.
    VBRMaxBitrateTag = coboxVBRMaxBitrate->currentIndex();
    Changed();
}

void TWavSaveDialogMP3Form::coboxResampleChange()
{
    // The automatic entry changes nothing: only the owner turns it on.
    const int rate = NumberBefore(coboxResample->currentText(), Hz);
    if (rate <= 0)
        return;
    Resample = rate;
    ResampleTag = coboxResample->currentIndex();
    Changed();
}

void TWavSaveDialogMP3Form::coboxEncoderQualityChange()
{
    const int index = coboxEncoderQuality->currentIndex();
    if (index < 0 || index > 3)
        return;
    Quality = uint8_t(index);
    QualityHintLabel->setText(Hints.value(index));
    Changed();
}

void TWavSaveDialogMP3Form::cbCRCClick()
{
    // Qt has already switched the box when clicked arrives, so this reads the new state.
    CRC = cbCRC->isChecked();
    Changed();
}

void TWavSaveDialogMP3Form::cbJointStereoClick()
{
    JointStereo = cbJointStereo->isChecked();
    Changed();
}

void TWavSaveDialogMP3Form::SetLayout(int LabelLeft, int ControlLeft, int ControlWidth, int CancelLeft,
                                      int CancelWidth)
{
    // Two controls share the width with a gap of 2. A width of 301 gives two halves of 149, the
    // second starting at 151, and one pixel is left over on the right.
    const int half = (ControlWidth - 2) / 2;
    const int second = ControlLeft + half + 2;
    const int labelWidth = ControlLeft - LabelLeft - 4;
    Place(BitrateLabel, LabelLeft, 0, labelWidth);
    Place(coboxBitrate, ControlLeft, 0, half);
    Place(coboxVBRMaxBitrate, second, 0, half);
    Place(QualityLabel, LabelLeft, 1, labelWidth);
    Place(coboxVBRQuality, ControlLeft, 1, half);
    Place(coboxEncoderQuality, second, 1, half);
    Place(OptionsLabel, LabelLeft, 2, labelWidth);
    Place(coboxResample, ControlLeft, 2, half);
    Place(cbJointStereo, second, 2, half);
    Place(cbCRC, ControlLeft, 3, half);
    // The hint of the encoder quality stands below its list, up to the
    // Cancel button's right edge: room for the longest hint on one line, or
    // two where the dialog is narrow.
    QualityHintLabel->setGeometry(second, 3 * RowHeight + 6, qMax(0, CancelLeft + CancelWidth - second),
                                  2 * RowHeight - 8);
}
