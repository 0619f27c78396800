#pragma once
// Border, size and place of a display window by the [Flags] ToolWindows
// style, and the rectangle it keeps in its ini section for next time:
// style 1 a stay-on-top tool window, 2 a child window, else the docked form.

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

class TDisplayPlacement {
public:
    explicit TDisplayPlacement(const QString &Section);

    // A docked display is never narrower: not from a stored width (a sliver
    // that a full dock once gave it), nor when it joins a full dock.
    static constexpr int MinDockedWidth = 120;

    int StyleMode() const { return FStyleMode; }
    // A docked window has no border of its own and shows its close button.
    bool Borderless() const { return FStyleMode != 1 && FStyleMode != 2; }
    // Style, then the saved rectangle (stay-on-top) or width (docked), then
    // Placed when it has a size; Floating serves styles 1 and 2.
    void Apply(QWidget *Form, QSize Floating, QSize Docked, const QRect &Placed);
    // Takes the form's rectangle while it is normal, not shown over the
    // whole screen and not a child window; only then is there one to store.
    void Track(const QWidget *Form);
    void Store() const;

    // A double click on the picture: the first shows it alone over the whole
    // screen, on top and without a border; the next returns the window as it
    // was (a docked one into its dock), or tells a child window to close
    // (false).
    bool ToggleFullView(QWidget *Form);

private:
    QString FSection;
    int FStyleMode = 0;
    QRect FWindowRect;
    bool FFullView = false;
    Qt::WindowFlags FNormalFlags;
    QRect FNormalGeometry;
};
