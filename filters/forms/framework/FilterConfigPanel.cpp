/*
 * Shrinks a filter's form to one settings panel for the length of a modal step, then restores the
 * size and the progress panel.
 */
#include "filters/forms/framework/FilterConfigPanel.h"

#include "filters/forms/framework/KlsFilterForm.h"

bool ConfigureOnPanel(TFilterForm &Form, QWidget *CfgPanel, const std::function<bool()> &ShowModal)
{
    Form.ProgressBarPanel->hide();
    Form.ProgressBarPanel->setEnabled(false);
    CfgPanel->show();
    // Taken before the shrink, as the last resize needs it.
    const QSize designed = Form.size();
    Form.resize(CfgPanel->width() + 2, CfgPanel->height() + 2);
    const bool ok = ShowModal();
    CfgPanel->hide();
    Form.ProgressBarPanel->setEnabled(true);
    Form.ProgressBarPanel->show();
    Form.InfoPanel->show();
    Form.resize(designed);
    return ok;
}
