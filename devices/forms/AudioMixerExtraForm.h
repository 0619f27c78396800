#pragma once
// The "extra" window of a mixer strip: the on/off switches and the
// single-select lists of one mixer line, kept in step with the mixer's
// change notices. It closes when another window comes to the front.

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTimer;
class TAudioMixerControl;
class TAudioMixerLine;

class TAudioMixerExtraForm : public QWidget {
public:
    TAudioMixerExtraForm(TAudioMixerLine *Line, QWidget *Parent = nullptr);
    ~TAudioMixerExtraForm() override;

    QPushButton *BtnOk;
    std::function<void(QObject *Sender, bool ClosedByKey)> OnCloseNotify;

    // Switches and lists, in the line's control order.
    struct Row {
        TAudioMixerControl *Control;
        QCheckBox *Check = nullptr;
        QComboBox *List = nullptr;
    };
    const std::vector<Row> &Rows() const { return m_rows; }
    void RefreshRow(const Row &R, bool Opening = false);

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void Unregister();

    std::vector<Row> m_rows;
    bool m_updating = false;
    bool m_closedByKey = false;
    bool m_notified = false;
    QTimer *m_fitTimer, *m_foregroundTimer;
};
