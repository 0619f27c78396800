/*
 * Turns the inherited track bar upright once, in the constructor.
 */
#include "foundation/controls/VclxVTrackBar.h"

TVclxVTrackBar::TVclxVTrackBar(QWidget *parent) : TVclxHTrackBar(parent)
{
    SetVertical(true);
}
