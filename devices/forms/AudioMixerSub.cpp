/*
 * Builds a row of strips for one mixer destination, registers for notices of the shared selector
 * and places the strips that Flags allows. Build runs Unregister, creation, RefreshElements and
 * LayoutElements in that order and can be called again for another destination. Notices of the
 * selector come in through event() and refresh the strips that use it. The panel holds plain
 * pointers into the mixer tree, so Unregister has to run before that tree goes away. One extra
 * window at a time hangs off the panel.
 */
#include "devices/forms/AudioMixerSub.h"

#include "devices/core/AudioMixer.h"
#include "devices/core/AudioMixerElementModel.h"
#include "devices/forms/AudioMixerElement.h"
#include "devices/forms/AudioMixerElementSlider.h"
#include "devices/forms/AudioMixerExtraForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

TAudioMixerSub::TAudioMixerSub(QWidget *Parent) : QWidget(Parent)
{
    setAutoFillBackground(true);
}

TAudioMixerSub::~TAudioMixerSub()
{
    Unregister();
    if (m_extra)
        m_extra->close();
}

void TAudioMixerSub::Unregister()
{
    // m_destination doubles as the registered flag: it is cleared at the end, so a later call from
    // the destructor does not touch the mixer tree again.
    if (!m_destination)
        return;
    for (int l = 0; l < m_destination->GetLineCount(); ++l)
        for (int c = 0; c < m_destination->GetLine(l)->GetControlCount(); ++c)
            m_destination->GetLine(l)->GetControl(c)->RemoveNotifyWindow(this);
    for (TAudioMixerElement *e : m_elements)
        e->Unregister();
    // The tree may go with the mixer before the panel does.
    m_destination = nullptr;
    m_selector = nullptr;
}

void TAudioMixerSub::Build(TAudioMixerDestination *Destination, bool RecordSide)
{
    Unregister();
    // Comes after Unregister, which still calls into the old strips.
    qDeleteAll(m_elements);
    m_elements.clear();
    m_destination = Destination;
    m_recordSide = RecordSide;
    m_selector = nullptr;
    if (!Destination)
        return;
    for (const TAudioMixerElementDef &def : MixerElementsOf(*Destination, RecordSide)) {
        auto *e = new TAudioMixerElement(this);
        e->hide();
        e->Line = def.Line;
        e->SetVolumeControl(def.Volume);
        e->SetMuteControl(def.Mute);
        if (def.Select) {
            e->SetSelectControl(def.Select, def.SelectItem);
            // The last selector met is kept, and it alone gets this panel as a notify window.
            m_selector = def.Select;
        }
        e->SetCaption(MixerElementCaption(def));
        e->SetExtraVisible(def.Extra);
        e->OnExtraClick = [this](TAudioMixerElement *Element) { ShowExtra(Element); };
        m_elements.push_back(e);
    }
    if (m_selector)
        m_selector->AddNotifyWindow(this);
    RefreshElements();
    LayoutElements();
}

void TAudioMixerSub::LayoutElements()
{
    int x = 1;
    int shown = 0;
    for (size_t n = 0; n < m_elements.size(); ++n) {
        TAudioMixerElement *e = m_elements[n];
        // Flags 5 (binary 101) shows strips 0 and 2. A strip from number 32 on has no bit and
        // shows only when Flags is -1; the unsigned cast keeps the shift free of sign bits.
        const bool on = n >= 32 ? Flags == -1 : ((uint32_t(Flags) >> n) & 1u) != 0;
        if (on) {
            e->move(x, 1);
            e->show();
            x += e->width();
            ++shown;
        } else {
            e->hide(); // kept registered: the user may show it again
        }
    }
    m_neededWidth = shown * TAudioMixerElement::ElementWidth + 2;
    // With no strip shown the sum is 2, and the panel asks for a width of 10 instead.
    if (m_neededWidth < 8)
        m_neededWidth = 10;
    m_neededHeight = m_elements.empty() ? 10 : TAudioMixerElement::ElementHeight + 2;
    // Only grows the panel; a larger size given from outside stays.
    resize(std::max(width(), m_neededWidth), std::max(height(), m_neededHeight));
}

void TAudioMixerSub::RefreshElements()
{
    for (TAudioMixerElement *e : m_elements)
        e->RefreshElement();
}

void TAudioMixerSub::HidePanel()
{
    for (TAudioMixerElement *e : m_elements) {
        e->Slider->SetShowPosHint(false);
        e->hide();
    }
    hide();
}

void TAudioMixerSub::ShowExtra(TAudioMixerElement *Element)
{
    // The old window's close notice clears m_extra, so it must come before the new pointer is
    // stored.
    if (m_extra)
        m_extra->close();
    m_extra = new TAudioMixerExtraForm(Element->Line, this);
    m_extra->OnCloseNotify = [this](QObject *, bool ClosedByKey) {
        m_extra = nullptr;
        // After a key the focus returns to the dialog; when activation was lost, the user has
        // already gone elsewhere and must not be pulled back.
        if (ClosedByKey)
            window()->activateWindow();
    };
    QPoint at = Element->BtnExtra->mapToGlobal(QPoint(0, Element->BtnExtra->height()));
    // Back onto the screen when it would leave it.
    if (const QScreen *screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at)
                                                              : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an area of 0..1919 a 220 wide window asked for at 1800 moves to 1699. The inner max
        // keeps the bounds in order when the window is larger than the screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_extra->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - m_extra->height())));
    }
    m_extra->move(at);
    m_extra->show();
}

bool TAudioMixerSub::event(QEvent *e)
{
    if (e->type() == TAudioMixerChangeEvent::EventType()) {
        // The selector moved: every strip it serves shows its lamp again.
        const auto id = uint32_t(static_cast<TAudioMixerChangeEvent *>(e)->Param2);
        for (TAudioMixerElement *el : m_elements)
            if (el->SelectControl() && el->SelectControl()->ControlID() == id)
                el->RefreshElement();
        return true;
    }
    return QWidget::event(e);
}

void TAudioMixerSub::closeEvent(QCloseEvent *e)
{
    // The strips must let go of their controls before they are closed.
    Unregister();
    for (TAudioMixerElement *el : m_elements)
        el->close();
    QWidget::closeEvent(e);
}
