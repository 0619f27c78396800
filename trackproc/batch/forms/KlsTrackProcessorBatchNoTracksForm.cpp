/*
 * Builds the panel that asks how many tracks a file has and how to find them. No answer is chosen
 * at first, and the Continue button stays disabled until one is. Each choice runs through
 * Choice(), which shows just the fields that belong to it, while the getters read the widgets
 * directly, so no second copy of the answer can drift from the screen.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchNoTracksForm.h"

#include "foundation/forms/ui/TxtRscAdapt.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TTrackProcessorBatchNoTracksForm::TTrackProcessorBatchNoTracksForm(QWidget *Parent) : QWidget(Parent)
{
    InfoText = new QLabel("#NoTracksInfoText", this);
    InfoText->setStyleSheet("QLabel { color: red; font-weight: bold; }");
    InfoHint = new QLabel("#NoTracksInfoHint", this);
    InfoHint->setWordWrap(true);
    rbUnknown = new QRadioButton("#rbNumTracksUnknownUseTrackScan", this);
    rbFixAuto = new QRadioButton("#rbNumTracksFixedUseTrackScan", this);
    rbFixHand = new QRadioButton("#rbNumTracksFixedUseTrackByHand", this);
    rbTrack1 = new QRadioButton("#rbNumTracks1", this);
    sedNumTracks = new QSpinBox(this);
    sedNumTracks->setRange(1, 99);
    sedNumTracks->setValue(1);
    TracksLabel = new QLabel("#Tracks", this);
    rgTrackScanFailMode = new QGroupBox("#rgTrackScanFailMode", this);
    // The group box as parent keeps these two apart from the four buttons above: Qt makes radio
    // buttons exclusive among those sharing a parent.
    rbFailApply = new QRadioButton("#rbTrackScanFailApplyNumTracks", rgTrackScanFailMode);
    rbFailTrack1 = new QRadioButton("#rbTrackScanFailSetNumTrack1", rgTrackScanFailMode);
    rbFailTrack1->setChecked(true);
    auto *failLayout = new QVBoxLayout(rgTrackScanFailMode);
    failLayout->addWidget(rbFailApply);
    failLayout->addWidget(rbFailTrack1);
    BtnContinue = new QPushButton("#Continue", this);
    BtnContinue->setEnabled(false);

    auto *number = new QHBoxLayout;
    number->addWidget(sedNumTracks);
    number->addWidget(TracksLabel);
    number->addStretch();
    auto *column = new QVBoxLayout(this);
    column->addWidget(InfoText);
    column->addWidget(InfoHint);
    for (QRadioButton *b : {rbUnknown, rbFixAuto, rbFixHand, rbTrack1})
        column->addWidget(b);
    column->addLayout(number);
    column->addWidget(rgTrackScanFailMode);
    column->addStretch();
    column->addWidget(BtnContinue, 0, Qt::AlignRight);

    sedNumTracks->hide();
    TracksLabel->hide();
    rgTrackScanFailMode->hide();
    // A change of choice toggles two buttons, the old one off and the new one on; reacting only to
    // the latter runs Choice() once.
    for (QRadioButton *b : {rbUnknown, rbFixAuto, rbFixHand, rbTrack1})
        connect(b, &QRadioButton::toggled, this, [this, b](bool On) {
            if (On)
                Choice(b);
        });
    connect(BtnContinue, &QPushButton::clicked, this, [this] {
        if (OnContinue)
            OnContinue(this);
    });
}

void TTrackProcessorBatchNoTracksForm::Bind(const TTxtRscAbstract *Texts, TTrackProcessorBatchCfg *Cfg)
{
    LocalizeComponent(Texts, this, true);
    FCfg = Cfg;
}

void TTrackProcessorBatchNoTracksForm::Choice(QRadioButton *Button)
{
    BtnContinue->setEnabled(true);
    const bool number = Button == rbFixAuto || Button == rbFixHand;
    sedNumTracks->setVisible(number);
    TracksLabel->setVisible(number);
    rgTrackScanFailMode->setVisible(Button == rbFixAuto);
    // Modes without a number field go back to 1, so a hidden value cannot leak into
    // GetNumTracks(). After 12 is entered, switching between the two fixed modes keeps 12, while
    // choosing one track resets it.
    if (!number)
        sedNumTracks->setValue(1);
}

int TTrackProcessorBatchNoTracksForm::GetScanMode() const
{
    if (rbUnknown->isChecked())
        return smUnknown;
    if (rbTrack1->isChecked())
        return smTrack1;
    if (rbFixAuto->isChecked())
        return smFixAuto;
    if (rbFixHand->isChecked())
        return smFixHand;
    // Reported until the user has picked one of the four buttons.
    return smNone;
}

int TTrackProcessorBatchNoTracksForm::GetNumTracks() const
{
    return sedNumTracks->value();
}

int TTrackProcessorBatchNoTracksForm::GetScanFailMode() const
{
    // Gives 1 unless changed, as the constructor checks that button, and answers even while the
    // group is hidden.
    return rbFailApply->isChecked() ? 0 : 1;
}
