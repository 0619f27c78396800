/*
 * Hosts the filter chooser inside a settings page. The constructor only reserves the room and
 * prepares the format, and the first Activated() builds the chooser and lends it that format as a
 * raw pointer.
 */
#include "settings/forms/SetupFilterPage.h"

#include "filters/forms/framework/DlgFilter.h"
#include "foundation/forms/controls/VclxButton.h"
#include "settings/forms/KlsSetup.h"
#include "wavedata/core/store/WavTmp.h"

#include <QCheckBox>
#include <QVBoxLayout>

TSetupFilterPage::TSetupFilterPage(TDlgSetup &Dialog) : TSetupPage(Dialog), FilterFormat(std::make_unique<TWav>())
{
    FilterFormat->Stereo = true;
    FilterFormat->BitsPerSample = 16;
    FilterFormat->Frequency = 44100;
    AudioFilterPanel = new QWidget(this);
    AudioFilterPanel->setObjectName(QStringLiteral("AudioFilterPanel"));
    // The chooser is made on the first visit; its room is kept from the
    // start so the dialog keeps the size it opened with.
    AudioFilterPanel->setFixedSize(TDlgFilter::DesignSize());
    auto *panel = new QVBoxLayout(AudioFilterPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(AudioFilterPanel, 0, Qt::AlignHCenter | Qt::AlignTop);
}

TSetupFilterPage::~TSetupFilterPage()
{
    // The chooser points to FilterFormat, so it has to go first. Left to its Qt parent, it would
    // be deleted only after the members, FilterFormat among them. On a page never visited the
    // pointer is null and delete does nothing.
    delete FilterDialog;
}

void TSetupFilterPage::Activated()
{
    // Later visits find the same chooser, with whatever was set in it.
    if (FilterDialog)
        return;
    FilterDialog = new TDlgFilter(AudioFilterPanel);
    FilterDialog->Wav = FilterFormat.get();
    FilterDialog->BtnApply->hide();
    FilterDialog->cbFilterWindowsVisible->hide();
    FilterDialog->BtnPreview->hide();
    AudioFilterPanel->layout()->addWidget(FilterDialog);
    FilterDialog->show();
}

void TSetupFilterPage::CancelJobs()
{
    if (FilterDialog)
        FilterDialog->CancelFilter();
}
