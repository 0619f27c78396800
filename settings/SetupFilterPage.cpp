/*
 * Embeds a filter chooser in a settings page, made on the first visit to the page and kept for
 * later ones. The constructor only prepares an empty panel and the sample format that the chooser
 * is given.
 */
#include "settings/SetupFilterPage.h"

#include "filters/framework/forms/DlgFilter.h"
#include "foundation/controls/VclxButton.h"
#include "settings/KlsSetup.h"
#include "wavedata/store/WavTmp.h"

#include <QCheckBox>
#include <QVBoxLayout>

TSetupFilterPage::TSetupFilterPage(TDlgSetup &Dialog) : TSetupPage(Dialog), FilterFormat(std::make_unique<TWav>())
{
    FilterFormat->Stereo = true;
    FilterFormat->BitsPerSample = 16;
    FilterFormat->Frequency = 44100;
    AudioFilterPanel = new QWidget(this);
    AudioFilterPanel->setObjectName(QStringLiteral("AudioFilterPanel"));
    auto *panel = new QVBoxLayout(AudioFilterPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(AudioFilterPanel, 0, Qt::AlignCenter);
}

TSetupFilterPage::~TSetupFilterPage()
{
    // Goes here, while FilterFormat still exists: members are destroyed after this body, and the
    // chooser keeps a pointer to the format.
    delete FilterDialog;
}

void TSetupFilterPage::Activated()
{
    if (FilterDialog)
        return;
    FilterDialog = new TDlgFilter(AudioFilterPanel);
    FilterDialog->Wav = FilterFormat.get();
    FilterDialog->BtnApply->hide();
    FilterDialog->cbFilterWindowsVisible->hide();
    FilterDialog->BtnPreview->hide();
    // The chooser places its controls itself: the panel takes its size.
    AudioFilterPanel->setFixedSize(FilterDialog->size());
    AudioFilterPanel->layout()->addWidget(FilterDialog);
    FilterDialog->show();
}

void TSetupFilterPage::CancelJobs()
{
    // No visit yet means no chooser and nothing to cancel.
    if (FilterDialog)
        FilterDialog->CancelFilter();
}
