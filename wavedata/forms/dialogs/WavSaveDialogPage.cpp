/*
 * Shared layout, text and change-report helpers for the option pages; a page sets Updating while
 * it fills its controls, so Changed passes on only what happens outside that time.
 */
#include "wavedata/forms/dialogs/WavSaveDialogPage.h"

#include "foundation/core/text/TxtRscAbstract.h"

TWavSaveDialogPage::TWavSaveDialogPage(QWidget *Parent) : QWidget(Parent) {}

int TWavSaveDialogPage::LabelColumnWidth() const
{
    int width = 0;
    for (const QWidget *label : FLabelColumn)
        width = qMax(width, label->sizeHint().width());
    return width;
}

void TWavSaveDialogPage::Changed()
{
    if (!Updating && OnChanged)
        OnChanged(this);
}

void TWavSaveDialogPage::Place(QWidget *W, int X, int Row, int Width)
{
    const QSize hint = W->sizeHint();
    const int w = Width > 0 ? Width : hint.width();
    // A control is at most 26 pixels high, so those in neighbouring rows do not touch.
    const int h = qMin(hint.height(), RowHeight - 2);
    W->setGeometry(X, Row * RowHeight + (RowHeight - h) / 2, qMax(w, 0), h);
}

QString TWavSaveDialogPage::LabelText(const TTxtRscAbstract *Texts, const char *Key)
{
    return Texts ? Texts->GetText(QString::fromLatin1(Key)) + QLatin1Char(':') : QString();
}

int TWavSaveDialogPage::NumberBefore(const QString &Text, const QString &Unit)
{
    const QString t = Text.trimmed().toLower();
    const qsizetype at = t.indexOf(Unit.toLower());
    // A unit at position 0 has no number before it and counts as none, like a missing unit.
    if (at <= 0)
        return 0;
    bool ok = false;
    const int n = t.left(at).trimmed().toInt(&ok);
    return ok ? n : 0;
}
