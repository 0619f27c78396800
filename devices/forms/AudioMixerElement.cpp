/*
 * Draws one channel strip and keeps it in step with its mixer controls in both directions. User
 * input on the fader, balance bar, keys or menu ends in WriteVolume or LampClick, which push the
 * new state to the controls. In the other direction, a change notice reaches event(), is reposted
 * as a refresh event and then re-reads the controls through RefreshVolume and RefreshLamp. The
 * m_updating flag keeps such a re-read from being written back. Controls must be set before
 * RefreshElement has anything to show, and Unregister must run before they go away.
 */
#include "devices/forms/AudioMixerElement.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/AudioMixerElementModel.h"
#include "devices/forms/AudioMixerElementBalance.h"
#include "devices/forms/AudioMixerElementSlider.h"
#include "foundation/forms/controls/VclxHTrackBar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

// The strip's own follow-up of a change notice (handled from the event loop).
class TElementRefreshEvent : public QEvent {
public:
    static QEvent::Type EventType()
    {
        // The static registers the number on the first call and keeps it, so the event that is
        // posted and the test in event() agree on one type.
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    // Copies the two values out of the change notice, because Qt deletes a posted event once it
    // has been delivered.
    TElementRefreshEvent(int Msg, intptr_t Param2) : QEvent(EventType()), Message(Msg), Param2(Param2) {}
    int Message;
    intptr_t Param2;
};

// The caption, written bottom to top.
class TNameBox : public QWidget {
public:
    explicit TNameBox(TAudioMixerElement *Element) : QWidget(Element), m_element(Element) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(Qt::black);
        // After the shift and the turn, a text point (x, y) lands at (y, height - x). With a
        // height of 162, text starting at x = 2 begins at pixel row 160 and runs upwards, which is
        // why the rectangle and the eliding use the height as the text width.
        p.translate(0, height());
        p.rotate(-90);
        p.drawText(QRect(2, 0, height() - 4, width()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(f).elidedText(m_element->Caption(), Qt::ElideRight, height() - 4));
    }
    void mousePressEvent(QMouseEvent *) override { m_element->FocusDummy->setFocus(); }

private:
    TAudioMixerElement *m_element;
};

// The lamp below the fader. It reads the strip's state at paint time and keeps none itself, so a
// change of m_on needs an update() of this box to become visible.
class TLampBox : public QWidget {
public:
    explicit TLampBox(TAudioMixerElement *Element) : QWidget(Element), m_element(Element) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_element->HasLamp())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres a lamp 10 pixels across: in the 35 by 16 box its top left corner is at 12.5, 3.
        const QRectF lamp(width() / 2.0 - 5, height() / 2.0 - 5, 10, 10);
        p.setPen(QColor(32, 32, 32));
        p.setBrush(m_element->On() ? QColor(0, 230, 0) : QColor(0, 72, 0));
        p.drawEllipse(lamp);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Other buttons leave the lamp as it is, so a right click can bring up the strip's menu
        // without switching the channel.
        if (e->button() != Qt::LeftButton)
            return;
        m_element->FocusDummy->setFocus();
        m_element->LampClick();
    }

private:
    TAudioMixerElement *m_element;
};

} // namespace

// All parts are children of the strip, so Qt deletes them with it. The geometry is fixed and
// stacks from the top: extra button at 0 to 12, balance bar at 13 to 29, caption and fader side by
// side at 30 to 192, lamp at 194 to 210.
TAudioMixerElement::TAudioMixerElement(QWidget *Parent)
    : QWidget(Parent), NameBox(new TNameBox(this)), Slider(new TAudioMixerElementSlider(this)),
      PanTrackBar(new TVclxHTrackBar(this)), LowerPaintBox(new TLampBox(this)), BtnExtra(new QPushButton(this)),
      FocusDummy(new QWidget(this)), PopupMnu(new QMenu(this)), StartTimer(new QTimer(this))
{
    resize(ElementWidth, ElementHeight);
    BtnExtra->setGeometry(1, 0, ElementWidth - 2, 12);
    BtnExtra->setText(QStringLiteral("..."));
    // The button takes no focus itself; its click handler passes the focus to FocusDummy, so the
    // strip's keys work afterwards.
    BtnExtra->setFocusPolicy(Qt::NoFocus);
    BtnExtra->hide();
    connect(BtnExtra, &QPushButton::clicked, this, [this] {
        FocusDummy->setFocus();
        if (OnExtraClick)
            OnExtraClick(this);
    });
    PanTrackBar->setGeometry(0, 13, ElementWidth, 16);
    PanTrackBar->SetMin(-100);
    PanTrackBar->SetMax(100);
    PanTrackBar->SetStep(5);
    PanTrackBar->SetThumbSize(12);
    PanTrackBar->SetShowPosHint(true);
    PanTrackBar->SetShowPosHintInterval(2000);
    PanTrackBar->SetTabStop(true);
    PanTrackBar->OnChange = [this](QObject *) { WriteVolume(); };
    PanTrackBar->installEventFilter(this);
    NameBox->setGeometry(0, 30, 11, 162);
    Slider->setGeometry(11, 30, 23, 162);
    Slider->OnChange = [this](QObject *) { WriteVolume(); };
    Slider->OnMouseClick = [this](QObject *) { FocusElement(); };
    LowerPaintBox->setGeometry(0, 194, ElementWidth, 16);
    // The focus target: takes the keys of the strip without a visible role.
    FocusDummy->setGeometry(0, 0, 1, 1);
    FocusDummy->setFocusPolicy(Qt::StrongFocus);
    FocusDummy->installEventFilter(this);

    QAction *on = PopupMnu->addAction(QStringLiteral("Volume On"), this, [this] { LampClick(); });
    on->setObjectName(QStringLiteral("MnuVolumeOn"));
    on->setCheckable(true);
    PopupMnu->addAction(QStringLiteral("Volume Reset"), this, [this] { VolumeReset(); })
        ->setObjectName(QStringLiteral("MnuVolumeReset"));
    PopupMnu->addAction(QStringLiteral("Balance Reset"), this, [this] { BalanceReset(); })
        ->setObjectName(QStringLiteral("MnuBalanceReset"));
    PopupMnu->addAction(QStringLiteral("Balance Zoom"), this, [this] { BalanceZoom(); })
        ->setObjectName(QStringLiteral("MnuBalanceZoom"));
    // The check mark is set from m_on just before the menu appears. setChecked does not emit
    // triggered, so this does not run LampClick.
    connect(PopupMnu, &QMenu::aboutToShow, this, [this, on] { on->setChecked(m_on); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { PopupMnu->popup(mapToGlobal(At)); });

    // The fader's position hint comes on half a second after the strip shows.
    StartTimer->setSingleShot(true);
    StartTimer->setInterval(500);
    connect(StartTimer, &QTimer::timeout, this, [this] { Slider->SetShowPosHint(true); });
    // The signal comes for every focus move in the application, so the strip works out its own
    // state anew from both of its focus holders. update() then draws or removes the frame.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) {
        const bool focused = FocusDummy->hasFocus() || PanTrackBar->hasFocus();
        Slider->SetHasFocus(focused);
        update();
    });
}

TAudioMixerElement::~TAudioMixerElement()
{
    // The focus news reads children that go before QWidget's own
    // destructor moves the focus.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    Unregister();
    if (m_balanceWindow)
        m_balanceWindow->close();
}

void TAudioMixerElement::Unregister()
{
    for (TAudioMixerControl *c : {m_volume, m_mute, m_select})
        if (c)
            c->RemoveNotifyWindow(this);
    // The controls may go with the mixer before the strip does.
    m_volume = m_mute = m_select = nullptr;
}

// Slot is a reference to the member itself, so the old control is told to forget the strip before
// the pointer to it is overwritten. Null is allowed on both sides: a null Control just empties the
// slot. Nothing is redrawn here; that takes a RefreshElement.
void TAudioMixerElement::Register(TAudioMixerControl *&Slot, TAudioMixerControl *Control)
{
    if (Slot)
        Slot->RemoveNotifyWindow(this);
    Slot = Control;
    if (Slot)
        Slot->AddNotifyWindow(this);
}

void TAudioMixerElement::SetVolumeControl(TAudioMixerControl *Control)
{
    Register(m_volume, Control);
}

void TAudioMixerElement::SetMuteControl(TAudioMixerControl *Control)
{
    Register(m_mute, Control);
}

void TAudioMixerElement::SetSelectControl(TAudioMixerControl *Control, int Item)
{
    Register(m_select, Control);
    // The item is stored beside the control and passed with it whenever the lamp state is read or
    // switched.
    m_selectItem = Item;
}

void TAudioMixerElement::SetCaption(const QString &Text)
{
    m_caption = Text;
    setToolTip(Text);
    NameBox->setToolTip(Text);
    Slider->setToolTip(Text);
    BtnExtra->setToolTip(Text + QStringLiteral(" - Extra"));
    PanTrackBar->SetHint(Text + QStringLiteral(" - Balance"));
    LowerPaintBox->setToolTip(Text + QStringLiteral(" - Mute"));
    NameBox->update();
}

void TAudioMixerElement::SetExtraVisible(bool Visible)
{
    BtnExtra->setVisible(Visible);
}

// A balance needs a stereo volume control, and bass and treble controls do not get one even when
// stereo. Without a volume control the answer is false, so callers need no null test of their own.
bool TAudioMixerElement::BalanceShown() const
{
    return m_volume && m_volume->Stereo() && m_volume->ControlType() != mctBass &&
           m_volume->ControlType() != mctTreble;
}

void TAudioMixerElement::RefreshElement()
{
    RefreshVolume();
    RefreshLamp();
}

void TAudioMixerElement::RefreshVolume()
{
    // Moving the fader and the bar below can call their OnChange handlers, which lead to
    // WriteVolume. While this flag is set those calls return at once, so a value read from the
    // mixer is not rounded through the fader scale and written back.
    m_updating = true;
    Slider->setVisible(m_volume != nullptr);
    PanTrackBar->setVisible(BalanceShown());
    // Without a balance bar the focus target takes the tab stops.
    FocusDummy->setFocusPolicy(BalanceShown() ? Qt::ClickFocus : Qt::StrongFocus);
    if (m_volume) {
        // The present positions go in as starting values, so a part the conversion leaves
        // untouched stays where it is on screen.
        int fader = Slider->Position(), balance = PanTrackBar->Pos();
        MixerLevelToFader(m_volume->GetValue(0), m_volume->GetValue(1), m_volume->Maximum(), m_volume->Stereo(),
                          fader, balance);
        Slider->SetPosition(fader);
        if (BalanceShown())
            PanTrackBar->SetPos(balance);
    }
    m_updating = false;
}

void TAudioMixerElement::RefreshLamp()
{
    TAudioMixerElementDef def;
    def.Line = Line;
    def.Mute = m_mute;
    def.Select = m_select;
    def.SelectItem = m_selectItem;
    m_on = MixerElementOn(def);
    LowerPaintBox->update();
}

// Fader and balance are always converted together, since the two channel levels depend on both. A
// mono control gets the left level for both values. A stereo bass or treble control still gets two
// values, but is converted with the balance switched off.
void TAudioMixerElement::WriteVolume()
{
    if (m_updating || !m_volume)
        return;
    int32_t left = 0, right = 0;
    MixerFaderToLevel(Slider->Position(), PanTrackBar->Pos(), BalanceShown(), m_volume->Maximum(), left, right);
    if (m_volume->Stereo())
        m_volume->SetValues(left, right);
    else
        m_volume->SetValues(left, left);
}

void TAudioMixerElement::LampClick()
{
    if (!HasLamp())
        return;
    TAudioMixerElementDef def;
    def.Line = Line;
    def.Mute = m_mute;
    def.Select = m_select;
    def.SelectItem = m_selectItem;
    // The lamp takes the state that the call returns, not simply the opposite of the old one.
    m_on = MixerElementSetOn(def, !m_on);
    LowerPaintBox->update();
}

void TAudioMixerElement::VolumeReset()
{
    // Reset means the middle of the fader's range, not silence; the division is in whole numbers,
    // so a range of 0 to 31 would give 15.
    Slider->SetPosition((Slider->Min() + Slider->Max()) / 2);
    WriteVolume();
}

void TAudioMixerElement::BalanceReset()
{
    PanTrackBar->SetPos(0);
    WriteVolume();
}

void TAudioMixerElement::BalanceZoom()
{
    if (!BalanceShown())
        return;
    // An open window is closed before the member gets the new one, so a close notice sent during
    // close() clears the old pointer and not the new.
    if (m_balanceWindow)
        m_balanceWindow->close();
    m_balanceWindow = new TAudioMixerElementBalance(this);
    m_balanceWindow->SetMin(PanTrackBar->Min());
    m_balanceWindow->SetMax(PanTrackBar->Max());
    m_balanceWindow->SetPos(PanTrackBar->Pos());
    m_balanceWindow->SetText(PanTrackBar->toolTip());
    // Set after the range and position have been filled in, so that filling them writes nothing to
    // the mixer. From here on the window drives the balance bar, and the level is computed from
    // the bar.
    m_balanceWindow->OnChange = [this](QObject *) {
        PanTrackBar->SetPos(m_balanceWindow->Pos());
        WriteVolume();
    };
    m_balanceWindow->OnCloseNotify = [this](QObject *, bool ClosedByKey) {
        m_balanceWindow = nullptr;
        // Focus returns to the strip after closing by key; otherwise it is left wherever the user
        // has moved it.
        if (ClosedByKey) {
            window()->activateWindow();
            FocusDummy->setFocus();
        }
    };
    m_balanceWindow->move(PanTrackBar->mapToGlobal(QPoint(0, PanTrackBar->height())));
    m_balanceWindow->show();
}

void TAudioMixerElement::FocusElement()
{
    FocusDummy->setFocus();
}

bool TAudioMixerElement::event(QEvent *e)
{
    if (e->type() == TAudioMixerChangeEvent::EventType()) {
        // One pending follow-up at a time; later notices are dropped.
        if (!m_pending) {
            m_pending = true;
            auto *change = static_cast<TAudioMixerChangeEvent *>(e);
            QCoreApplication::postEvent(this, new TElementRefreshEvent(change->Message, change->Param2));
        }
        return true;
    }
    if (e->type() == TElementRefreshEvent::EventType()) {
        auto *refresh = static_cast<TElementRefreshEvent *>(e);
        // A control notice carries the control's ID here, so one with ID 7 re-reads the fader if
        // the volume control is 7, and the lamp if the mute or select control is. A line change is
        // not matched by ID and refreshes whichever of them exist.
        const auto id = uint32_t(refresh->Param2);
        const bool line = refresh->Message == MM_MIXM_LINE_CHANGE;
        if (m_volume && (line || m_volume->ControlID() == id))
            RefreshVolume();
        if ((m_mute && (line || m_mute->ControlID() == id)) || (m_select && (line || m_select->ControlID() == id)))
            RefreshLamp();
        m_pending = false;
        return true;
    }
    return QWidget::event(e);
}

// Watches two children: a double click on the balance bar opens the zoom window, and FocusDummy
// supplies the strip's keys. Returning true ends the event here.
bool TAudioMixerElement::eventFilter(QObject *Watched, QEvent *e)
{
    if (Watched == PanTrackBar && e->type() == QEvent::MouseButtonDblClick) {
        BalanceZoom();
        return true;
    }
    if (Watched == FocusDummy && e->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // The releases of the two fader keys are swallowed like their presses, so they do not
        // travel on to a parent widget.
        return key == Qt::Key_Up || key == Qt::Key_Down;
    }
    if (Watched == FocusDummy && e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(e)->key()) {
        case Qt::Key_Up:
            Slider->SetPosition(Slider->Position() + 1);
            WriteVolume();
            return true;
        case Qt::Key_Down:
            Slider->SetPosition(Slider->Position() - 1);
            WriteVolume();
            return true;
        case Qt::Key_Left:
            if (BalanceShown()) {
                PanTrackBar->SetPos(PanTrackBar->Pos() - PanTrackBar->Step());
                WriteVolume();
            }
            // The arrow is consumed even without a balance bar, so it does not move the focus to a
            // neighbouring widget. With one, a step is 5: from 0 the right arrow goes to 5.
            return true;
        case Qt::Key_Right:
            if (BalanceShown()) {
                PanTrackBar->SetPos(PanTrackBar->Pos() + PanTrackBar->Step());
                WriteVolume();
            }
            return true;
        case Qt::Key_Space:
            LampClick();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            PopupMnu->popup(PanTrackBar->mapToGlobal(QPoint(0, PanTrackBar->height())));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(Watched, e);
}

void TAudioMixerElement::paintEvent(QPaintEvent *)
{
    if (!(FocusDummy->hasFocus() || PanTrackBar->hasFocus()))
        return;
    // A focused strip frames its lamp and its fader.
    QPainter p(this);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    // The fader's frame lies one pixel outside it, from x = 10 to 34, the strip's last column. The
    // lamp box already fills the full width down to the last row, so its frame is drawn just
    // inside.
    p.drawRect(Slider->geometry().adjusted(-1, -1, 0, 0));
    p.drawRect(LowerPaintBox->geometry().adjusted(0, 0, -1, -1));
}

void TAudioMixerElement::showEvent(QShowEvent *)
{
    StartTimer->start();
}

void TAudioMixerElement::hideEvent(QHideEvent *)
{
    // Without the stop, a strip hidden within the half second would have its hint switched on
    // while out of sight.
    StartTimer->stop();
    Slider->SetShowPosHint(false);
}

void TAudioMixerElement::closeEvent(QCloseEvent *e)
{
    // Closing drops the controls for good: to use the strip again, they must be set anew before it
    // is refreshed.
    Unregister();
    StartTimer->stop();
    Slider->SetShowPosHint(false);
    QWidget::closeEvent(e);
}
