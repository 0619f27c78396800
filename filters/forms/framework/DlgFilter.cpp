/*
 * Lets the user choose a filter by category and name, then configure, preview or apply it. A
 * category button fills the list, a chosen row replaces FilterForm, and the three action buttons
 * are enabled by whether that form exists. Wav's rate, stereo flag and samples are handed to the
 * form just before it works. Apply only calls OnApply, while RunFilter does the run itself.
 * Running and Configuring keep the window from closing meanwhile, and the fade length goes to the
 * ini file on a timer of its own.
 */
#include "filters/forms/framework/DlgFilter.h"

#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgDevices.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "foundation/forms/ui/KlsOwnerWindow.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include <algorithm>

namespace {

const QString SectionEditor = QStringLiteral("Editor");
const QString KeyFilterFading = QStringLiteral("FilterFading");
constexpr int DefaultFading = 50;

} // namespace

TDlgFilter::TDlgFilter(QWidget *Owner)
    : QWidget(Owner)
{
    setObjectName(QStringLiteral("DlgFilter"));
    setWindowTitle(QStringLiteral("Filter Control - Editor Subform"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(DesignSize());

    const char *captions[FilterCategoryCount] = {"#caRepair", "#caNoise", "#caFrequency", "#caEffect", "#caPlugin"};
    // Addresses of the members, so that the loop can fill Button1 to Button5 as it makes them.
    TVclxButton **buttons[FilterCategoryCount] = {&Button1, &Button2, &Button3, &Button4, &Button5};
    for (int i = 0; i < FilterCategoryCount; ++i) {
        const QByteArray name = "Button" + QByteArray::number(i + 1);
        TVclxButton *b = TFilterForm::NewButton(this, name.constData(), QLatin1String(captions[i]), {8 + i * 125, 8, 121, 26});
        b->SetGroupIndex(1);
        // Button1Click reads this tag as the category index, counted from 0.
        b->setProperty("Tag", i);
        b->OnClick = [this, b](QObject *) { Button1Click(b); };
        *buttons[i] = b;
    }

    lBoxFilter = new QListWidget(this);
    lBoxFilter->setObjectName(QStringLiteral("lBoxFilter"));
    lBoxFilter->setGeometry(8, 42, 440, 170);
    // Both signals are needed: clicking the row that is already current changes no row, and moving
    // by keyboard is no click. A click on another row raises both, and the second call replaces
    // the form made by the first.
    connect(lBoxFilter, &QListWidget::itemClicked, this, [this] { lBoxFilterClick(); });
    connect(lBoxFilter, &QListWidget::currentRowChanged, this, [this](int) { lBoxFilterClick(); });

    BtnConfig = TFilterForm::NewButton(this, "BtnConfig", QStringLiteral("#BtnSetup"), {456, 42, 176, 26});
    BtnConfig->OnClick = [this](QObject *) { BtnConfigClick(); };
    BtnApply = TFilterForm::NewButton(this, "BtnApply", QStringLiteral("#BtnApply"), {456, 74, 176, 26});
    BtnApply->SetDefault(true);
    BtnApply->OnClick = [this](QObject *) { BtnApplyClick(); };
    BtnPreview = TFilterForm::NewButton(this, "BtnPreview", QStringLiteral("#Preview"), {456, 106, 176, 26});
    BtnPreview->SetHint(QStringLiteral("#HintBtnPreview"));
    BtnPreview->OnClick = [this](QObject *) { BtnPreviewClick(); };

    lblFading = TFilterForm::NewLabel(this, "lblFading", QStringLiteral("#Fading"), {8, 224, 150, 20});
    sedFading = new TVclxSpinEdit(this);
    sedFading->setObjectName(QStringLiteral("sedFading"));
    sedFading->setGeometry(160, 221, 64, 24);
    sedFading->SetMinValue(0);
    sedFading->SetMaxValue(9999);
    sedFading->SetMaxLength(4);
    sedFading->OnChange = [this](QObject *) { sedFadingChange(); };
    lblMs = TFilterForm::NewLabel(this, "lblMs", QStringLiteral("ms"), {228, 224, 24, 20});
    lblFadingAtStartAndEnd = TFilterForm::NewLabel(this, "lblFadingAtStartAndEnd", QStringLiteral("#FadingAtStartAndEnd"),
                                      {256, 224, 192, 20});
    cbFilterWindowsVisible = new QCheckBox(QStringLiteral("#cbFilterWindowsVisible"), this);
    cbFilterWindowsVisible->setObjectName(QStringLiteral("cbFilterWindowsVisible"));
    cbFilterWindowsVisible->setGeometry(456, 140, 176, 24);
    dummy = TFilterForm::NewLabel(this, "dummy", QString(), {0, 0, 10, 10});
    dummy->hide();

    FadingChangeTimer = new QTimer(this);
    FadingChangeTimer->setObjectName(QStringLiteral("FadingChangeTimer"));
    // Single shot and restarted by each change, so a number typed digit by digit is written once,
    // a second after the last digit.
    FadingChangeTimer->setSingleShot(true);
    FadingChangeTimer->setInterval(1000);
    connect(FadingChangeTimer, &QTimer::timeout, this, [this] { FadingChangeTimerTimer(); });

    FormCreate();
}

TDlgFilter::~TDlgFilter()
{
    // A fade length still waiting for its timer is written now.
    if (FadingChangeTimer->isActive())
        FadingChangeTimerTimer();
    FreeFilterForm();
}

void TDlgFilter::FormCreate()
{
    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klsfilter.txr"));
    // Setting the edit reports a change, which would start the timer and write back the value just
    // read. The clamp keeps a value from the ini file within the edit's range: 12000 becomes 9999.
    FFadingTimerSuppressed = true;
    sedFading->SetValue(
        std::clamp(ReadIniFileInteger(CfgIniFileName(), SectionEditor, KeyFilterFading, DefaultFading), 0, 9999));
    FFadingTimerSuppressed = false;
    FadingChangeTimer->stop();
}

// The index is not checked; it must lie between 0 and FilterCategoryCount - 1.
TVclxButton *TDlgFilter::CategoryButton(int Index) const
{
    const TVclxButton *buttons[FilterCategoryCount] = {Button1, Button2, Button3, Button4, Button5};
    return const_cast<TVclxButton *>(buttons[Index]);
}

void TDlgFilter::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TDlgFilter::FormShow()
{
    dummy->move(-100, dummy->y());
    // Equally wide texts on the five buttons: the shorter captions get
    // trailing blanks.
    const QFontMetrics metrics(dummy->font());
    // Captions are trimmed before measuring and padding, so blanks from an earlier show do not
    // pile up.
    int widest = 0;
    for (int i = 0; i < FilterCategoryCount; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(CategoryButton(i)->Caption().trimmed()));
    for (int i = 0; i < FilterCategoryCount; ++i) {
        QString caption = CategoryButton(i)->Caption().trimmed();
        // Whole blanks can overshoot a little: with a blank of 4 pixels, a caption of 50 against a
        // widest of 60 gets three and ends at 62.
        while (metrics.horizontalAdvance(caption) < widest)
            caption += QLatin1Char(' ');
        CategoryButton(i)->SetCaption(caption);
    }
    EnableControls(true);
}

void TDlgFilter::closeEvent(QCloseEvent *e)
{
    // An ignored close event leaves the window open, so the filter form is not lost under a run or
    // an open settings dialog.
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    hide();
}

bool TDlgFilter::FormCloseQuery()
{
    return !Running && !Configuring;
}

// The pointer is cleared, as the other methods take a non-null FilterForm for a living one, and a
// second call then does nothing. The buttons are not touched: callers follow up with
// EnableControls.
void TDlgFilter::FreeFilterForm()
{
    if (!FilterForm)
        return;
    FilterForm->close();
    delete FilterForm;
    FilterForm = nullptr;
}

void TDlgFilter::SelectCategory(int Index)
{
    // Choosing the current category again keeps the list and the form with its settings.
    if (Index == CurrentCategory || Index < 0 || Index >= FilterCategoryCount)
        return;
    FreeFilterForm();
    // With the form gone, this disables Configure, Apply and Preview until a row is chosen.
    EnableControls(true);
    // The list counts categories from 1, the buttons from 0: index 2 asks for category 3.
    FillFilterList(Index + 1, *Texts, lBoxFilter);
    CurrentCategory = Index;
}

void TDlgFilter::CreateSelectedFilter()
{
    // The old form goes even when no row is current or no new form can be made. FilterForm is then
    // null, and EnableControls at the end leaves the action buttons disabled.
    FreeFilterForm();
    if (QListWidgetItem *item = lBoxFilter->currentItem()) {
        if (PluginCategory)
            FilterForm = CreatePluginFilterFormByName(this, item->text());
        else
            FilterForm = CreateBuiltInFilterForm(this, *Texts, item->text());
        if (FilterForm) {
            // A form is a window of its own, not a child drawn on the chooser.
            FilterForm->setWindowFlags(Qt::Dialog);
            FilterForm->hide();
            if (Wav) {
                FilterForm->SetFrequency(Wav->Frequency);
                FilterForm->SetStereo(Wav->Stereo);
            }
        }
    }
    EnableControls(true);
}

// True enables the category buttons and the list, but the action buttons only if there is a form;
// false disables them all.
void TDlgFilter::EnableControls(bool Enabled)
{
    const bool withForm = Enabled && FilterForm;
    BtnApply->setEnabled(withForm);
    BtnConfig->setEnabled(withForm);
    BtnPreview->setEnabled(withForm);
    for (int i = 0; i < FilterCategoryCount; ++i)
        CategoryButton(i)->setEnabled(Enabled);
    lBoxFilter->setEnabled(Enabled);
}

// Returns false when there is no form. Running is set for the whole of Process, which makes
// FormCloseQuery refuse to close the window.
bool TDlgFilter::RunFilter()
{
    Running = true;
    bool result = false;
    if (FilterForm) {
        if (Wav) {
            // A plain pointer: Wav still owns the samples and must outlive the run.
            FilterForm->WavTmp = Wav->Tmp.get();
            FilterForm->SetFrequency(Wav->Frequency);
            FilterForm->SetStereo(Wav->Stereo);
            FilterForm->NumSamples = Wav->NumSamples;
        }
        FilterForm->OnApplyAll = OnApplyAll;
        result = FilterForm->Process();
    }
    Running = false;
    return result;
}

// Has an effect only while BtnConfigClick is inside Configure. Processing is cancelled before the
// dialog is ended as rejected and closed.
void TDlgFilter::CancelFilter()
{
    if (!Configuring || !FilterForm)
        return;
    FilterForm->CancelProcess();
    FilterForm->done(QDialog::Rejected);
    FilterForm->close();
}

bool TDlgFilter::GetFilterWindowsVisible() const
{
    return cbFilterWindowsVisible->isChecked();
}

void TDlgFilter::SetFilterWindowsVisible(bool Value)
{
    cbFilterWindowsVisible->setChecked(Value);
}

void TDlgFilter::Button1Click(TVclxButton *Sender)
{
    // Without a sender only the plug-in flag is reset; category and list stay.
    if (!Sender) {
        PluginCategory = false;
        return;
    }
    const int tag = Sender->property("Tag").toInt();
    // Set before SelectCategory, since filling the list can change the current row and so create a
    // form, and this flag decides how. FilterPluginCategory counts from 1, the tag from 0.
    PluginCategory = tag == FilterPluginCategory - 1;
    SelectCategory(tag);
}

void TDlgFilter::Panel1Click()
{
    Button1->SetDown(true);
    Button1Click(Button1);
}

void TDlgFilter::lBoxFilterClick()
{
    CreateSelectedFilter();
}

void TDlgFilter::BtnConfigClick()
{
    if (!FilterForm)
        return;
    // Handed over again, as Wav may have been set or changed since the form was created.
    if (Wav) {
        FilterForm->SetFrequency(Wav->Frequency);
        FilterForm->SetStereo(Wav->Stereo);
    }
    FilterForm->BtnCancel->setEnabled(false);
    // The settings come up in the filter form, a window below the chooser:
    // it stays usable while the chooser is disabled.
    SetOwnerEnabled(this, false);
    // Holds only around Configure: it blocks closing the chooser and lets CancelFilter through.
    Configuring = true;
    FilterForm->Configure();
    Configuring = false;
    SetOwnerEnabled(this, true);
    // Asked again because events are handled while the settings show, and the form may have been
    // freed by then.
    if (FilterForm)
        FilterForm->BtnCancel->setEnabled(true);
}

void TDlgFilter::BtnApplyClick()
{
    if (OnApply)
        OnApply(this);
}

void TDlgFilter::BtnPreviewClick()
{
    // The Tag splits this method in two: at 0 it runs the preview and then calls itself, at 1 it
    // stops the preview and restores the buttons. A call arriving while Preview runs therefore
    // takes the stopping half.
    if (!BtnPreview->property("Tag").toInt()) {
        BtnPreview->setProperty("Tag", 1);
        BtnApply->setEnabled(false);
        BtnConfig->setEnabled(false);
        BtnPreview->setEnabled(false);
        for (int i = 0; i < FilterCategoryCount; ++i)
            CategoryButton(i)->setEnabled(false);
        lBoxFilter->setEnabled(false);
        if (FilterForm && Wav && Wav->Tmp) {
            // Read afresh for each preview, so a newly chosen playback device is used.
            TCfg cfg;
            ReadCfg(cfg);
            SetOwnerEnabled(this, false);
            // Staying on top is meant for the preview only. The old flags return after close(), as
            // Qt hides a window when its flags change.
            const Qt::WindowFlags flags = FilterForm->windowFlags();
            FilterForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            FilterForm->SetFrequency(Wav->Frequency);
            FilterForm->SetStereo(Wav->Stereo);
            // An earlier RunFilter may have left its handler here. The preview goes without it,
            // and the next run sets it again.
            FilterForm->OnApplyAll = nullptr;
            FilterForm->WavTmp = Wav->Tmp.get();
            FilterForm->NumSamples = Wav->NumSamples;
            FilterForm->Preview(Wav->Position, cfg.PlaybackDevice);
            SetOwnerEnabled(this, true);
            FilterForm->close();
            FilterForm->setWindowFlags(flags);
        }
        // The Tag is 1 now, so this call does the cleaning up, also when there was nothing to
        // preview.
        BtnPreviewClick();
        return;
    }
    BtnApply->setEnabled(true);
    if (FilterForm) {
        EnableControls(true);
        FilterForm->StopPreview();
    }
    BtnPreview->setProperty("Tag", 0);
    // Disabling the button took the focus from it; with the focus back, the keyboard can start the
    // next preview.
    BtnPreview->setFocus();
}

void TDlgFilter::sedFadingChange()
{
    if (!FFadingTimerSuppressed)
        FadingChangeTimer->start();
}

void TDlgFilter::FadingChangeTimerTimer()
{
    // The destructor calls this directly while the timer is still running, so it is stopped here
    // too.
    FadingChangeTimer->stop();
    WriteIniFileInteger(CfgIniFileName(), SectionEditor, KeyFilterFading, sedFading->Value());
}
