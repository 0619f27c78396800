#pragma once
// What the save dialog's option pages share: they line up with the dialog's
// file name row (labels in its label column, controls in its box column),
// keep their own copy of the settings and report every change by the user.

#include "foundation/forms/controls/VclxTypes.h"

#include <QWidget>

class TTxtRscAbstract;

class TWavSaveDialogPage : public QWidget {
    Q_OBJECT
public:
    explicit TWavSaveDialogPage(QWidget *Parent = nullptr);

    // Columns in the page's coordinates: the dialog's label column, its file
    // name box (left and width), and its Cancel button (left and width).
    virtual void SetLayout(int LabelLeft, int ControlLeft, int ControlWidth, int CancelLeft, int CancelWidth) = 0;

    // The width the page's labels need in the dialog's label column.
    int LabelColumnWidth() const;

    // True while the page is being filled: no change is reported then.
    bool Updating = false;
    TNotifyEvent OnChanged;

    // Rows of controls, and the height of a page of Rows rows.
    static constexpr int RowHeight = 28;
    static int HeightOfRows(int Rows) { return Rows * RowHeight + 4; }

protected:
    // The labels that go into the label column.
    QList<QWidget *> FLabelColumn;
    // Reports a change unless the page is being filled.
    void Changed();
    // Places W at X in row Row, Width wide (its own width when 0 or less),
    // vertically centred in the row.
    static void Place(QWidget *W, int X, int Row, int Width = 0);
    // The number before Unit in a list entry, letter case ignored: "44100 Hz"
    // gives 44100; 0 when there is none.
    static int NumberBefore(const QString &Text, const QString &Unit);
    // "Key:" from the texts.
    static QString LabelText(const TTxtRscAbstract *Texts, const char *Key);
};
