/*
 * Routes each change from the track bar or the spin edit through Changed into SetPos, which writes
 * both controls and the caption, and then fires OnChange. The track bar holds the position and the
 * range that Pos, Min and Max report. Every close ends in closeEvent, and WA_DeleteOnClose then
 * deletes the window, so an owner has to drop its pointer in OnCloseNotify.
 */
#include "devices/forms/AudioMixerElementBalance.h"

#include "foundation/forms/controls/VclxHTrackBar.h"
#include "foundation/forms/controls/VclxSpinEdit.h"

#include <QCloseEvent>
#include <QKeyEvent>

TAudioMixerElementBalance::TAudioMixerElementBalance(QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint), TrackBar(new TVclxHTrackBar(this)),
      SpinEdit(new TVclxSpinEdit(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(260, 36);
    TrackBar->setGeometry(4, 6, 180, 24);
    SpinEdit->setGeometry(190, 8, 64, 21);
    SetMin(-100);
    SetMax(100);
    TrackBar->SetStep(5);
    TrackBar->OnChange = [this](QObject *) { Changed(TrackBar->Pos()); };
    SpinEdit->OnChange = [this](QObject *) { Changed(SpinEdit->Value()); };
}

int TAudioMixerElementBalance::Min() const { return TrackBar->Min(); }
int TAudioMixerElementBalance::Max() const { return TrackBar->Max(); }

void TAudioMixerElementBalance::SetMin(int Value)
{
    TrackBar->SetMin(Value);
    SpinEdit->SetMinValue(Value);
}

void TAudioMixerElementBalance::SetMax(int Value)
{
    TrackBar->SetMax(Value);
    SpinEdit->SetMaxValue(Value);
}

int TAudioMixerElementBalance::Pos() const { return TrackBar->Pos(); }

void TAudioMixerElementBalance::SetPos(int Value)
{
    // Writing the controls can call their OnChange and so come back into Changed; the flag makes
    // it return at once.
    m_updating = true;
    TrackBar->SetPos(Value);
    // Read back from the track bar, so both controls show the same number even if the bar limited
    // the value.
    SpinEdit->SetValue(TrackBar->Pos());
    m_updating = false;
    setWindowTitle(m_text + QStringLiteral(" = ") + QString::number(TrackBar->Pos()));
}

void TAudioMixerElementBalance::SetText(const QString &Text)
{
    m_text = Text;
    setWindowTitle(m_text + QStringLiteral(" = ") + QString::number(TrackBar->Pos()));
}

void TAudioMixerElementBalance::Changed(int Value)
{
    if (m_updating)
        return;
    SetPos(Value);
    // Fired for user changes only; a direct SetPos stays silent.
    if (OnChange)
        OnChange(this);
}

bool TAudioMixerElementBalance::event(QEvent *e)
{
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(e);
}

void TAudioMixerElementBalance::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        // Set before close(), because closeEvent passes it on.
        m_closedByKey = true;
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TAudioMixerElementBalance::closeEvent(QCloseEvent *e)
{
    if (!m_notified && OnCloseNotify) {
        m_notified = true;
        OnCloseNotify(this, m_closedByKey);
    }
    e->accept();
}
