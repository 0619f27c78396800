/*
 * Builds one row for each on/off or single-select control of the line and skips other control
 * types. A user action writes straight to the mixer control, while changes made elsewhere arrive
 * as TAudioMixerChangeEvent and go through RefreshRow; m_updating keeps such a refresh from being
 * written back. The window registers with each control it shows, and Unregister must run while
 * those controls still exist. Two timers fit the height and watch for another active window.
 */
#include "devices/forms/AudioMixerExtraForm.h"

#include "devices/core/AudioMixer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

TAudioMixerExtraForm::TAudioMixerExtraForm(TAudioMixerLine *Line, QWidget *Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowStaysOnTopHint), BtnOk(new QPushButton(QStringLiteral("Ok"), this)),
      m_fitTimer(new QTimer(this)), m_foregroundTimer(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Line->LongName());
    const int formWidth = 220;
    int y = 0;
    for (int c = 0; c < Line->GetControlCount(); ++c) {
        TAudioMixerControl *control = Line->GetControl(c);
        Row row{control};
        if (control->ControlType() == mctOnOff) {
            row.Check = new QCheckBox(control->LongName(), this);
            row.Check->setGeometry(8, y + 1, formWidth - 16, 18);
            connect(row.Check, &QCheckBox::toggled, this, [this, control](bool On) {
                if (!m_updating)
                    control->SetValue(0, On ? 1 : 0);
            });
            y += 20;
        } else if (control->ControlType() == mctSingleSelect) {
            auto *label = new QLabel(control->LongName(), this);
            label->setGeometry(8, y + 1, formWidth - 16, 16);
            row.List = new QComboBox(this);
            row.List->setGeometry(8, y + 17, formWidth - 16, 21);
            for (int i = 0; i < control->GetValueCount(); ++i)
                row.List->addItem(control->GetItemText(i));
            connect(row.List, &QComboBox::activated, this, [this, control](int Index) {
                if (m_updating)
                    return;
                // Clears the items across the control's range before setting the chosen one, so
                // one item stays on: with a range of 0..3 and Index 2, values 0 to 3 become 0 and
                // then value 2 becomes 1.
                for (int i = control->Minimum(); i <= control->Maximum(); ++i)
                    control->SetValue(i, 0);
                if (Index >= control->Minimum() && Index <= control->Maximum())
                    control->SetValue(Index, 1);
            });
            y += 40;
        } else {
            continue;
        }
        // From here on the control holds a pointer to this window, which Unregister takes back.
        control->AddNotifyWindow(this);
        m_rows.push_back(row);
        RefreshRow(m_rows.back(), true);
    }
    BtnOk->setGeometry(formWidth / 2 - 37, y + 8, 75, 25);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        m_closedByKey = true;
        close();
    });
    resize(formWidth, y + 40);
    // The height follows the lowest child; another window in front closes it.
    m_fitTimer->setInterval(100);
    connect(m_fitTimer, &QTimer::timeout, this, [this] {
        int bottom = 0;
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. The button ends at
        // y + 33, so the first tick sets the height to y + 41.
        for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            bottom = std::max(bottom, w->geometry().bottom() + 1);
        if (bottom + 8 != height())
            resize(width(), bottom + 8);
    });
    m_fitTimer->start();
    m_foregroundTimer->setInterval(500);
    connect(m_foregroundTimer, &QTimer::timeout, this, [this] {
        // activeWindow() is null while another program is in front; that case is left to
        // WindowDeactivate in event().
        QWidget *active = QApplication::activeWindow();
        if (isVisible() && active && active != this)
            close();
    });
    m_foregroundTimer->start();
}

TAudioMixerExtraForm::~TAudioMixerExtraForm()
{
    Unregister();
}

void TAudioMixerExtraForm::Unregister()
{
    // Runs from closeEvent and again from the destructor, which also covers a window deleted
    // without being closed. The rows are kept, so the controls have to outlive both calls.
    for (const Row &r : m_rows)
        r.Control->RemoveNotifyWindow(this);
}

void TAudioMixerExtraForm::RefreshRow(const Row &R, bool Opening)
{
    // setChecked emits toggled, and the handler would write the value back to the mixer without
    // this flag.
    m_updating = true;
    if (R.Check) {
        R.Check->setChecked(R.Control->GetValue(0) > 0);
    } else if (R.List) {
        // On opening the first chosen item; after a change the last chosen
        // item within the control's range; none when none is.
        int chosen = -1;
        // With values 0, 1, 1 over a range of 0..2, opening picks item 1 and a later refresh picks
        // item 2.
        if (Opening) {
            for (int i = 0; i < R.Control->GetValueCount() && chosen < 0; ++i)
                if (R.Control->GetValue(i) > 0)
                    chosen = i;
        } else {
            for (int i = R.Control->Minimum(); i <= R.Control->Maximum(); ++i)
                if (R.Control->GetValue(i) > 0)
                    chosen = i;
        }
        R.List->setCurrentIndex(chosen);
    }
    m_updating = false;
}

bool TAudioMixerExtraForm::event(QEvent *e)
{
    if (e->type() == TAudioMixerChangeEvent::EventType()) {
        // Param2 is compared with the control ids, so a control notice refreshes its own row,
        // while a line change refreshes them all.
        const auto id = uint32_t(static_cast<TAudioMixerChangeEvent *>(e)->Param2);
        for (const Row &r : m_rows)
            if (r.Control->ControlID() == id || static_cast<TAudioMixerChangeEvent *>(e)->Message == MM_MIXM_LINE_CHANGE)
                RefreshRow(r);
        return true;
    }
    // close() hides the window, which can deactivate it again; the visibility test stops a second
    // close.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        close();
    return QWidget::event(e);
}

void TAudioMixerExtraForm::closeEvent(QCloseEvent *e)
{
    Unregister();
    if (!m_notified && OnCloseNotify) {
        m_notified = true;
        OnCloseNotify(this, m_closedByKey);
    }
    e->accept();
}
