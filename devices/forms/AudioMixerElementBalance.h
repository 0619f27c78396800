#pragma once
// The fine balance window of a mixer strip: a track bar and a spin edit
// (-100..100) kept in step. Enter or Escape closes it, and so does losing
// activation; the close notice tells whether a key closed it.

#include "foundation/forms/controls/VclxTypes.h"

#include <QWidget>

#include <functional>

class TVclxHTrackBar;
class TVclxSpinEdit;

class TAudioMixerElementBalance : public QWidget {
public:
    explicit TAudioMixerElementBalance(QWidget *Parent = nullptr);

    int Min() const;
    int Max() const;
    void SetMin(int Value);
    void SetMax(int Value);
    int Pos() const;
    void SetPos(int Value);
    // The caption is this text + " = " + the position.
    void SetText(const QString &Text);

    TVclxHTrackBar *TrackBar;
    TVclxSpinEdit *SpinEdit;

    TNotifyEvent OnChange;
    std::function<void(QObject *Sender, bool ClosedByKey)> OnCloseNotify;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Changed(int Value);
    QString m_text;
    bool m_updating = false;
    bool m_closedByKey = false;
    bool m_notified = false;
};
