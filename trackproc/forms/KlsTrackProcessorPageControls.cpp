/*
 * Makes named, captioned push buttons that widen to fit their text.
 */
#include "trackproc/forms/KlsTrackProcessorPageControls.h"

#include "foundation/forms/controls/VclxButton.h"

#include <algorithm>

TVclxButton *MakeTrackProcessorButton(QWidget *Parent, const char *Name, const QString &Caption, int MinWidth)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(Caption);
    b->setMinimumHeight(26);
    // With MinWidth 100, a caption 90 wide gives max(100, 114) = 114.
    b->setMinimumWidth(std::max(MinWidth, b->fontMetrics().horizontalAdvance(Caption) + 24));
    return b;
}
