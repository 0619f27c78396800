#pragma once
// Pictures of the main window made ahead of time from their drawings (the
// program's icon, the buttons' glyphs, the help button's and the CD panel's
// pictures, the logo): reading one costs the start a fraction of drawing it.

#include <QImage>
#include <QString>

// The picture Name (as "help-16") from the program's own resources, in the
// format its drawing had; a null image when there is none of that name.
QImage ReadyPicture(const QString &Name);
