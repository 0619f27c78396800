/*
 * Builds an object tree over one opened mixer device and keeps its cached values in step with the
 * hardware. Open creates destinations, which create their lines, which create controls that read
 * their values at once. Writes go from a control straight to the device; change notifications come
 * back through a queued call to MixerMessage, which finds the line or control by id, re-reads it
 * and then tells listeners. The controls hold a plain pointer to the device, so the tree must be
 * deleted before the device is. A handle of 0 means closed.
 */
#include "devices/core/AudioMixer.h"

#include "platform/alsamixer/MixerLayer.h"
#include "platform/core/IniFile.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <atomic>

using namespace kls::mixer;

namespace {

// One set of hooks serves all mixers in the process, which is why each hook is passed the mixer it
// concerns.
TAudioMixer::DialogHooks &hooks()
{
    static TAudioMixer::DialogHooks h;
    return h;
}

// Every open gets a handle of its own, so a late message of an earlier open
// is told apart.
uint32_t nextHandle()
{
    // Counting starts at 1, leaving 0 free to mean a closed mixer.
    static std::atomic<uint32_t> n{0};
    return ++n;
}

bool isList(TAudioMixerControlType t)
{
    return t == mctMixer || t == mctMux || t == mctMultipleSelect || t == mctSingleSelect;
}

} // namespace

QEvent::Type TAudioMixerChangeEvent::EventType()
{
    // Registered on first use and then kept, so posted events and the receivers' comparisons see
    // the same number.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// ---- control ----

TAudioMixerControl::TAudioMixerControl(QObject *Owner, MixerDevice *Device, uint32_t MixerHandle,
                                       const ControlInfo &Info, int LineChannels, bool IsDestinationLine)
    : QObject(Owner), m_device(Device), m_handle(MixerHandle), m_isDestinationLine(IsDestinationLine),
      m_controlId(Info.ControlId), m_rawType(Info.Type), m_minimum(Info.Minimum), m_maximum(Info.Maximum),
      m_shortName(QString::fromStdString(Info.ShortName)), m_longName(QString::fromStdString(Info.Name)),
      m_items(Info.Items)
{
    // Signed when the range is -2^k .. 2^k - 1.
    if (m_minimum < 0) {
        // The width comes from the maximum: 127 gives top 128 = 2^7 and the mask 0xFFFFFF80. The
        // sum is made in 64 bits because a maximum of 0x7FFFFFFF would overflow an int32_t.
        const int64_t top = int64_t(m_maximum) + 1;
        for (int k = 0; k < 32; ++k) {
            if (top == (int64_t(1) << k)) {
                m_signed = true;
                m_signMask = uint32_t(-(int64_t(1) << k));
            }
        }
    }
    InitType(LineChannels);
}

// Sizes the buffers before anything is read into them, since the device fills m_values in place. A
// control with items holds one value per item and channel, so 3 items on 2 channels take 6 values;
// one without items holds one per channel. Bool and list controls count as one channel whatever
// the line has.
void TAudioMixerControl::InitType(int LineChannels)
{
    MixerControlKind(m_rawType, m_class, m_type);
    m_channels = (m_class == mccBool || m_class == mccList) ? 1 : std::max(LineChannels, 1);
    m_values.assign(size_t(m_items > 0 ? m_items * m_channels : m_channels), 0);
    if (isList(m_type)) {
        m_texts.assign(m_values.size(), {});
        ReadListTexts();
    }
    // Must be set before the retry test below. The retry passes 1, which makes this false, so the
    // recursion ends after one step.
    m_stereo = m_channels > 1;
    const bool ok = ReadValues();
    // Drivers that refuse per-channel bass and treble are read as one channel.
    if (m_stereo && !ok && (m_type == mctBass || m_type == mctTreble))
        InitType(1);
}

// Sign-extends the raw value of a signed control. With the mask 0xFFFFFF80, raw 0xF0 has the sign
// bit set and becomes 0xFFFFFFF0, that is -16, while 0x70 stays 112. An index out of range gives
// 0.
int32_t TAudioMixerControl::GetValue(int Index) const
{
    if (Index < 0 || Index >= ValueCount())
        return 0;
    uint32_t v = uint32_t(m_values[size_t(Index)]);
    if (m_signed && (v & m_signMask))
        v |= m_signMask;
    return int32_t(v);
}

// Changes one cached value and writes the whole set to the device. Nothing is written when the
// value is the same already or the index is out of range.
void TAudioMixerControl::SetValue(int Index, int32_t Value)
{
    if (Index < 0 || Index >= ValueCount())
        return;
    const bool single = m_type == mctMux || m_type == mctSingleSelect;
    // Clearing the selected item is turned back into selecting it, which normally ends at the
    // equality test below without a write. To deselect an item, select another one.
    if (single && Value == 0 && m_values[size_t(Index)] != 0)
        Value = 1; // exactly one item stays selected
    if (m_values[size_t(Index)] == Value)
        return;
    // The other items are cleared first, so the write carries a single selected item.
    if (single)
        std::fill(m_values.begin(), m_values.end(), 0);
    m_values[size_t(Index)] = Value;
    WriteValues();
}

// Sets both channels with at most one device write. Right is ignored when the control holds a
// single value, and both are raw values, not sign-extended ones.
void TAudioMixerControl::SetValues(int32_t Left, int32_t Right)
{
    bool changed = false;
    if (ValueCount() >= 1 && m_values[0] != Left) {
        m_values[0] = Left;
        changed = true;
    }
    if (ValueCount() >= 2 && m_values[1] != Right) {
        m_values[1] = Right;
        changed = true;
    }
    if (changed)
        WriteValues();
}

QString TAudioMixerControl::GetItemText(int Index) const
{
    return Index >= 0 && Index < int(m_texts.size()) ? m_texts[size_t(Index)].Name : QString();
}

// Refreshes the cache from the device; a missing device counts as a failure. The values are zeroed
// again after a failed call because it may have filled some of them.
bool TAudioMixerControl::ReadValues()
{
    std::fill(m_values.begin(), m_values.end(), 0);
    const bool ok = m_device && m_device->GetValues(m_controlId, m_channels, m_items, m_values.data());
    if (!ok)
        std::fill(m_values.begin(), m_values.end(), 0);
    m_lastError = ok ? 0 : 1;
    return ok;
}

// Names come in item order and are cut to 64 characters. If the device returns fewer names than
// there are items, the rest stay empty.
bool TAudioMixerControl::ReadListTexts()
{
    for (auto &t : m_texts)
        t.Name.clear();
    std::vector<std::string> names;
    const bool ok = m_device && m_device->GetListTexts(m_controlId, m_items, names);
    for (size_t i = 0; ok && i < m_texts.size() && i < names.size(); ++i)
        m_texts[i].Name = QString::fromStdString(names[i]).left(64);
    // The same field serves reads, texts and writes, so it tells the outcome of the latest one
    // only.
    m_lastError = ok ? 0 : 1;
    return ok;
}

bool TAudioMixerControl::WriteValues()
{
    const bool ok = m_device && m_device->SetValues(m_controlId, m_channels, m_items, m_values.data());
    m_lastError = ok ? 0 : 1;
    return ok;
}

// The values are read first, so that both the posted events and OnChange find the new state in the
// control.
void TAudioMixerControl::Changed(int Message, uintptr_t Param1, intptr_t Param2)
{
    ReadValues();
    // A QPointer turns null when its object is destroyed; removing the null entries here keeps
    // postEvent from getting a null receiver.
    m_notify.removeAll(QPointer<QObject>());
    // The event queue takes ownership of a posted event, so each window needs an object of its
    // own.
    for (const auto &w : std::as_const(m_notify))
        QCoreApplication::postEvent(w.data(), new TAudioMixerChangeEvent(Message, Param1, Param2));
    if (OnChange)
        OnChange(this);
}

// The window is not owned and may be destroyed without being removed first. Null and repeated
// windows are ignored, so a window gets one event per change.
void TAudioMixerControl::AddNotifyWindow(QObject *Window)
{
    if (Window && !m_notify.contains(Window))
        m_notify.append(Window);
}

void TAudioMixerControl::RemoveNotifyWindow(QObject *Window)
{
    m_notify.removeAll(Window);
}

// ---- line ----

TAudioMixerLine::TAudioMixerLine(QObject *Owner, MixerDevice *Device, uint32_t MixerHandle, const LineInfo &Info,
                                 bool IsDestinationLine)
    : QObject(Owner), m_handle(MixerHandle), m_lineId(Info.LineId), m_stereo(Info.Channels > 1),
      m_shortName(QString::fromStdString(Info.ShortName)), m_longName(QString::fromStdString(Info.Name))
{
    // Each control becomes a QObject child of this line and is deleted with it. If the device
    // can't list the controls, the line simply has none.
    std::vector<ControlInfo> controls;
    if (Device && Device->GetLineControls(Info.LineId, controls))
        for (const auto &c : controls)
            m_controls.push_back(new TAudioMixerControl(this, Device, MixerHandle, c, Info.Channels, IsDestinationLine));
}

TAudioMixerControl *TAudioMixerLine::GetControl(int Index) const
{
    return Index >= 0 && Index < GetControlCount() ? m_controls[size_t(Index)] : nullptr;
}

// A line message does not say which control changed, so all of the line's controls are re-read and
// notify their listeners.
void TAudioMixerLine::LineChanged(int Message, uintptr_t Param1, intptr_t Param2)
{
    for (auto *c : m_controls)
        c->Changed(Message, Param1, Param2);
}

// Only controls passing both the type and the destination test are counted. With Nth 1 the first
// match is skipped and the second returned; null means there were too few.
TAudioMixerControl *TAudioMixerLine::FindControl(TAudioMixerControlType Type, int Nth, int DestFilter) const
{
    int match = 0;
    for (auto *c : m_controls) {
        if (c->ControlType() != Type || (DestFilter >= 0 && c->IsDestinationLine() != (DestFilter != 0)))
            continue;
        if (Nth < 0 || match == Nth)
            return c;
        ++match;
    }
    return nullptr;
}

// ---- destination ----

TAudioMixerDestination::TAudioMixerDestination(QObject *Owner, MixerDevice *Device, uint32_t MixerHandle, int Index)
    : QObject(Owner), m_handle(MixerHandle)
{
    // Device must not be null here; Open checks it before building the tree.
    LineInfo info;
    if (!Device->GetDestination(Index, info))
        return; // no lines, no sources
    m_shortName = QString::fromStdString(info.ShortName);
    m_longName = QString::fromStdString(info.Name);
    m_targetType = info.TargetType;
    m_lines.push_back(new TAudioMixerLine(this, Device, MixerHandle, info, true));
    for (int s = 0; s < info.Connections; ++s) {
        LineInfo src;
        // A source that can't be read is left out, so later lines move up and a line's index need
        // not be its source number plus one.
        if (Device->GetSource(Index, s, src))
            m_lines.push_back(new TAudioMixerLine(this, Device, MixerHandle, src, false));
    }
}

TAudioMixerLine *TAudioMixerDestination::GetLine(int Index) const
{
    return Index >= 0 && Index < GetLineCount() ? m_lines[size_t(Index)] : nullptr;
}

// ---- mixer ----

TAudioMixer::TAudioMixer(QObject *Owner) : QObject(Owner) {}

// Closes while the members are still alive; left to the QObject base, the tree would outlive the
// device its controls point to.
TAudioMixer::~TAudioMixer()
{
    Close();
}

void TAudioMixer::SetDialogHooks(DialogHooks Hooks)
{
    hooks() = std::move(Hooks);
}

// Reopens from scratch if already open. On failure the handle stays 0 and there are no
// destinations.
bool TAudioMixer::Open()
{
    Close();
    MixerBackend &backend = CurrentMixerBackend();
    if (backend.DeviceCount() <= 0)
        return false;
    m_device = backend.Open(m_devNr);
    if (!m_device) {
        Close();
        return false;
    }
    m_handle = nextHandle();
    m_productName = QString::fromStdString(m_device->ProductName());
    for (int i = 0; i < m_device->DestinationCount(); ++i)
        m_destinations.push_back(new TAudioMixerDestination(this, m_device.get(), m_handle, i));
    m_playIndex = FindDestination(TARGET_WAVEOUT);
    m_recordIndex = FindDestination(TARGET_WAVEIN);
    // Without a playback destination the first undefined one takes its place. Its type is
    // rewritten because ReadConfig searches again by type and would otherwise lose this choice.
    if (m_playIndex < 0) {
        m_playIndex = FindDestination(TARGET_UNDEFINED);
        if (m_playIndex >= 0)
            m_destinations[size_t(m_playIndex)]->SetTargetType(TARGET_WAVEOUT);
    }
    // Notifications come on the layer's thread and are handled on ours.
    QPointer<TAudioMixer> self(this);
    // The callback keeps this copy rather than reading m_handle, which may have changed by the
    // time the queued message runs.
    const uint32_t handle = m_handle;
    m_device->SetChangeCallback([self, handle](bool Line, uint32_t Id) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, handle, Line, Id] {
                    if (self)
                        self->MixerMessage(Line ? MM_MIXM_LINE_CHANGE : MM_MIXM_CONTROL_CHANGE, handle, intptr_t(Id));
                },
                Qt::QueuedConnection);
    });
    ReadConfig();
    return m_handle != 0;
}

// The order matters: notifications stop first, then the tree goes, then the device its controls
// point to. Setting the handle to 0 makes MixerMessage drop what is still queued. Closing twice
// does no harm.
void TAudioMixer::Close()
{
    if (!m_changingDevice)
        HideDialog();
    if (m_device)
        m_device->SetChangeCallback(nullptr);
    for (auto *d : m_destinations)
        delete d;
    m_destinations.clear();
    m_device.reset();
    m_handle = 0;
    m_productName.clear();
}

void TAudioMixer::SetEnabled(bool Value)
{
    if (Value == Enabled())
        return;
    Close();
    if (Value)
        Open();
}

// On a closed mixer only the number changes, and the next Open uses it.
void TAudioMixer::SetDevNr(int Value)
{
    if (Value == m_devNr)
        return;
    // Both states are taken before Close, which hides the dialog and clears the handle.
    const bool wasVisible = m_dialogVisible;
    const bool wasOpen = m_handle != 0;
    Close();
    m_devNr = Value;
    if (wasOpen && Open() && wasVisible)
        ShowDialog();
}

TAudioMixerDestination *TAudioMixer::GetDestination(int Index) const
{
    return Index >= 0 && Index < int(m_destinations.size()) ? m_destinations[size_t(Index)] : nullptr;
}

int TAudioMixer::FindDestination(uint32_t TargetType) const
{
    for (size_t i = 0; i < m_destinations.size(); ++i)
        if (m_destinations[i]->TargetType() == TargetType)
            return int(i);
    return -1;
}

TAudioMixerLine *TAudioMixer::FindLineByID(uint32_t LineId) const
{
    for (auto *d : m_destinations)
        for (int i = 0; i < d->GetLineCount(); ++i)
            if (d->GetLine(i)->LineID() == LineId)
                return d->GetLine(i);
    return nullptr;
}

// Searches the whole tree in order and returns the first control with this id, or null, for
// instance when the mixer is closed.
TAudioMixerControl *TAudioMixer::FindControlByID(uint32_t ControlId) const
{
    for (auto *d : m_destinations)
        for (int i = 0; i < d->GetLineCount(); ++i)
            for (int k = 0; k < d->GetLine(i)->GetControlCount(); ++k)
                if (d->GetLine(i)->GetControl(k)->ControlID() == ControlId)
                    return d->GetLine(i)->GetControl(k);
    return nullptr;
}

// Nth counts within one line and starts again at the next: with Nth 1, a line holding a single
// match is passed over.
TAudioMixerControl *TAudioMixer::FindControl(TAudioMixerControlType Type, int Nth, int DestFilter) const
{
    for (auto *d : m_destinations)
        for (int i = 0; i < d->GetLineCount(); ++i)
            if (auto *c = d->GetLine(i)->FindControl(Type, Nth, DestFilter))
                return c;
    return nullptr;
}

// Needs the destinations in place, so Open calls it last. Without a file or section name the
// detected destinations are used and both flags are -1.
void TAudioMixer::ReadConfig()
{
    // Detected: an undefined destination standing in for playback already counts as one.
    const int detectedPlay = FindDestination(TARGET_WAVEOUT);
    const int detectedRecord = FindDestination(TARGET_WAVEIN);
    m_playIndex = detectedPlay;
    m_recordIndex = detectedRecord;
    if (ConfigFile.isEmpty() || ConfigSection.isEmpty()) {
        PlayFlags = RecordFlags = -1;
        return;
    }
    TIniFile ini(ConfigFile);
    // Each device number has its own section: "AudioMixer" and device 2 give "AudioMixer2".
    const QString section = ConfigSection + QString::number(m_devNr);
    // Converted to int because comparing -1 with the unsigned Count would turn it into a huge
    // number and reject it. With 3 destinations, -1 to 2 are accepted and 3 falls back to the
    // detected index.
    const int count = int(Count());
    // A stored index counts when it names a destination of this device, or is -1 (none).
    auto stored = [&](const char *key, int detected) {
        const int v = ini.ReadInteger(section, QString::fromLatin1(key), detected);
        return v >= -1 && v < count ? v : detected;
    };
    m_playIndex = stored("PlayChannel", detectedPlay);
    m_recordIndex = stored("RecordChannel", detectedRecord);
    // Both may be -1 together. On any other clash both stored choices are dropped, not just one.
    if (m_playIndex >= 0 && m_playIndex == m_recordIndex) {
        // Playback and recording never share a destination through the settings.
        m_playIndex = detectedPlay;
        m_recordIndex = detectedRecord;
    }
    PlayFlags = ini.ReadInteger(section, QStringLiteral("PlayFlags"), -1);
    RecordFlags = ini.ReadInteger(section, QStringLiteral("RecordFlags"), -1);
}

// Saves the current choices under the current device number. Opening a device reloads these
// members, so changes must be saved before switching if they are to last.
void TAudioMixer::WriteConfig()
{
    if (ConfigFile.isEmpty() || ConfigSection.isEmpty())
        return;
    TIniFile ini(ConfigFile);
    const QString section = ConfigSection + QString::number(m_devNr);
    ini.WriteInteger(section, QStringLiteral("PlayChannel"), m_playIndex);
    ini.WriteInteger(section, QStringLiteral("RecordChannel"), m_recordIndex);
    ini.WriteInteger(section, QStringLiteral("PlayFlags"), PlayFlags);
    ini.WriteInteger(section, QStringLiteral("RecordFlags"), RecordFlags);
}

void TAudioMixer::ChangeDevice(int NewDevNr)
{
    // Keeps Close from hiding the dialog. It has to stay set through Open too, since Open calls
    // Close itself.
    m_changingDevice = true;
    // Messages the old device still has queued carry its handle and are
    // dropped where they arrive; the engine runs no event loop of its own.
    Close();
    m_devNr = NewDevNr;
    Open();
    m_changingDevice = false;
    // A timer still waiting from an earlier change is removed, so quick changes in a row end in
    // one OnChangeDevice, 100 ms after the last.
    auto *timer = findChild<QTimer *>(QStringLiteral("ChangeDeviceTimer"));
    delete timer;
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("ChangeDeviceTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // Deleted later rather than here, because the timer is still emitting the signal that runs
        // this code.
        timer->deleteLater();
        if (OnChangeDevice)
            OnChangeDevice();
    });
    timer->start(100);
}

// Param1 is the handle of the open that sent the message and Param2 the line or control id.
// Unknown ids are ignored. The mirrored values are refreshed before the mixer's own callbacks run,
// so handlers can read them directly.
void TAudioMixer::MixerMessage(int Message, uintptr_t Param1, intptr_t Param2)
{
    if (m_handle == 0 || Param1 != m_handle)
        return; // another mixer's (or an earlier open's) message
    if (Message == MM_MIXM_LINE_CHANGE) {
        if (auto *line = FindLineByID(uint32_t(Param2))) {
            line->LineChanged(Message, Param1, Param2);
            if (OnLineChanged)
                OnLineChanged(line);
        }
    } else if (Message == MM_MIXM_CONTROL_CHANGE) {
        if (auto *control = FindControlByID(uint32_t(Param2))) {
            control->Changed(Message, Param1, Param2);
            if (OnControlChanged)
                OnControlChanged(control);
        }
    }
}

// Has no effect on a closed mixer.
void TAudioMixer::ShowDialog()
{
    if (!m_handle)
        return;
    if (hooks().Show)
        hooks().Show(*this);
    m_dialogVisible = true;
}

// The visible flag guards the hook, so hiding a hidden dialog doesn't call it. OnDialogClose is
// not fired from here but from DialogClosed.
void TAudioMixer::HideDialog()
{
    if (!m_dialogVisible)
        return;
    if (hooks().Hide)
        hooks().Hide(*this);
    m_dialogVisible = false;
}

void TAudioMixer::SetDialogVisible(bool Value)
{
    if (Value)
        ShowDialog();
    else
        HideDialog();
}

TAudioMixerDialogPage TAudioMixer::DialogPage() const
{
    // The hook's page counts only if it returns true; otherwise whatever it wrote here is ignored.
    TAudioMixerDialogPage page = mdpDevice;
    if (hooks().GetPage && hooks().GetPage(*this, page))
        return page;
    return mdpDevice;
}

void TAudioMixer::SetDialogPage(TAudioMixerDialogPage Value)
{
    if (hooks().SetPage)
        hooks().SetPage(*this, Value);
}

void TAudioMixer::SetAllowWizard(bool Value)
{
    m_allowWizard = Value;
    if (hooks().Settings)
        hooks().Settings(*this);
}

void TAudioMixer::SetDialogLanguage(int Value)
{
    // Only 0 and 1 are accepted: -3 becomes 0 and 7 becomes 1.
    m_dialogLanguage = Value < 0 ? 0 : Value > 1 ? 1 : Value;
    if (hooks().Settings)
        hooks().Settings(*this);
}

void TAudioMixer::SetDialogPosition(TPosition Value)
{
    // Stored before the hook runs, which gets only the mixer and can read the new position from
    // it.
    m_dialogPosition = Value;
    if (hooks().Place)
        hooks().Place(*this);
}

// Clears the flag without calling the Hide hook, as the dialog is already gone; a later Close then
// leaves it alone.
void TAudioMixer::DialogClosed()
{
    m_dialogVisible = false;
    if (OnDialogClose)
        OnDialogClose();
}

// Asks the backend directly, so no mixer has to be open.
int MixerDeviceCount()
{
    return CurrentMixerBackend().DeviceCount();
}

QString MixerDeviceName(int Index)
{
    return QString::fromStdString(CurrentMixerBackend().DeviceName(Index));
}

bool MixerDeviceIsSoundServer(int Index)
{
    return CurrentMixerBackend().IsSoundServer(Index);
}
