#pragma once
// The audio save dialog: the file dialog with the folder row and, below it,
// the option page of the chosen file type (PCM, compression layer, MP3). The
// pages write into the option records as the user changes them, so the
// caller fills the records before Execute and reads them after it; a
// cancelled dialog gives the compression record back as it was.

#include "wavedata/forms/dialogs/FileDialogEx.h"
#include "wavedata/core/formats/WavSaveDialogData.h"

#include <QEvent>
#include <QList>
#include <QPointer>

class TWavSaveDialogTxtRsc;
class TWavSaveDialogPage;
class TWavSaveDialogPCMForm;
class TWavSaveDialogCodecForm;
class TWavSaveDialogMP3Form;

class TWavSaveDialog : public TFileDialogEx {
    Q_OBJECT
public:
    explicit TWavSaveDialog(QWidget *Parent = nullptr);
    ~TWavSaveDialog() override;

    int Language() const { return FLanguage; }
    // A new language relabels the dialog and drops the page shown.
    void SetLanguage(int Value);
    // The filter positions (counted from 1) of the three page types; 0 or
    // less: none.
    int PCMFilterIndex = 0;
    int CodecFilterIndex = 0;
    int MP3FilterIndex = 0;

    TWavSaveDialogTxtRsc *Texts;
    TWavSaveDialogPCMData PCMData;
    TWavSaveDialogCodecData CodecData;
    TWavSaveDialogMP3Data MP3Data;

    // Pages of further file types by filter position: shown like the own
    // pages, but never freed by the dialog. The page gets its columns as
    // events of type ExtraPageLayoutEvent.
    QList<QPointer<QWidget>> ExtraPages;

    // The page shown (nullptr: none) and whether it is one of ExtraPages.
    QWidget *Page() const { return FPage; }
    bool PageIsForeign() const { return FPageIsForeign; }
    bool CodecFormatChosen() const { return FACMFormatChosen; }
    TWavSaveDialogPCMForm *PCMPage() const;
    TWavSaveDialogCodecForm *CodecPage() const;
    TWavSaveDialogMP3Form *MP3Page() const;

    // The panel the pages fill.
    QWidget *OptionPanel;

protected:
    void DoShow() override;
    void DoTypeChange() override;
    bool DoCanClose() override;
    void BeforeExecute() override;
    void AfterExecute(bool Chosen) override;
    void UpdateLayout() override;

private:
    // Shows the page of the filter shown now.
    void ShowPageForType();
    // Hides the page shown and frees it unless it is foreign.
    void DropPage();
    // Puts Page into the option panel.
    void Attach(QWidget *Page);

    int FLanguage = 0;
    QWidget *FPage = nullptr;
    bool FPageIsForeign = false;
    bool FACMFormatChosen = false;
    TWavSaveDialogCodecData FACMBefore;
};

// The columns a foreign page receives, in its own coordinates: the label
// column (First), the file name box (First = left, Second = width) and the
// Cancel button (First = left, Second = width).
class TExtraPageLayoutEvent : public QEvent {
public:
    enum Part { LabelColumn = QEvent::User, ControlColumn = QEvent::User + 1, CancelColumn = QEvent::User + 2 };
    TExtraPageLayoutEvent(Part Which, int First, int Second)
        : QEvent(QEvent::Type(Which)), First(First), Second(Second)
    {
    }
    int First, Second;
};
