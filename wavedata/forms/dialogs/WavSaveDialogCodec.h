#pragma once
// The save dialog's page for RIFF files through the compression layer: a
// driver, one of its formats, and the driver's description.

#include "wavedata/forms/dialogs/WavSaveDialogPage.h"
#include "wavedata/core/formats/CodecObjects.h"

class QComboBox;
class QLabel;

class TWavSaveDialogCodecForm : public TWavSaveDialogPage {
    Q_OBJECT
public:
    explicit TWavSaveDialogCodecForm(QWidget *Parent = nullptr);

    QLabel *Label1, *Label2, *Label3, *Image1, *DetailsLabel;
    QComboBox *cbxDriver, *cbxFormat;

    TCodecDriverList *Drivers;
    // The chosen format (tag 0: none) with its details and driver.
    TWaveFormatRecord Format;
    COMPRESSIONFORMATDETAILS FormatDetails; // pwfx points at Format
    COMPRESSIONDRIVERDETAILS DriverDetails;
    // The texts of the labels; the dialog's table.
    const TTxtRscAbstract *Texts = nullptr;

    // Which formats are listed; all by default.
    TCodecFormatEnumOptions Options() const { return Drivers->Options(); }
    void SetOptions(TCodecFormatEnumOptions Value) { Drivers->SetOptions(Value); }

    // Lists the drivers that offer formats and selects the driver and format
    // of Format; without one the first driver with no format chosen.
    void FormShow();
    void cbxDriverChange();
    void cbxFormatChange();

    void SetLayout(int LabelLeft, int ControlLeft, int ControlWidth, int CancelLeft, int CancelWidth) override;

private:
    TCodecDriver *ChosenDriver() const;
};
