/*
 * Lets the user pick a driver and then one of its formats, and holds the result in Format,
 * FormatDetails and DriverDetails. The owner sets Texts and Format before it calls FormShow, which
 * lists the drivers and then runs the same two change methods a user's choice runs. A driver
 * change always clears the format, so a format has to be selected after its driver. Whenever
 * FormatDetails is replaced, its pwfx must be turned back to this page's Format.
 */
#include "wavedata/forms/dialogs/WavSaveDialogCodec.h"

#include <QComboBox>
#include <QLabel>

#include <cstring>

TWavSaveDialogCodecForm::TWavSaveDialogCodecForm(QWidget *Parent)
    : TWavSaveDialogPage(Parent), Drivers(new TCodecDriverList(this))
{
    setObjectName(QStringLiteral("WavSaveDialogACMForm"));
    setWindowTitle(QStringLiteral("Audio Compression Manager"));
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    Image1 = new QLabel(this);
    DetailsLabel = new QLabel(this);
    DetailsLabel->setObjectName(QStringLiteral("DetailsLabel"));
    DetailsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DetailsLabel->setWordWrap(true);
    cbxDriver = new QComboBox(this);
    cbxDriver->setObjectName(QStringLiteral("cbxDriver"));
    cbxFormat = new QComboBox(this);
    cbxFormat->setObjectName(QStringLiteral("cbxFormat"));
    // The activated signal comes only from a choice by the user, so code that sets an index has to
    // call the change method itself, as FormShow does.
    connect(cbxDriver, &QComboBox::activated, this, &TWavSaveDialogCodecForm::cbxDriverChange);
    connect(cbxFormat, &QComboBox::activated, this, &TWavSaveDialogCodecForm::cbxFormatChange);

    std::memset(&FormatDetails, 0, sizeof(FormatDetails));
    std::memset(&DriverDetails, 0, sizeof(DriverDetails));
    FormatDetails.pwfx = &Format.Ex;
    FLabelColumn = {Label1, Label2, Label3};
    setMinimumHeight(HeightOfRows(4));
}

TCodecDriver *TWavSaveDialogCodecForm::ChosenDriver() const
{
    if (cbxDriver->currentIndex() < 0)
        return nullptr;
    // The item data holds the index into Drivers, because drivers without formats are left out of
    // the list. If driver 1 of 0 to 2 has none, row 1 holds 2.
    return Drivers->Items(cbxDriver->currentData().toInt());
}

void TWavSaveDialogCodecForm::FormShow()
{
    Updating = true;
    Label1->setText(LabelText(Texts, "Driver"));
    Label2->setText(LabelText(Texts, "AudioFormat"));
    Label3->setText(LabelText(Texts, "Details"));
    Drivers->Enumerate();
    cbxDriver->clear();
    for (int i = 0; i < Drivers->Count(); ++i)
        if (Drivers->Items(i)->Formats()->Count() > 0)
            cbxDriver->addItem(QString::fromLocal8Bit(Drivers->Items(i)->Details().szLongName), i);
    // Shows up to 30 rows without scrolling, and asks for at least one even when the list is
    // empty.
    cbxDriver->setMaxVisibleItems(qMax(1, qMin(int(cbxDriver->count()), 30)));

    const int owner = Format.Ex.wFormatTag ? Drivers->IndexOf(Format.Ex) : -1;
    // Without a format, or with one that no driver offers, the first driver is shown, and
    // cbxDriverChange clears Format.
    if (owner < 0) {
        cbxDriver->setCurrentIndex(cbxDriver->count() > 0 ? 0 : -1);
        cbxDriverChange();
    } else {
        // A copy is needed because cbxDriverChange clears Format before the format can be looked
        // up.
        const TWaveFormatRecord chosen = Format;
        cbxDriver->setCurrentIndex(cbxDriver->findData(owner));
        cbxDriverChange();
        // The format rows are filled in the order of the driver's list, so the index in that list
        // is also the row.
        cbxFormat->setCurrentIndex(Drivers->Items(owner)->Formats()->IndexOf(chosen.Ex));
        cbxFormatChange();
    }
    Updating = false;
}

void TWavSaveDialogCodecForm::cbxDriverChange()
{
    Format.Clear();
    std::memset(&FormatDetails, 0, sizeof(FormatDetails));
    FormatDetails.pwfx = &Format.Ex;
    cbxFormat->clear();
    const TCodecDriver *driver = ChosenDriver();
    if (driver) {
        const TCodecFormatList *formats = driver->Formats();
        for (int i = 0; i < formats->Count(); ++i)
            cbxFormat->addItem(QString::fromLocal8Bit(formats->Items(i)->Details().szFormat), i);
        DriverDetails = driver->Details();
    } else {
        std::memset(&DriverDetails, 0, sizeof(DriverDetails));
    }
    cbxFormat->setMaxVisibleItems(qMax(1, qMin(int(cbxFormat->count()), 30)));
    // Qt selects the first item added to an empty list. Taking the selection away keeps the list
    // in line with the cleared Format, whose tag 0 means none.
    cbxFormat->setCurrentIndex(-1);
    DetailsLabel->setText(driver ? QString::fromLocal8Bit(DriverDetails.szLongName) + QLatin1Char('\n')
                                       + QString::fromLocal8Bit(DriverDetails.szCopyright) + QLatin1Char('\n')
                                       + QString::fromLocal8Bit(DriverDetails.szFeatures)
                                 : QString());
    // No driver of ours has an icon: the picture takes no room.
    Image1->setPixmap(QPixmap());
    Image1->resize(0, 0);
    Changed();
}

void TWavSaveDialogCodecForm::cbxFormatChange()
{
    const TCodecDriver *driver = ChosenDriver();
    const TCodecFormat *format = driver && cbxFormat->currentIndex() >= 0
                                   ? driver->Formats()->Items(cbxFormat->currentData().toInt())
                                   : nullptr;
    // With no driver or no row chosen, the current Format stays as it is.
    if (!format)
        return;
    Format = format->Format();
    FormatDetails = format->Details();
    // The copied details may still point into the driver list, which FormShow enumerates anew, so
    // they are turned to the page's own copy.
    FormatDetails.pwfx = &Format.Ex;
    Changed();
}

void TWavSaveDialogCodecForm::SetLayout(int LabelLeft, int ControlLeft, int ControlWidth, int CancelLeft,
                                      int CancelWidth)
{
    Q_UNUSED(CancelWidth);
    Place(Label1, LabelLeft, 0, ControlLeft - LabelLeft - 4);
    Place(cbxDriver, ControlLeft, 0, ControlWidth);
    Image1->move(CancelLeft, 2);
    Place(Label2, LabelLeft, 1, ControlLeft - LabelLeft - 4);
    Place(cbxFormat, ControlLeft, 1, ControlWidth);
    Place(Label3, LabelLeft, 2, ControlLeft - LabelLeft - 4);
    // The details start level with the text of their label, which is centred in the third row.
    // With rows of 28 and a label 16 high, that is 56 + 6 = 62.
    const int top = 2 * RowHeight + (RowHeight - Label3->sizeHint().height()) / 2;
    DetailsLabel->setGeometry(ControlLeft, top, ControlWidth, qMax(0, height() - top));
}
