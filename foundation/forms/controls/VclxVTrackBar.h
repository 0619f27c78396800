#pragma once
// The suite's slider laid out vertically, with its maximum at the top.

#include "foundation/forms/controls/VclxHTrackBar.h"

class TVclxVTrackBar : public TVclxHTrackBar {
    Q_OBJECT
public:
    explicit TVclxVTrackBar(QWidget *parent = nullptr);
};
