/*
 * Carries one page's setting over to the other pages. A click handler opens a bubble under the
 * setting's control and hands it a callback; when that runs, it goes through the pages from FPages
 * and lets each other page's own FApply take the values from this one. In the Take methods P is
 * therefore the receiver and From the source. Values travel through the widgets, except for the
 * user filter template, whose ini section is copied as well.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchElementApply.h"

#include "trackproc/batch/forms/KlsTrackProcessorBatchElementPrivate.h"

#include "platform/core/MemIniFile.h"
#include "trackproc/batch/forms/KlsTrackProcessorBatchApplySettings.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchElementEntry.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

void TTrackProcessorBatchElementApply::ApplyToAllFiles(QWidget *At,
                                                       const std::function<void(TTrackProcessorBatchElement &)> &Apply)
{
    const QPoint point = At->mapToGlobal(QPoint(0, At->height()));
    // The callback can run after this page is gone. The QPointer is null by then, and testing it
    // first keeps Apply from reading the source page through a dead reference.
    QPointer<TTrackProcessorBatchElement> self(&P);
    P.d->Bubble = ShowApplySettings(&P, P.d->Texts, point, QString(), [self, Apply](QObject *) {
        if (!self || !self->FPages)
            return;
        for (TTrackProcessorBatchElement *page : self->FPages())
            if (page && page != self)
                Apply(*page);
    });
}

void TTrackProcessorBatchElementApply::ApplyResampleSettingsToAllFilesClick()
{
    ApplyToAllFiles(P.cbResample,
                    [this](TTrackProcessorBatchElement &Other) { Other.FApply->TakeResampleSettings(P); });
}

void TTrackProcessorBatchElementApply::ApplyTargetDirToAllFilesClick()
{
    ApplyToAllFiles(P.edTargetDir, [this](TTrackProcessorBatchElement &Other) { Other.FApply->TakeTargetDir(P); });
}

void TTrackProcessorBatchElementApply::ApplyOutputFormatToAllFilesClick()
{
    ApplyToAllFiles(P.coboxAudioFormat,
                    [this](TTrackProcessorBatchElement &Other) { Other.FApply->TakeOutputFormat(P); });
}

void TTrackProcessorBatchElementApply::ApplyFiltersToAllFilesClick()
{
    ApplyToAllFiles(P.coboxFilterTemplate,
                    [this](TTrackProcessorBatchElement &Other) { Other.FApply->TakeFilterTemplate(P); });
}

void TTrackProcessorBatchElementApply::TakeResampleSettings(const TTrackProcessorBatchElement &From)
{
    P.cbResample->setChecked(From.cbResample->isChecked());
    // Both combo boxes are copied by index, so the pages must list the same choices in the same
    // order.
    P.coBoxResampleFrequency->setCurrentIndex(From.coBoxResampleFrequency->currentIndex());
    P.coboxResampleBits->setCurrentIndex(From.coboxResampleBits->currentIndex());
    P.cbResampleStereo->setChecked(From.cbResampleStereo->isChecked());
}

void TTrackProcessorBatchElementApply::TakeTargetDir(const TTrackProcessorBatchElement &From)
{
    P.edTargetDir->setText(From.edTargetDir->text());
}

void TTrackProcessorBatchElementApply::TakeOutputFormat(const TTrackProcessorBatchElement &From)
{
    // The pages share the configuration's list: the same index is the same format.
    P.coboxAudioFormat->setCurrentIndex(From.coboxAudioFormat->currentIndex());
}

void TTrackProcessorBatchElementApply::TakeFilterTemplate(const TTrackProcessorBatchElement &From)
{
    // Goes by name, as the lists may differ between pages. A missing name gets one refill of the
    // list; if it is still missing, the page keeps its present choice.
    const QString text = From.coboxFilterTemplate->currentText();
    if (P.coboxFilterTemplate->findText(text) < 0)
        P.FillTemplateList();
    const int at = P.coboxFilterTemplate->findText(text);
    if (at < 0)
        return;
    // The user entry has the same name on each page but its own contents, so those are copied into
    // a template this page owns. A source without one clears the receiver's too.
    if (text == P.d->FitUser) {
        if (From.FPrivateTemplate) {
            if (!P.FPrivateTemplate)
                P.FPrivateTemplate = std::make_unique<TMemIniFile>(QStringLiteral("FilterTemplate"));
            BatchElement::CopySection(*From.FPrivateTemplate, BatchTemplates::UserSection, *P.FPrivateTemplate,
                                      BatchTemplates::UserSection);
        } else {
            P.FPrivateTemplate.reset();
        }
    }
    // Index and handler come last, so the handler already finds the new private template.
    P.coboxFilterTemplate->setCurrentIndex(at);
    P.coboxFilterTemplateChange();
}
