#pragma once
// The settings dialog of a filter whose settings lie on one panel of its
// form: the form shown modally around that panel alone, the settings saved
// on OK and read back (the edits dropped) otherwise.

class QWidget;
class TFilterForm;

// True when the dialog was left with OK.
bool ConfigureOnPanel(TFilterForm &Form, QWidget *CfgPanel);
