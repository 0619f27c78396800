#pragma once
// The spin edit for a floating-point value shown with a fixed number of
// decimals; a comma typed as decimal separator is read as a point.

#include "foundation/forms/controls/VclxSpinEdit.h"

class TVclxSpinEditDouble : public TVclxSpinEdit {
    Q_OBJECT
public:
    explicit TVclxSpinEditDouble(QWidget *parent = nullptr);

    double MinValue() const { return m_minValue; }
    void SetMinValue(double v);
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double v);
    double Value() const;
    // Written with CommaDigits decimals and the locale's decimal separator.
    void SetValue(double v);
    double Increment() const { return m_increment; }
    void SetIncrement(double v) { m_increment = v; }
    int CommaDigits() const { return m_commaDigits; }
    // Limited to 0..20; a valid text is rewritten with the new decimals.
    void SetCommaDigits(int n);

    bool IsValidChar(QChar key) const override;
    void UpClick() override;
    void DownClick() override;
    bool IsValidText() const override;

protected:
    void NormaliseText() override;

private:
    double ReadValue(bool *valid) const;

    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_increment = 1.0;
    int m_commaDigits = 1;
};
