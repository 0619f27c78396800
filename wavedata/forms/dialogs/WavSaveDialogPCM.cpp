/*
 * Builds an uncompressed wave format from the sample rate, sample size, channels and two check
 * boxes. Format is the page's single source of truth: a change method takes the one value its
 * control sets and the others from Format, then Rebuild makes a new format and reports it. In the
 * other direction, Refresh shows in the controls what Format holds. SetFormat does not touch the
 * three lists, so a caller that changes their values by itself must call Refresh as well, as the
 * CDROM button does.
 */
#include "wavedata/forms/dialogs/WavSaveDialogPCM.h"

#include "foundation/core/text/TxtRscAbstract.h"
#include "wavedata/core/formats/WavSaveDialogData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TWavSaveDialogPCMForm::TWavSaveDialogPCMForm(QWidget *Parent) : TWavSaveDialogPage(Parent)
{
    setObjectName(QStringLiteral("WavSaveDialogPCMForm"));
    FrequencyLabel = new QLabel(this);
    BitsLabel = new QLabel(this);
    ChannelsLabel = new QLabel(this);
    OptionsLabel = new QLabel(this);
    coboxFrequency = new QComboBox(this);
    coboxFrequency->setObjectName(QStringLiteral("coboxFrequency"));
    // Refresh finds a rate by this exact text, and coboxFrequencyChange reads the number back from
    // it, so the wording must be the same in all three places. The same goes for the Bit entries.
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000})
        coboxFrequency->addItem(QStringLiteral("%1 Hz").arg(rate));
    coboxBits = new QComboBox(this);
    coboxBits->setObjectName(QStringLiteral("coboxBits"));
    coboxBits->addItems({QStringLiteral("8 Bit"), QStringLiteral("16 Bit"), QStringLiteral("24 Bit"),
                         QStringLiteral("32 Bit")});
    coboxChannels = new QComboBox(this);
    coboxChannels->setObjectName(QStringLiteral("coboxChannels"));
    coboxChannels->addItems({QStringLiteral("Mono"), QStringLiteral("Stereo")});
    cbExtensible = new QCheckBox(QStringLiteral("Extensible Format"), this);
    cbExtensible->setObjectName(QStringLiteral("cbExtensible"));
    cbFloat = new QCheckBox(QStringLiteral("IEEE FLOAT"), this);
    cbFloat->setObjectName(QStringLiteral("cbFloat"));
    BtnCDROM = new QPushButton(QStringLiteral("CDROM"), this);
    BtnCDROM->setObjectName(QStringLiteral("BtnCDROM"));

    connect(coboxFrequency, &QComboBox::activated, this, &TWavSaveDialogPCMForm::coboxFrequencyChange);
    connect(coboxBits, &QComboBox::activated, this, &TWavSaveDialogPCMForm::coboxBitsChange);
    connect(coboxChannels, &QComboBox::activated, this, &TWavSaveDialogPCMForm::coboxChannelsChange);
    connect(cbExtensible, &QCheckBox::clicked, this, &TWavSaveDialogPCMForm::cbExtensibleClick);
    connect(cbFloat, &QCheckBox::clicked, this, &TWavSaveDialogPCMForm::cbFloatClick);
    connect(BtnCDROM, &QPushButton::clicked, this, &TWavSaveDialogPCMForm::BtnCDROMClick);

    TWavSaveDialogPCMData defaults;
    // The page starts with the same format as a new option record, so the two agree before the
    // owner sets one.
    Format = defaults.Format;
    FLabelColumn = {FrequencyLabel, BitsLabel, ChannelsLabel, OptionsLabel};
    setMinimumHeight(HeightOfRows(4));
}

void TWavSaveDialogPCMForm::Localize(const TTxtRscAbstract *Texts)
{
    if (!Texts)
        return;
    FrequencyLabel->setText(LabelText(Texts, "Frequency"));
    BitsLabel->setText(LabelText(Texts, "BitsPerSample"));
    ChannelsLabel->setText(LabelText(Texts, "Channels"));
    OptionsLabel->setText(LabelText(Texts, "Options"));
    cbExtensible->setText(Texts->GetText(QStringLiteral("ExtensibleFormat")));
    // Clearing the list loses its selection, so the row is kept and set again. The new entries
    // must keep the order Mono, Stereo, since the row stands for the channel count.
    const int channels = coboxChannels->currentIndex();
    coboxChannels->clear();
    coboxChannels->addItems({Texts->GetText(QStringLiteral("Mono")), Texts->GetText(QStringLiteral("Stereo"))});
    coboxChannels->setCurrentIndex(channels);
}

void TWavSaveDialogPCMForm::SetFormat(int Rate, int Bits, bool Float, bool Extensible, int Channels)
{
    Format = MakeSaveFormat(Rate, Bits, Float, Extensible, Channels);
    // The extensible format is offered only above 16 bits and float only at 32. So 24 bits allow
    // the first box but not the second, and 16 bits disable and clear both. Above 16 bits the
    // extensible box keeps its check mark, because the value passed in usually comes from the box
    // itself.
    cbExtensible->setEnabled(Bits > 16);
    if (Bits <= 16)
        cbExtensible->setChecked(false);
    cbFloat->setEnabled(Bits == 32);
    cbFloat->setChecked(Bits == 32 && Float);
}

void TWavSaveDialogPCMForm::Refresh()
{
    Updating = true;
    const WAVEFORMATEX &f = Format.Format;
    // Only mono and stereo have a row. Six channels, for example, show no entry, while Format
    // keeps them.
    coboxChannels->setCurrentIndex(f.nChannels == 1 ? 0 : f.nChannels == 2 ? 1 : -1);
    // A rate that is not in the list gives -1, which shows an empty choice instead of a wrong one.
    coboxFrequency->setCurrentIndex(coboxFrequency->findText(QStringLiteral("%1 Hz").arg(f.nSamplesPerSec)));
    coboxBits->setCurrentIndex(coboxBits->findText(QStringLiteral("%1 Bit").arg(f.wBitsPerSample)));
    cbExtensible->setChecked(f.wFormatTag == WAVE_FORMAT_EXTENSIBLE);
    cbExtensible->setEnabled(f.wBitsPerSample > 16);
    // Float samples can be marked in two ways: by the format tag itself, or by the subformat when
    // the tag says extensible. Both count, but only at 32 bits.
    cbFloat->setChecked(f.wBitsPerSample == 32
                        && (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT
                            || (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE
                                && Format.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)));
    cbFloat->setEnabled(f.wBitsPerSample == 32);
    Updating = false;
}

// The boxes are read here, before SetFormat may clear them. Rate, Bits and Channels come from the
// caller, so a value the lists cannot show survives a change elsewhere: 12345 Hz stays when only
// the sample size changes.
void TWavSaveDialogPCMForm::Rebuild(int Rate, int Bits, int Channels)
{
    // The boxes keep their choice while it still fits the new format.
    SetFormat(Rate, Bits, cbFloat->isChecked(), cbExtensible->isChecked(), Channels);
    Changed();
}

void TWavSaveDialogPCMForm::coboxFrequencyChange()
{
    const int rate = NumberBefore(coboxFrequency->currentText(), QStringLiteral("Hz"));
    // An empty choice yields no number and leaves the format unchanged.
    if (rate > 0)
        Rebuild(rate, Format.Format.wBitsPerSample, Format.Format.nChannels);
}

void TWavSaveDialogPCMForm::coboxBitsChange()
{
    const int bits = NumberBefore(coboxBits->currentText(), QStringLiteral("Bit"));
    if (bits > 0)
        Rebuild(int(Format.Format.nSamplesPerSec), bits, Format.Format.nChannels);
}

void TWavSaveDialogPCMForm::coboxChannelsChange()
{
    // Row 0 gives one channel and row 1 gives two.
    if (coboxChannels->currentIndex() >= 0)
        Rebuild(int(Format.Format.nSamplesPerSec), Format.Format.wBitsPerSample, coboxChannels->currentIndex() + 1);
}

void TWavSaveDialogPCMForm::cbExtensibleClick()
{
    // The box has already changed when clicked arrives, and Rebuild reads it, so the unchanged
    // numbers are enough to make the new format.
    Rebuild(int(Format.Format.nSamplesPerSec), Format.Format.wBitsPerSample, Format.Format.nChannels);
}

void TWavSaveDialogPCMForm::cbFloatClick()
{
    Rebuild(int(Format.Format.nSamplesPerSec), Format.Format.wBitsPerSample, Format.Format.nChannels);
}

void TWavSaveDialogPCMForm::BtnCDROMClick()
{
    // Audio CD format: 44100 Hz, 16 bits, stereo, which is 44100 * 2 * 2 = 176400 bytes per
    // second. Refresh then moves the lists, which SetFormat leaves alone.
    SetFormat(44100, 16, false, false, 2);
    Refresh();
    Changed();
}

void TWavSaveDialogPCMForm::SetLayout(int LabelLeft, int ControlLeft, int ControlWidth, int CancelLeft,
                                      int CancelWidth)
{
    Place(FrequencyLabel, LabelLeft, 0, ControlLeft - LabelLeft - 4);
    Place(coboxFrequency, ControlLeft, 0, ControlWidth);
    Place(BtnCDROM, CancelLeft, 0, CancelWidth);
    Place(BitsLabel, LabelLeft, 1, ControlLeft - LabelLeft - 4);
    Place(coboxBits, ControlLeft, 1, ControlWidth);
    Place(ChannelsLabel, LabelLeft, 2, ControlLeft - LabelLeft - 4);
    Place(coboxChannels, ControlLeft, 2, ControlWidth);
    Place(OptionsLabel, LabelLeft, 3, ControlLeft - LabelLeft - 4);
    // The second box takes what the rounding leaves: a width of 301 gives 149, a gap of 2 and 150,
    // so the row ends flush with the lists above.
    const int half = (ControlWidth - 2) / 2;
    Place(cbExtensible, ControlLeft, 3, half);
    Place(cbFloat, ControlLeft + half + 2, 3, ControlWidth - half - 2);
}
