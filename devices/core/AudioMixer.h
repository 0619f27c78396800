#pragma once
// One mixer device mirrored as a tree: destinations, their lines (line 0 is
// the destination's own), each line's controls with their raw values. Change
// notifications of the device become events on the owner's thread. The mixer
// also remembers per device which destination serves playback and which
// recording, and which panel elements are shown.

#include "devices/core/AudioMixerTypes.h"
#include "devices/core/WavIOFactory.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kls::mixer {
class MixerDevice;
struct LineInfo;
struct ControlInfo;
} // namespace kls::mixer

// Change messages of the mixer: a line or a control reported a change.
constexpr int MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr int MM_MIXM_CONTROL_CHANGE = 0x3D1;

// What a control posts to its notify windows: the change message as received.
class TAudioMixerChangeEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TAudioMixerChangeEvent(int Msg, uintptr_t Param1, intptr_t Param2)
        : QEvent(EventType()), Message(Msg), Param1(Param1), Param2(Param2)
    {
    }
    int Message;
    uintptr_t Param1;
    intptr_t Param2;
};

struct TAudioMixerListText {
    uint32_t Param1 = 0, Param2 = 0;
    QString Name;
};

class TAudioMixer;

class TAudioMixerControl : public QObject {
public:
    TAudioMixerControl(QObject *Owner, kls::mixer::MixerDevice *Device, uint32_t MixerHandle,
                       const kls::mixer::ControlInfo &Info, int LineChannels, bool IsDestinationLine);

    uint32_t MixerHandle() const { return m_handle; }
    bool IsDestinationLine() const { return m_isDestinationLine; }
    bool Stereo() const { return m_stereo; }
    uint32_t ControlID() const { return m_controlId; }
    uint32_t RawType() const { return m_rawType; }
    int32_t Minimum() const { return m_minimum; }
    int32_t Maximum() const { return m_maximum; }
    const QString &ShortName() const { return m_shortName; }
    const QString &LongName() const { return m_longName; }
    int Channels() const { return m_channels; }
    int Items() const { return m_items; }
    int ValueCount() const { return int(m_values.size()); }
    TAudioMixerControlClass ControlClass() const { return m_class; }
    TAudioMixerControlType ControlType() const { return m_type; }
    bool Signed() const { return m_signed; }
    uint32_t SignMask() const { return m_signMask; }
    int LastError() const { return m_lastError; }
    const std::vector<int32_t> &Values() const { return m_values; }

    int32_t GetValue(int Index) const;
    void SetValue(int Index, int32_t Value);
    void SetValues(int32_t Left, int32_t Right);
    QString GetItemText(int Index) const;
    int GetValueCount() const { return ValueCount(); }
    void Refresh() { ReadValues(); }
    bool ReadValues();
    bool ReadListTexts();
    bool WriteValues();
    // Re-reads, posts the message to every notify window still there, fires OnChange.
    void Changed(int Message, uintptr_t Param1, intptr_t Param2);
    void AddNotifyWindow(QObject *Window);
    void RemoveNotifyWindow(QObject *Window);

    std::function<void(TAudioMixerControl *)> OnChange;

private:
    void InitType(int LineChannels);

    kls::mixer::MixerDevice *m_device;
    uint32_t m_handle;
    bool m_isDestinationLine;
    bool m_stereo = false;
    uint32_t m_controlId, m_rawType;
    int32_t m_minimum, m_maximum;
    QString m_shortName, m_longName;
    int m_channels = 1;
    int m_items = 0;
    TAudioMixerControlClass m_class = mccNone;
    TAudioMixerControlType m_type = mctNone;
    std::vector<int32_t> m_values;
    std::vector<TAudioMixerListText> m_texts;
    bool m_signed = false;
    uint32_t m_signMask = 0;
    int m_lastError = 0;
    QList<QPointer<QObject>> m_notify;
};

class TAudioMixerLine : public QObject {
public:
    TAudioMixerLine(QObject *Owner, kls::mixer::MixerDevice *Device, uint32_t MixerHandle,
                    const kls::mixer::LineInfo &Info, bool IsDestinationLine);

    uint32_t MixerHandle() const { return m_handle; }
    uint32_t LineID() const { return m_lineId; }
    bool Stereo() const { return m_stereo; }
    const QString &ShortName() const { return m_shortName; }
    const QString &LongName() const { return m_longName; }
    TAudioMixerControl *GetControl(int Index) const;
    int GetControlCount() const { return int(m_controls.size()); }
    void LineChanged(int Message, uintptr_t Param1, intptr_t Param2);
    // Match number Nth (first match when Nth < 0) of Type; DestFilter >= 0
    // also requires IsDestinationLine == DestFilter.
    TAudioMixerControl *FindControl(TAudioMixerControlType Type, int Nth, int DestFilter) const;

private:
    uint32_t m_handle;
    uint32_t m_lineId = 0;
    bool m_stereo = false;
    QString m_shortName, m_longName;
    std::vector<TAudioMixerControl *> m_controls;
};

class TAudioMixerDestination : public QObject {
public:
    TAudioMixerDestination(QObject *Owner, kls::mixer::MixerDevice *Device, uint32_t MixerHandle, int Index);

    uint32_t MixerHandle() const { return m_handle; }
    TAudioMixerLine *GetLine(int Index) const;
    int GetLineCount() const { return int(m_lines.size()); }
    uint32_t TargetType() const { return m_targetType; }
    void SetTargetType(uint32_t Value) { m_targetType = Value; }
    const QString &ShortName() const { return m_shortName; }
    const QString &LongName() const { return m_longName; }

private:
    uint32_t m_handle;
    std::vector<TAudioMixerLine *> m_lines;
    uint32_t m_targetType = 0;
    QString m_shortName, m_longName;
};

enum TAudioMixerDialogPage { mdpDevice, mdpWizard, mdpRecord, mdpPlay, mdpConfig, mdpInfo };
// Where a window appears: poDesigned at its given place, the centred ones
// over the screen or the owner's window, the default ones where the system
// puts it.
enum TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
    poOwnerFormCenter
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

class TAudioMixer : public QObject {
public:
    explicit TAudioMixer(QObject *Owner = nullptr);
    ~TAudioMixer() override;

    int DevNr() const { return m_devNr; }
    // A different number closes, reopens when it was open, and shows the dialog again.
    void SetDevNr(int Value);
    bool Enabled() const { return m_handle != 0; }
    void SetEnabled(bool Value);
    uint32_t Handle() const { return m_handle; }
    uint32_t Count() const { return uint32_t(m_destinations.size()); }
    QString ConfigFile;
    QString ConfigSection = QStringLiteral("AudioMixer");
    bool AllowWizard() const { return m_allowWizard; }
    void SetAllowWizard(bool Value);
    TWavIOFactoryType AudioDriverMode = wavioftMM;
    // Applied at once to an open dialog.
    TPosition DialogPosition() const { return m_dialogPosition; }
    void SetDialogPosition(TPosition Value);
    // Used when the dialog is made (fsStayOnTop keeps it above the others).
    TFormStyle DialogFormStyle = fsNormal;
    int DialogLeft = 100, DialogTop = 100;
    int DialogLanguage() const { return m_dialogLanguage; }
    void SetDialogLanguage(int Value);
    QString DialogTitle() const { return m_productName; }
    bool DialogVisible() const { return m_dialogVisible; }
    void SetDialogVisible(bool Value);
    // The open dialog's page; mdpDevice without a dialog.
    TAudioMixerDialogPage DialogPage() const;
    void SetDialogPage(TAudioMixerDialogPage Value);
    int DestinationPlayIndex() const { return m_playIndex; }
    int DestinationRecordIndex() const { return m_recordIndex; }
    void SetDestinationPlayIndex(int Value) { m_playIndex = Value; }
    void SetDestinationRecordIndex(int Value) { m_recordIndex = Value; }
    int PlayFlags = -1, RecordFlags = -1;

    std::function<void()> OnChangeDevice;
    std::function<void(TAudioMixerLine *)> OnLineChanged;
    std::function<void(TAudioMixerControl *)> OnControlChanged;
    std::function<void()> OnDialogClose;
    std::function<void()> OnBeginWizard, OnEndWizard;

    bool Open();
    void Close();
    TAudioMixerDestination *GetDestination(int Index) const;
    int FindDestination(uint32_t TargetType) const;
    TAudioMixerLine *FindLineByID(uint32_t LineId) const;
    TAudioMixerControl *FindControlByID(uint32_t ControlId) const;
    TAudioMixerControl *FindControl(TAudioMixerControlType Type, int Nth, int DestFilter) const;
    void ReadConfig();
    void WriteConfig();
    // Switches the device from the dialog: the dialog stays; OnChangeDevice
    // follows 100 ms later from the event loop.
    void ChangeDevice(int NewDevNr);
    // A change message of a mixer (as the handler window received it).
    void MixerMessage(int Message, uintptr_t Param1, intptr_t Param2);

    // The mixer dialog lives above the device layer; it installs these.
    struct DialogHooks {
        std::function<void(TAudioMixer &)> Show;
        std::function<void(TAudioMixer &)> Hide;
        // Page of the open dialog (false: there is none) and a page to select.
        std::function<bool(const TAudioMixer &, TAudioMixerDialogPage &)> GetPage;
        std::function<void(TAudioMixer &, TAudioMixerDialogPage)> SetPage;
        // AllowWizard or the language changed: passed on to an open dialog.
        std::function<void(TAudioMixer &)> Settings;
        // DialogPosition changed: an open dialog is placed again.
        std::function<void(TAudioMixer &)> Place;
    };
    static void SetDialogHooks(DialogHooks Hooks);
    void ShowDialog();
    void HideDialog();
    // The dialog tells the mixer it was closed or destroyed.
    void DialogClosed();

private:
    std::unique_ptr<kls::mixer::MixerDevice> m_device;
    std::vector<TAudioMixerDestination *> m_destinations;
    uint32_t m_handle = 0;
    int m_devNr = 0;
    QString m_productName;
    int m_playIndex = -1, m_recordIndex = -1;
    int m_dialogLanguage = 1;
    TPosition m_dialogPosition = poScreenCenter;
    bool m_dialogVisible = false;
    bool m_allowWizard = true;
    bool m_changingDevice = false;
};

// The mixer devices there are, and the product name of one (empty when none).
int MixerDeviceCount();
QString MixerDeviceName(int Index);
// Whether mixer device Index is the sound server's, which serves every device
// that plays or records through the server.
bool MixerDeviceIsSoundServer(int Index);
