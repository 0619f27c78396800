#pragma once
// The strips of one mixer destination side by side, on a page of the mixer
// dialog. Which strips show is a flag word (bit n = strip n in build order).

#include <QWidget>

#include <vector>

class TAudioMixerControl;
class TAudioMixerDestination;
class TAudioMixerElement;
class TAudioMixerExtraForm;

class TAudioMixerSub : public QWidget {
public:
    explicit TAudioMixerSub(QWidget *Parent = nullptr);
    ~TAudioMixerSub() override;

    // Makes the strips of Destination; the record side finds its selector.
    void Build(TAudioMixerDestination *Destination, bool RecordSide);
    // Shows the strips whose bit is set in Flags, the others are closed.
    void LayoutElements();
    void RefreshElements();
    void HidePanel();

    int Flags = -1;
    TAudioMixerDestination *Destination() const { return m_destination; }
    bool RecordSide() const { return m_recordSide; }
    const std::vector<TAudioMixerElement *> &Elements() const { return m_elements; }
    int NeededWidth() const { return m_neededWidth; }
    int NeededHeight() const { return m_neededHeight; }
    TAudioMixerExtraForm *ExtraForm() const { return m_extra; }

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void ShowExtra(TAudioMixerElement *Element);
    void Unregister();

    TAudioMixerDestination *m_destination = nullptr;
    bool m_recordSide = false;
    TAudioMixerControl *m_selector = nullptr;
    std::vector<TAudioMixerElement *> m_elements;
    int m_neededWidth = 10, m_neededHeight = 10;
    TAudioMixerExtraForm *m_extra = nullptr;
};
