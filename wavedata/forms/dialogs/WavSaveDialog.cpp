/*
 * Keeps one option page in step with the chosen file type and carries settings between that page
 * and its record. Showing the dialog or changing the type leads to ShowPageForType, which reuses
 * the page if it still fits, otherwise drops it and puts another in its place, and then has
 * UpdateLayout line it up with the file name row. Own pages report edits through OnChanged, whose
 * handlers write PCMData, CodecData or MP3Data. FPage and FPageIsForeign belong together: the flag
 * decides whether DropPage deletes the page or only lets it go.
 */
#include "wavedata/forms/dialogs/WavSaveDialog.h"

#include "wavedata/forms/dialogs/WavSaveDialogCodec.h"
#include "wavedata/forms/dialogs/WavSaveDialogMP3.h"
#include "wavedata/forms/dialogs/WavSaveDialogPCM.h"
#include "wavedata/forms/dialogs/WavSaveDialogTxtRsc.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TWavSaveDialog::TWavSaveDialog(QWidget *Parent)
    : TFileDialogEx(Parent, true), Texts(new TWavSaveDialogTxtRsc(this))
{
    Texts->SetLanguage(FLanguage);
    SetPathHistorySize(10);
    FolderLabel->setText(Texts->GetText(QStringLiteral("Folders")) + QLatin1Char(':'));

    OptionPanel = new QWidget(this);
    OptionPanel->setObjectName(QStringLiteral("OptionPanel"));
    auto *box = new QVBoxLayout(OptionPanel);
    box->setContentsMargins(0, 0, 0, 0);
    OptionPanel->setMinimumHeight(TWavSaveDialogPage::HeightOfRows(4));
    Grid()->addWidget(OptionPanel, FirstFreeRow(), 0, 1, Grid()->columnCount());
    resize(720, 520);
}

TWavSaveDialog::~TWavSaveDialog()
{
    // Qt deletes child widgets with their parent, so a foreign page still inside OptionPanel would
    // be destroyed with the dialog. It has to be let go first.
    DropPage();
}

void TWavSaveDialog::SetLanguage(int Value)
{
    if (Value == FLanguage)
        return;
    FLanguage = Value;
    Texts->SetLanguage(Value);
    FolderLabel->setText(Texts->GetText(QStringLiteral("Folders")) + QLatin1Char(':'));
    // An own page takes its texts while it is being set up, so it is dropped here and built with
    // the new ones by the next ShowPageForType. Until then no page is shown.
    DropPage();
}

// Gives nullptr for a foreign page even if it is of this class, so the dialog does not mistake a
// caller's page for its own.
TWavSaveDialogPCMForm *TWavSaveDialog::PCMPage() const
{
    return FPageIsForeign ? nullptr : qobject_cast<TWavSaveDialogPCMForm *>(FPage);
}

TWavSaveDialogCodecForm *TWavSaveDialog::CodecPage() const
{
    return FPageIsForeign ? nullptr : qobject_cast<TWavSaveDialogCodecForm *>(FPage);
}

TWavSaveDialogMP3Form *TWavSaveDialog::MP3Page() const
{
    return FPageIsForeign ? nullptr : qobject_cast<TWavSaveDialogMP3Form *>(FPage);
}

void TWavSaveDialog::DropPage()
{
    if (!FPage)
        return;
    // Hidden before it loses its parent, since a widget without a parent is a window of its own.
    FPage->hide();
    OptionPanel->layout()->removeWidget(FPage);
    if (FPageIsForeign)
        FPage->setParent(nullptr);
    else
        delete FPage;
    FPage = nullptr;
    FPageIsForeign = false;
}

void TWavSaveDialog::Attach(QWidget *Page)
{
    Page->setParent(OptionPanel);
    OptionPanel->layout()->addWidget(Page);
    FPage = Page;
}

// The own filter positions are tested before ExtraPages, so they win where both claim the same
// filter. The handlers look the page up when they run instead of holding a pointer to it.
void TWavSaveDialog::ShowPageForType()
{
    const int filter = CurrentFilterIndex();
    if (PCMFilterIndex > 0 && filter == PCMFilterIndex) {
        TWavSaveDialogPCMForm *page = PCMPage();
        if (!page) {
            DropPage();
            page = new TWavSaveDialogPCMForm;
            page->Localize(Texts);
            page->OnChanged = [this](QObject *) { PCMData.SetWaveFormat(PCMPage()->Format); };
            Attach(page);
        }
        page->SetWaveFormat(PCMData.Format);
        page->show();
        page->Refresh();
    } else if (CodecFilterIndex > 0 && filter == CodecFilterIndex) {
        TWavSaveDialogCodecForm *page = CodecPage();
        if (!page) {
            DropPage();
            page = new TWavSaveDialogCodecForm;
            page->Texts = Texts;
            page->OnChanged = [this](QObject *) {
                const TWavSaveDialogCodecForm *p = CodecPage();
                CodecData.DriverDetails = p->DriverDetails;
                CodecData.FormatDetails = p->FormatDetails;
                CodecData.Format = p->Format;
                // The copied details still point at the page's Format, which dies with the page,
                // so the pointer is turned to the record's own copy. The same is done in the other
                // direction when the page is filled.
                CodecData.FormatDetails.pwfx = &CodecData.Format.Ex;
                FACMFormatChosen = CodecData.Format.Ex.wFormatTag != 0;
            };
            Attach(page);
        }
        page->Format = CodecData.Format;
        page->DriverDetails = CodecData.DriverDetails;
        page->FormatDetails = CodecData.FormatDetails;
        page->FormatDetails.pwfx = &page->Format.Ex;
        page->show();
        page->FormShow();
        FACMFormatChosen = CodecData.Format.Ex.wFormatTag != 0;
    } else if (MP3FilterIndex > 0 && filter == MP3FilterIndex) {
        TWavSaveDialogMP3Form *page = MP3Page();
        if (!page) {
            DropPage();
            page = new TWavSaveDialogMP3Form;
            page->Localize(Texts);
            // The record is read only when the page is built. While the page lives it keeps its
            // own settings and writes each reported change back.
            page->SetSettings(MP3Data);
            page->OnChanged = [this](QObject *) { MP3Page()->GetSettings(MP3Data); };
            Attach(page);
        }
        page->show();
        page->Refresh();
    } else {
        // ExtraPages is indexed by the filter position itself, so a page for filter 4 needs at
        // least five entries, with null ones in the unused places. A page deleted elsewhere reads
        // as null here and counts as no page.
        QWidget *extra = filter >= 0 && filter < ExtraPages.size() ? ExtraPages[filter].data() : nullptr;
        if (extra != FPage)
            DropPage();
        // FPage is still set when the same foreign page is already in the panel, and then it is
        // not attached a second time.
        if (extra && !FPage) {
            Attach(extra);
            FPageIsForeign = true;
        }
        if (extra)
            extra->show();
    }
    UpdateLayout();
}

void TWavSaveDialog::UpdateLayout()
{
    QWidget *label = FileNameLabelControl();
    QWidget *name = FileNameControl();
    QWidget *cancel = CancelButton();
    if (!FPage || !label || !name || !cancel)
        return;
    // The page must have its final place in the panel before positions are measured against it.
    OptionPanel->layout()->activate();
    // Both positions are taken in dialog coordinates and subtracted, which gives page coordinates:
    // a label at 12 and a page at 10 give 2.
    const int labelLeft = label->mapTo(this, QPoint(0, 0)).x() - FPage->mapTo(this, QPoint(0, 0)).x();
    const int controlLeft = name->mapTo(this, QPoint(0, 0)).x() - FPage->mapTo(this, QPoint(0, 0)).x();
    const int cancelLeft = cancel->mapTo(this, QPoint(0, 0)).x() - FPage->mapTo(this, QPoint(0, 0)).x();
    if (auto *page = qobject_cast<TWavSaveDialogPage *>(FPage); page && !FPageIsForeign) {
        // The label column widens for the page's longest label.
        const int need = page->LabelColumnWidth() + Grid()->horizontalSpacing();
        // With a need of 96 and a label column of 70, the column minimum becomes 96 and the layout
        // is measured afresh. The second test stops the recursion, because the minimum then
        // already equals the need.
        if (controlLeft - labelLeft < need && Grid()->columnMinimumWidth(0) < need) {
            Grid()->setColumnMinimumWidth(0, need);
            Grid()->activate();
            UpdateLayout();
            return;
        }
        page->SetLayout(labelLeft, controlLeft, name->width(), cancelLeft, cancel->width());
        return;
    }
    TExtraPageLayoutEvent labelColumn(TExtraPageLayoutEvent::LabelColumn, labelLeft, 0);
    TExtraPageLayoutEvent controlColumn(TExtraPageLayoutEvent::ControlColumn, controlLeft, name->width());
    TExtraPageLayoutEvent cancelColumn(TExtraPageLayoutEvent::CancelColumn, cancelLeft, cancel->width());
    QApplication::sendEvent(FPage, &labelColumn);
    QApplication::sendEvent(FPage, &controlColumn);
    QApplication::sendEvent(FPage, &cancelColumn);
}

void TWavSaveDialog::DoShow()
{
    TFileDialogEx::DoShow();
    ShowPageForType();
}

void TWavSaveDialog::DoTypeChange()
{
    TFileDialogEx::DoTypeChange();
    ShowPageForType();
}

bool TWavSaveDialog::DoCanClose()
{
    // The compression type cannot be saved without a format, so the dialog stays open after the
    // message. The checks of the base class run only once this one has passed.
    if (CodecFilterIndex >= 1 && CurrentFilterIndex() == CodecFilterIndex && !FACMFormatChosen) {
        kls::messageBox(Texts->GetText(QStringLiteral("ErrMsgAcmFormat")),
                        Texts->GetText(QStringLiteral("Error")) + QLatin1Char(' ') + windowTitle(),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return false;
    }
    return TFileDialogEx::DoCanClose();
}

void TWavSaveDialog::BeforeExecute()
{
    // ShowPageForType sets the flag again from CodecData, so a format filled in by the caller
    // counts as chosen once the page is shown.
    FACMFormatChosen = false;
    FACMBefore = CodecData;
}

void TWavSaveDialog::AfterExecute(bool Chosen)
{
    // Only the compression record is put back here. PCMData and MP3Data keep what their pages
    // wrote, even after a cancel.
    if (!Chosen)
        CodecData = FACMBefore;
}
