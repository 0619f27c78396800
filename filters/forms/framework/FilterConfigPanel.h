#pragma once
// The settings dialog of a filter whose settings lie on one panel of its
// form: the form sized to that panel alone with the progress hidden, the
// modal step (the form's own, which loads, shows and saves or drops the
// settings), then the form as it was.

#include <functional>

class QWidget;
class TFilterForm;

// What ShowModal returns (true for OK).
bool ConfigureOnPanel(TFilterForm &Form, QWidget *CfgPanel, const std::function<bool()> &ShowModal);
