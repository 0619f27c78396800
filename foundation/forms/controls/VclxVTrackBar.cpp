/*
 * Switches the inherited slider to its vertical layout on construction.
 */
#include "foundation/forms/controls/VclxVTrackBar.h"

TVclxVTrackBar::TVclxVTrackBar(QWidget *parent) : TVclxHTrackBar(parent)
{
    SetVertical(true);
}
