/*
 * Edits Cfg().MP3Encoder, and holds the page layout and the test-file choice as free functions.
 * The bit-rate list and the VBR box show one state between them: the list's last item stands for
 * VBR, and coboxMP3kbpsChange() and cbMP3vbrClick() keep the two in step. FKbpsTag remembers the
 * last fixed rate, so that unticking VBR can return to it. Selecting a list item from code runs no
 * handler, so LoadControls() and the presets call coboxMP3kbpsChange() themselves.
 */
#include "settings/forms/SetupMp3Page.h"

#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/KlsSetupMP3Test.h"
#include "settings/forms/SetupControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace setupui;

namespace {

// The ten rates fill items 0 to 9 of the bit-rate list, so 192 is item 6, the initial FKbpsTag.
const int Rates[] = {64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int ResampleRates[] = {16000, 22050, 24000, 32000, 44100, 48000};
// Equals the number of Rates, because the VBR item is appended after them. It has to change when a
// rate is added or removed.
constexpr int VbrItem = 10;

QStringList RateItems()
{
    QStringList items;
    for (int rate : Rates)
        items << QString::number(rate) + QStringLiteral(" kbps");
    return items;
}

// The number before " kbps" of an item.
int RateOf(const QString &Item)
{
    // "192 kbps" gives 192. A text that does not start with a number gives 0, as toInt() fails.
    return Item.section(QLatin1Char(' '), 0, 0).toInt();
}

} // namespace

TSetupMp3Page::TSetupMp3Page(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    setObjectName(QStringLiteral("Mp3Page"));
    auto *grpBitrate = NewGroup(this, "grpMP3Bitrate", QStringLiteral("#Bitrate"));
    coboxMP3kbps = NewList(grpBitrate, "coboxMP3kbps", RateItems() << QStringLiteral("#VBR"));
    cbMP3vbr = NewCheck(grpBitrate, "cbMP3vbr", QStringLiteral("VBR"));
    mp3vbrPanel = new QWidget(grpBitrate);
    mp3vbrPanel->setObjectName(QStringLiteral("mp3vbrPanel"));
    QStringList qualities;
    // Ten items from "VBR 100%" at index 0 to "VBR 10%" at index 9. The index is what VBRQuality
    // holds, so a lower number means a higher percentage.
    for (int i = 0; i <= 9; ++i)
        qualities << QStringLiteral("VBR %1%").arg(100 - 10 * i);
    coboxMP3vbrQuality = NewList(mp3vbrPanel, "coboxMP3vbrQuality", qualities);
    coboxMP3vbrMaxBitrate = NewList(mp3vbrPanel, "coboxMP3vbrMaxBitrate", RateItems());
    lblMP3mono = NewLabel(grpBitrate, "lblMP3mono", QString());
    auto *grpQuality = NewGroup(this, "grpMP3Quality", QStringLiteral("#Quality"));
    coboxMP3quality = NewList(grpQuality, "coboxMP3quality",
                              {QStringLiteral("#mp3NormalQuality"), QStringLiteral("#mp3LowQuality"),
                               QStringLiteral("#mp3HighQuality"), QStringLiteral("#mp3BestQuality")});
    QStringList resample{QStringLiteral("#Automatic")};
    for (int rate : ResampleRates)
        resample << QString::number(rate) + QStringLiteral(" Hz");
    coboxMP3resample = NewList(grpQuality, "coboxMP3resample", resample);
    cbMP3crc = NewCheck(grpQuality, "cbMP3crc", QStringLiteral("CRC"));
    cbMP3jointstereo = NewCheck(grpQuality, "cbMP3jointstereo", QStringLiteral("Joint Stereo"));
    auto *grpPresets = NewGroup(this, "grpMP3Presets", QStringLiteral("#Presets"));
    BtnMP3studio = NewButton(grpPresets, "BtnMP3studio", QStringLiteral("#PresetStudio"));
    BtnMP3high = NewButton(grpPresets, "BtnMP3high", QStringLiteral("#PresetHigh"));
    BtnMP3medium = NewButton(grpPresets, "BtnMP3medium", QStringLiteral("#PresetMedium"));
    BtnMP3low = NewButton(grpPresets, "BtnMP3low", QStringLiteral("#PresetLow"));
    BtnMP3adaptive = NewButton(grpPresets, "BtnMP3adaptive", QStringLiteral("#PresetAdaptive"));
    BtnMP3test = NewButton(this, "BtnMP3test", QStringLiteral("#Test"));

    auto *panel = new QGridLayout(mp3vbrPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(NewLabel(mp3vbrPanel, "lblMP3vbrQuality", QStringLiteral("#VBRQuality")), 0, 0);
    panel->addWidget(coboxMP3vbrQuality, 0, 1);
    panel->addWidget(NewLabel(mp3vbrPanel, "lblMP3vbrMaxBitrate", QStringLiteral("#VBRMaxBitrate")), 1, 0);
    panel->addWidget(coboxMP3vbrMaxBitrate, 1, 1);
    auto *bitrate = new QGridLayout(grpBitrate);
    bitrate->addWidget(coboxMP3kbps, 0, 0);
    bitrate->addWidget(cbMP3vbr, 0, 1);
    bitrate->addWidget(lblMP3mono, 1, 0, 1, 2);
    bitrate->addWidget(mp3vbrPanel, 2, 0, 1, 2);
    auto *quality = new QVBoxLayout(grpQuality);
    quality->addWidget(coboxMP3quality);
    quality->addWidget(coboxMP3resample);
    quality->addWidget(cbMP3crc);
    quality->addWidget(cbMP3jointstereo);
    quality->addStretch();
    EncoderPageLayout(this, grpBitrate, grpQuality, grpPresets,
                      {BtnMP3studio, BtnMP3high, BtnMP3medium, BtnMP3low, BtnMP3adaptive}, BtnMP3test);

    // activated fires for the user's choices only. The setCurrentIndex() calls inside the handlers
    // therefore do not start this one again.
    connect(coboxMP3kbps, &QComboBox::activated, this, &TSetupMp3Page::coboxMP3kbpsChange);
    connect(cbMP3vbr, &QCheckBox::toggled, this, &TSetupMp3Page::cbMP3vbrClick);
    connect(coboxMP3vbrQuality, &QComboBox::activated, this, [this](int Index) { Cfg().MP3Encoder.VBRQuality = Index; });
    // Stores the rate itself, not the item's index, which is why LoadControls() looks it up by
    // text.
    connect(coboxMP3vbrMaxBitrate, &QComboBox::activated, this,
            [this] { Cfg().MP3Encoder.VBRMaxkbps = RateOf(coboxMP3vbrMaxBitrate->currentText()); });
    connect(coboxMP3quality, &QComboBox::activated, this, [this](int Index) {
        FQualityTag = Index;
        if (coboxMP3quality->isEnabled())
            Cfg().MP3Encoder.Quality = uint8_t(Index);
    });
    connect(coboxMP3resample, &QComboBox::activated, this, [this](int Index) {
        // Item 0 is Automatic and stores a rate of 0. The other items sit one place after their
        // table entry: item 5 gives ResampleRates[4], 44100.
        Cfg().MP3Encoder.AutoFrequency = Index == 0;
        Cfg().MP3Encoder.ResampleFrequency = Index == 0 ? 0 : ResampleRates[Index - 1];
    });
    connect(cbMP3crc, &QCheckBox::toggled, this, [this](bool On) { Cfg().MP3Encoder.CRC = On; });
    connect(cbMP3jointstereo, &QCheckBox::toggled, this, [this](bool On) { Cfg().MP3Encoder.JointStereo = On; });
    BtnMP3studio->OnClick = [this](QObject *) { Preset(QStringLiteral("320 kbps")); };
    BtnMP3high->OnClick = [this](QObject *) { Preset(QStringLiteral("256 kbps")); };
    BtnMP3medium->OnClick = [this](QObject *) { Preset(QStringLiteral("192 kbps")); };
    BtnMP3low->OnClick = [this](QObject *) { Preset(QStringLiteral("128 kbps")); };
    BtnMP3adaptive->OnClick = [this](QObject *) { BtnMP3adaptiveClick(); };
    BtnMP3test->OnClick = [this](QObject *) { BtnMP3testClick(); };
}

void TSetupMp3Page::LoadControls()
{
    const TCfgMP3Encoder &m = Cfg().MP3Encoder;
    // findText() gives -1 for a rate that is not in the list. That is dealt with further down,
    // after it has served to choose the item.
    FKbpsTag = coboxMP3kbps->findText(QString::number(m.kbps) + QStringLiteral(" kbps"));
    ShowChecked(cbMP3crc, m.CRC);
    ShowChecked(cbMP3jointstereo, m.JointStereo);
    // Keeps the index inside the ten items: a stored 12 shows as item 9.
    ShowItem(coboxMP3vbrQuality, std::clamp(m.VBRQuality, 0, 9));
    ShowItem(coboxMP3vbrMaxBitrate, coboxMP3vbrMaxBitrate->findText(QString::number(m.VBRMaxkbps) + QStringLiteral(" kbps")),
             coboxMP3vbrMaxBitrate->count() - 1);
    FQualityTag = m.Quality;
    ShowItem(coboxMP3quality, m.Quality);
    // Automatic is also shown when a fixed rate is stored that the list does not have.
    int resample = 0;
    if (!m.AutoFrequency)
        resample = std::max(0, coboxMP3resample->findText(QString::number(m.ResampleFrequency) + QStringLiteral(" Hz")));
    ShowItem(coboxMP3resample, resample);
    if (m.VBR)
        coboxMP3kbps->setCurrentIndex(VbrItem);
    else if (FKbpsTag >= 0)
        coboxMP3kbps->setCurrentIndex(FKbpsTag);
    else
        coboxMP3kbps->setCurrentIndex(coboxMP3kbps->findText(QStringLiteral("192 kbps")));
    // An unknown rate would leave -1 here, and unticking VBR would then clear the list instead of
    // going back to a rate.
    if (FKbpsTag < 0)
        FKbpsTag = coboxMP3kbps->findText(QStringLiteral("192 kbps"));
    // Brings the VBR box, the panel and the mono label into line with the item set above. Without
    // VBR it also stores the rate shown, so an unlisted 100 becomes 192 in the configuration.
    coboxMP3kbpsChange();
}

void TSetupMp3Page::ShowMono()
{
    const int item = coboxMP3kbps->currentIndex();
    // Mono is shown at half the rate: 192 kbps gives "mono = 96 kbps". For VBR there is no number
    // to halve, and the item's own caption is used.
    lblMP3mono->setText(QStringLiteral("mono = ")
                        + (item == VbrItem ? coboxMP3kbps->itemText(VbrItem)
                                           : QString::number(RateOf(coboxMP3kbps->itemText(item)) / 2)
                                                 + QStringLiteral(" kbps")));
}

void TSetupMp3Page::coboxMP3kbpsChange()
{
    // Read first, because changing the VBR box below can move the list to another item.
    const int item = coboxMP3kbps->currentIndex();
    if (item < 0)
        return;
    if (item == VbrItem) {
        ShowChecked(cbMP3vbr, true);
        coboxMP3kbps->setCurrentIndex(VbrItem);
    } else {
        // Unchecking goes back to the last rate; the new one is chosen again.
        ShowChecked(cbMP3vbr, false);
        // Suppose VBR is on, the last rate was 192 and the user picks 128, item 4. Clearing the
        // box runs cbMP3vbrClick(), which moves the list to item 6. This line returns it to item
        // 4, and only then are FKbpsTag and kbps set, to 4 and 128.
        coboxMP3kbps->setCurrentIndex(item);
        FKbpsTag = item;
        Cfg().MP3Encoder.kbps = RateOf(coboxMP3kbps->itemText(item));
    }
    // The box may not have changed (no handler ran): the panel follows it here too.
    mp3vbrPanel->setVisible(!cbMP3vbr->isHidden() && cbMP3vbr->isChecked());
    ShowMono();
}

void TSetupMp3Page::cbMP3vbrClick()
{
    const bool on = cbMP3vbr->isChecked();
    Cfg().MP3Encoder.VBR = on;
    // isHidden() tells whether the box itself was hidden. isVisible() would also be false while
    // the page is merely not on screen, and the panel would then be hidden by mistake.
    mp3vbrPanel->setVisible(!cbMP3vbr->isHidden() && on);
    BtnMP3adaptive->setVisible(!cbMP3vbr->isHidden());
    // kbps is not touched when VBR goes on, so the fixed rate is still there when it goes off
    // again.
    coboxMP3kbps->setCurrentIndex(on ? VbrItem : FKbpsTag);
    ShowMono();
}

void TSetupMp3Page::Preset(const QString &Rate)
{
    // VBR has to be off before the rate is set, since clearing the box moves the list to the old
    // rate. The handler is then called by hand: "256 kbps" selects item 8 and stores 256. Quality,
    // resampling, CRC and joint stereo keep their values.
    ShowChecked(cbMP3vbr, false);
    coboxMP3kbps->setCurrentIndex(coboxMP3kbps->findText(Rate));
    coboxMP3kbpsChange();
}

void TSetupMp3Page::BtnMP3adaptiveClick()
{
    ShowChecked(cbMP3vbr, true);
    TCfgMP3Encoder &m = Cfg().MP3Encoder;
    // Raises settings that are too low and leaves better ones alone. Index 7 (30%) becomes 4
    // (60%), while index 2 (80%) stays. In the same way a highest rate of 160 or less becomes 192.
    // Both values are also written to the configuration here, because setCurrentIndex() does not
    // emit activated.
    if (coboxMP3vbrQuality->currentIndex() > 4) {
        coboxMP3vbrQuality->setCurrentIndex(4);
        m.VBRQuality = 4;
    }
    if (RateOf(coboxMP3vbrMaxBitrate->currentText()) <= 160) {
        coboxMP3vbrMaxBitrate->setCurrentIndex(coboxMP3vbrMaxBitrate->findText(QStringLiteral("192 kbps")));
        m.VBRMaxkbps = 192;
    }
}

void EncoderPageLayout(QWidget *Page, QWidget *Left, QWidget *Middle, QGroupBox *Presets,
                       std::initializer_list<TVclxButton *> PresetButtons, TVclxButton *Test)
{
    // The layouts of Presets and Page are created here, so a caller must not have given either of
    // them one. Left and Middle come with their own.
    auto *presets = new QVBoxLayout(Presets);
    for (auto *button : PresetButtons) {
        // The columns share the width: a preset keeps room for its caption.
        button->setSizePolicy(QSizePolicy::Minimum, button->sizePolicy().verticalPolicy());
        presets->addWidget(button);
    }
    presets->addStretch();
    auto *columns = new QHBoxLayout;
    // The stretch factors share the width 3:3:2.
    columns->addWidget(Left, 3);
    columns->addWidget(Middle, 3);
    columns->addWidget(Presets, 2);
    auto *test = new QHBoxLayout;
    test->addStretch();
    test->addWidget(Test);
    auto *layout = new QVBoxLayout(Page);
    layout->addLayout(columns);
    layout->addLayout(test);
    layout->addStretch();
}

QString ChooseTestFile(TSetupPage &Page, QWidget *Anchor)
{
    // A reference into the dialog, so a file picked here is remembered for the next test.
    QString &file = Page.Dialog().TestFileName;
    if (!QFileInfo(file).isFile()) {
        kls::FileDialogRequest request;
        request.Folder = Page.Cfg().LoadPath;
        request.FileName = QStringLiteral("*.wav; *.mp3");
        request.Filter = QStringLiteral("*.wav *.mp3 (*.wav *.mp3);;* (*)");
        request.Owner = Anchor;
        const QString chosen = kls::dialogs().openFileName(request);
        if (!chosen.isEmpty())
            file = chosen;
    }
    // Checked again because the dialog may have been cancelled. An old name whose file is gone
    // then stays in TestFileName, but the caller gets an empty string.
    return QFileInfo(file).isFile() ? file : QString();
}

void TSetupMp3Page::BtnMP3testClick()
{
    const QString file = ChooseTestFile(*this, BtnMP3test);
    if (file.isEmpty())
        return;
    TKlsSetupMP3TestForm form;
    // Opens the test window 8 pixels to the right of the button, level with its top edge.
    form.move(BtnMP3test->mapToGlobal(QPoint(BtnMP3test->width() + 8, 0)));
    // The device, the file and the encoder settings must be handed over before exec(), which
    // returns only when the window closes.
    form.DeviceNr = Cfg().PlaybackDevice;
    form.SetupTest(file, Cfg().MP3Encoder);
    form.exec();
}
