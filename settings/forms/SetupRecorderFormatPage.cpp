/*
 * Maps rate, resolution, channels and file format of a recording between the working record and
 * the page's controls. The lists write their fields directly, while the file format goes through
 * rgFileFormatClick, which stores the type and format codes and adapts the resolution list and the
 * numbering boxes of TSetupRecorderExtPage. LoadControls ends in ChooseFileFormat, so the same
 * handler also runs on loading. The plug-in formats are gathered once, in the constructor.
 */
#include "settings/forms/SetupRecorderFormatPage.h"

#include "editor/forms/EditorRadioGroup.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"
#include "settings/forms/SetupRecorderExtPage.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace setupui;

// The position in this table is the list index. Index 6, 44100, is used as a fixed number in
// LoadControls and in the CD preset, so inserting a rate before it means changing both.
const int SetupRecorderRates[11] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000};

TSetupRecorderFormatPage::TSetupRecorderFormatPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    QStringList rates;
    // The integer division shortens the caption only: 11025 shows as "11 kHz", but the index still
    // leads to the exact rate.
    for (int rate : SetupRecorderRates)
        rates << QString::number(rate / 1000) + QStringLiteral(" kHz");
    cbxFrequency = NewList(this, "cbxFrequency", rates);
    cbxResolution = NewList(this, "cbxResolution",
                            {QStringLiteral("8 Bit"), QStringLiteral("16 Bit"), QStringLiteral("24 Bit"),
                             QStringLiteral("32 Bit")});
    cbxSound = NewList(this, "cbxSound", {QStringLiteral("#Mono"), QStringLiteral("#Stereo")});
    BtnAudioCDROMStandard = NewButton(this, "BtnAudioCDROMStandard", QStringLiteral("#BtnAudioCDROMStandard"));
    rgFileFormat = new TRadioGroup(this, "rgFileFormat", QStringLiteral("#rgFileFormat"),
                                   {QStringLiteral("#EditorBuffer"), QStringLiteral("&WAV RIFF PCM"),
                                    QStringLiteral("&MP3"), QStringLiteral("KLS Audio &Compressor"),
                                    QStringLiteral("KLS &ADPCM"), QStringLiteral("KLS &PCM"),
                                    QStringLiteral("#AudioPluginFile")},
                                   2);
    coboxAudioPluginFile = NewList(this, "coboxAudioPluginFile", {});
    for (const TRecordType &type : RecordTypeList(GetPluginManager()))
        if (type.PluginIndex >= 0) {
            // The vector and the list grow together, so an index in one is valid in the other.
            FPluginTypes.push_back(type);
            coboxAudioPluginFile->addItem(type.Text);
        }
    coboxAudioPluginFile->hide();

    auto *layout = new QVBoxLayout(this);
    auto *format = NewGroup(this, "grpRecorderFormat", QStringLiteral("#grpRecorderFormat"));
    auto *row = new QHBoxLayout(format);
    row->addWidget(cbxFrequency);
    row->addWidget(cbxResolution);
    row->addWidget(cbxSound);
    row->addWidget(BtnAudioCDROMStandard);
    row->addStretch();
    layout->addWidget(format);
    layout->addWidget(rgFileFormat);
    layout->addWidget(coboxAudioPluginFile);
    layout->addStretch();

    connect(cbxFrequency, &QComboBox::activated, this, [this](int Index) {
        Cfg().Frequency = Index >= 0 && Index < 11 ? SetupRecorderRates[Index] : 44100;
    });
    // Each step of the list is 8 bits: index 0 stores 8, index 2 stores 24. LoadControls reverses
    // this with Bits / 8 - 1.
    connect(cbxResolution, &QComboBox::activated, this, [this](int Index) { Cfg().Bits = (Index + 1) * 8; });
    connect(cbxSound, &QComboBox::activated, this, [this](int Index) { Cfg().Stereo = Index == 1; });
    connect(coboxAudioPluginFile, &QComboBox::activated, this,
            [this](int Index) { coboxAudioPluginFileChange(Index); });
    rgFileFormat->OnClick = [this] { rgFileFormatClick(); };
    BtnAudioCDROMStandard->OnClick = [this](QObject *) { BtnAudioCDROMStandardClick(); };
}

void TSetupRecorderFormatPage::LoadControls()
{
    // A rate outside the table is shown as 44100 (index 6). The record keeps its own rate until
    // the user picks one, as setting the index from code does not emit activated.
    int rate = 6;
    for (int i = 0; i < 11; ++i)
        if (SetupRecorderRates[i] == Cfg().Frequency)
            rate = i;
    cbxFrequency->setCurrentIndex(rate);
    ShowItem(cbxResolution, Cfg().Bits / 8 - 1, 1);
    cbxSound->setCurrentIndex(Cfg().Stereo ? 1 : 0);

    int item = ffEditorBuffer;
    switch (Cfg().FileType) {
    case TWavFileType::Riff: item = ffRiffPcm; break;
    case TWavFileType::Kls:
        item = Cfg().FileFormat == TWavFileFormat::ADPCM ? ffAdpcm
               : Cfg().FileFormat == TWavFileFormat::UAC ? ffCompressor
                                                         : ffKlsPcm;
        break;
    case TWavFileType::MP3: item = ffMp3; break;
    default:
        // A plug-in type counts only while a plug-in with the stored extension is present;
        // otherwise the memory item remains chosen.
        if (IsPluginFileType(Cfg().FileType) && GetPluginManager()->IndexOfExtension(Cfg().AudioPluginExtension) >= 0)
            item = ffPlugin;
        break;
    }
    // This has to come before ChooseFileFormat. Its handler applies the plug-in the list shows, so
    // a list still on another entry would overwrite the stored extension.
    for (size_t i = 0; i < FPluginTypes.size(); ++i)
        if (FPluginTypes[i].PluginExtension.compare(Cfg().AudioPluginExtension, Qt::CaseInsensitive) == 0)
            coboxAudioPluginFile->setCurrentIndex(int(i));
    ChooseFileFormat(item);
}

void TSetupRecorderFormatPage::ChooseFileFormat(int Item)
{
    // Choosing the item that is already current is no change for the radio group, so the handler
    // is called directly to bring the record and the other controls into step.
    if (rgFileFormat->ItemIndex() == Item)
        rgFileFormatClick();
    else
        rgFileFormat->SetItemIndex(Item);
}

void TSetupRecorderFormatPage::rgFileFormatClick()
{
    const int item = rgFileFormat->ItemIndex();
    coboxAudioPluginFile->setVisible(item == ffPlugin && !FPluginTypes.empty());
    auto *ext = Dialog().Page<TSetupRecorderExtPage>();
    if (ext) {
        // Item 0 records into memory, where numbered or split files make no sense, so both boxes
        // are available only from item 1 on.
        ext->cbEnumFiles->setEnabled(item > 0);
        ext->cbSplitFiles->setEnabled(item > 0);
    }
    struct TCodes {
        TWavFileType FileType;
        TWavFileFormat FileFormat;
        bool Bits;
    };
    // Indexed by the item number, so the rows have to follow the order of the ff constants: item
    // 4, ffAdpcm, gives Kls with ADPCM. Bits tells whether the user may choose the resolution.
    static const TCodes codes[] = {{TWavFileType::None, TWavFileFormat::PCM, true},
                                   {TWavFileType::Riff, TWavFileFormat::PCM, true},
                                   {TWavFileType::MP3, TWavFileFormat::MP3, false},
                                   {TWavFileType::Kls, TWavFileFormat::UAC, false},
                                   {TWavFileType::Kls, TWavFileFormat::ADPCM, false},
                                   {TWavFileType::Kls, TWavFileFormat::PCM, true}};
    // Returning here keeps an unset item (-1) and the plug-in item (6) away from the table of six
    // rows. With no plug-in format at hand the record stays unchanged.
    if (item < 0 || item > ffKlsPcm) {
        // A plug-in format: the one the list shows, else its first.
        if (item == ffPlugin && !FPluginTypes.empty())
            coboxAudioPluginFileChange(std::max(0, coboxAudioPluginFile->currentIndex()));
        return;
    }
    Cfg().FileType = codes[item].FileType;
    Cfg().FileFormat = codes[item].FileFormat;
    cbxResolution->setEnabled(codes[item].Bits);
    if (!codes[item].Bits) {
        // Stored as shown: these formats hold 16 bits.
        cbxResolution->setCurrentIndex(1);
        Cfg().Bits = 16;
    }
    // Choosing memory switches numbering and splitting off. While the dialog is loading this is
    // skipped, because the boxes' handlers would write false into the record that is just being
    // shown.
    if (item == ffEditorBuffer && ext && ControlsReady()) {
        ext->cbEnumFiles->setChecked(false);
        ext->cbSplitFiles->setChecked(false);
    }
}

void TSetupRecorderFormatPage::coboxAudioPluginFileChange(int Index)
{
    // Guards the access to FPluginTypes, as a list without a selection reports -1.
    if (Index < 0 || size_t(Index) >= FPluginTypes.size())
        return;
    coboxAudioPluginFile->setCurrentIndex(Index);
    ApplyRecordType(Cfg(), FPluginTypes[size_t(Index)]);
    // Set after ApplyRecordType so that PCM stands as the format code for every plug-in type.
    Cfg().FileFormat = TWavFileFormat::PCM;
}

void TSetupRecorderFormatPage::BtnAudioCDROMStandardClick()
{
    // Memory and RIFF PCM stay as chosen; any later item is replaced by RIFF PCM, which also
    // enables the resolution list again.
    if (rgFileFormat->ItemIndex() > ffRiffPcm)
        ChooseFileFormat(ffRiffPcm);
    cbxFrequency->setCurrentIndex(6);
    cbxResolution->setCurrentIndex(1);
    cbxSound->setCurrentIndex(1);
    // Setting the list indexes above runs no handler, so the three fields are written here to
    // match what is shown.
    Cfg().Frequency = 44100;
    Cfg().Bits = 16;
    Cfg().Stereo = true;
}
