/*
 * Gives the spin edit a double value, again kept only in the text. Value and SetValue are not
 * virtual and hide the integer ones, so stepping and normalising are overridden here to reach the
 * double versions, limits and increment.
 */
#include "foundation/forms/controls/VclxSpinEditDouble.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

TVclxSpinEditDouble::TVclxSpinEditDouble(QWidget *parent) : TVclxSpinEdit(parent)
{
    // During the base constructor the virtual call still reached the integer IsValidText; this
    // repeats the check with the double one.
    UpdateColor();
}

double TVclxSpinEditDouble::ReadValue(bool *valid) const
{
    QString t = text();
    // Only the first comma is replaced, so "1,5" reads as 1.5 while "1,2,3" stays no number.
    const qsizetype comma = t.indexOf(',');
    if (comma >= 0)
        t[comma] = '.';
    bool ok = false;
    double v = QLocale::c().toDouble(t.trimmed(), &ok);
    // A NaN compares false with both limits and would slip through LimitToRange as valid.
    if (ok && !std::isfinite(v))
        ok = false;
    *valid = ok;
    if (!ok)
        return m_minValue;
    bool clamped = false;
    v = LimitToRange(v, m_minValue, m_maxValue, &clamped);
    *valid = !clamped;
    return v;
}

double TVclxSpinEditDouble::Value() const
{
    bool valid;
    return ReadValue(&valid);
}

bool TVclxSpinEditDouble::IsValidText() const
{
    bool valid;
    ReadValue(&valid);
    return valid;
}

void TVclxSpinEditDouble::SetValue(double v)
{
    v = LimitToRange(v, m_minValue, m_maxValue);
    // Digits beyond CommaDigits are lost, as the text is the store: 2.26 with one decimal becomes
    // 2.3.
    QString t = QString::number(v, 'f', m_commaDigits);
    const QString sep = QLocale().decimalPoint();
    if (sep != ".")
        t.replace('.', sep);
    setText(t);
}

void TVclxSpinEditDouble::SetMinValue(double v)
{
    if (Value() < v)
        SetValue(v);
    m_minValue = v;
    UpdateColor();
}

void TVclxSpinEditDouble::SetMaxValue(double v)
{
    if (Value() > v)
        SetValue(v);
    m_maxValue = v;
    UpdateColor();
}

void TVclxSpinEditDouble::SetCommaDigits(int n)
{
    n = std::clamp(n, 0, 20);
    if (n == m_commaDigits)
        return;
    m_commaDigits = n;
    // An invalid text is left alone, since rewriting it would replace it with a limit.
    if (IsValidText())
        SetValue(Value());
}

bool TVclxSpinEditDouble::IsValidChar(QChar key) const
{
    if (key == 'e')
        key = 'E';
    const ushort k = key.unicode();
    const bool valid = (k < 32 && k != 13) || key == '+' || key == ',' || key == '-' || key == '.' ||
                       (k >= '0' && k <= '9') || key == 'E';
    return EditorAllows(key, valid);
}

void TVclxSpinEditDouble::UpClick()
{
    if (isReadOnly())
        Beep();
    else
        SetValue(Value() + m_increment);
}

void TVclxSpinEditDouble::DownClick()
{
    if (isReadOnly())
        Beep();
    else
        SetValue(Value() - m_increment);
}

void TVclxSpinEditDouble::NormaliseText()
{
    SetValue(Value());
}
