/*
 * Creates labels and line edits at fixed rectangles, each with an object name; the Qt parent
 * passed in owns them.
 */
#include "filters/forms/tools/ToolControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace toolcontrols {

QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Text, const QRect &Rect)
{
    auto *label = new QLabel(Text, Parent);
    label->setObjectName(QLatin1String(Name));
    label->setGeometry(Rect);
    return label;
}

QLineEdit *NewEdit(QWidget *Parent, const char *Name, const QString &Text, int MaxLength, const QRect &Rect,
                   bool NumbersOnly)
{
    auto *edit = new QLineEdit(Text, Parent);
    edit->setObjectName(QLatin1String(Name));
    edit->setMaxLength(MaxLength);
    edit->setGeometry(Rect);
    // The validator belongs to the edit and is deleted with it. It checks characters only, so
    // "1-2..3" passes and the text still has to be parsed.
    if (NumbersOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-.0-9]*")), edit));
    return edit;
}

} // namespace toolcontrols
