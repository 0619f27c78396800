/*
 * Runs a filter form as a modal dialog shrunk around its settings panel, then gives the form its
 * former size back.
 */
#include "filters/framework/forms/FilterConfigPanel.h"

#include "filters/framework/forms/KlsFilterForm.h"

bool ConfigureOnPanel(TFilterForm &Form, QWidget *CfgPanel)
{
    Form.ProgressBarPanel->hide();
    Form.ProgressBarPanel->setEnabled(false);
    CfgPanel->show();
    const QSize designed = Form.size();
    Form.resize(CfgPanel->width() + 2, CfgPanel->height() + 2);
    Form.LoadUserCfg();
    const bool ok = Form.exec() == mrOk;
    // The form outlives the dialog, so edits left by a cancel are overwritten with the stored
    // settings.
    if (ok)
        Form.SaveUserCfg();
    else
        Form.LoadUserCfg();
    CfgPanel->hide();
    Form.ProgressBarPanel->setEnabled(true);
    Form.ProgressBarPanel->show();
    Form.InfoPanel->show();
    Form.resize(designed);
    return ok;
}
