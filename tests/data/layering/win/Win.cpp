#include "win/Win.h"

// Qt Gui comes with Qt Widgets.
#include <QColor>
#include <QtWidgets/QLabel>
