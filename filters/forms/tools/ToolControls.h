#pragma once
// The plain labels and edits of the generator windows, placed as designed.

#include <QRect>

class QLabel;
class QLineEdit;
class QString;
class QWidget;

namespace toolcontrols {

QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Text, const QRect &Rect);
// NumbersOnly lets only digits, "-" and "." be typed.
QLineEdit *NewEdit(QWidget *Parent, const char *Name, const QString &Text, int MaxLength, const QRect &Rect,
                   bool NumbersOnly = false);

} // namespace toolcontrols
