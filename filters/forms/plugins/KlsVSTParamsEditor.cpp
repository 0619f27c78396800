/*
 * Shows the parameters of one plug-in as rows of title, slider and value, and keeps sliders and
 * plug-in in step in both directions. SetPlugin must come before the form is shown, because the
 * rows are built from its count shortly after. A slider move waits in ChangeDelayTimer and is then
 * written to the plug-in, while ScanChangesTimer reads one parameter at each tick and moves the
 * slider when the plug-in has changed it. FChanged joins the two paths: it marks the parameters
 * whose value text has to be read again.
 */
#include "filters/forms/plugins/KlsVSTParamsEditor.h"

#include "filters/core/plugins/VstHost.h"
#include "foundation/forms/controls/VclxHTrackBar.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A negative result gives an empty text. The buffer starts zeroed, so a getter that succeeds
// without writing gives one too.
QString PluginText(int (*Getter)(int, int, char *, int), int Handle, int N)
{
    char text[256] = {};
    return Getter(Handle, N, text, sizeof text) >= 0 ? QString::fromUtf8(text) : QString();
}

} // namespace

TKlsVSTParamsEditorForm::TKlsVSTParamsEditorForm(QWidget *Owner)
    : QDialog(Owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("KlsVSTParamsEditorForm"));
    // Closing frees the form, so whoever keeps a pointer to it needs one that notices, such as
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(408, 185);
    FWidthAtCreation = width();

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setGeometry(rect());
    // Scrolls while the thumb is dragged.
    ScrollBox->verticalScrollBar()->setTracking(true);

    ScanChangesTimer = new QTimer(this);
    ScanChangesTimer->setInterval(10);
    InitTimer = new QTimer(this);
    InitTimer->setInterval(10);
    ChangeDelayTimer = new QTimer(this);
    ChangeDelayTimer->setInterval(200);
    // Each slider change starts it anew, so it fires 200 ms after the last one.
    ChangeDelayTimer->setSingleShot(true);
    connect(ScanChangesTimer, &QTimer::timeout, this, &TKlsVSTParamsEditorForm::ScanChangesTimerTimer);
    connect(InitTimer, &QTimer::timeout, this, &TKlsVSTParamsEditorForm::InitTimerTimer);
    connect(ChangeDelayTimer, &QTimer::timeout, this, &TKlsVSTParamsEditorForm::ChangeDelayTimerTimer);
}

TKlsVSTParamsEditorForm::~TKlsVSTParamsEditorForm() = default;

void TKlsVSTParamsEditorForm::SetPlugin(int Handle)
{
    FHandle = Handle;
    FCount = vstplugNumParams(Handle);
    if (FCount < 1)
        return;
    FChanged.assign(size_t(FCount), false);
    // Swaps the viewport's height for that of all rows and keeps whatever the window needs around
    // it. The result is capped at three quarters of the screen, 810 of 1080 pixels, and the rest
    // scrolls.
    int h = height() + FCount * RowHeight - ScrollBox->viewport()->height();
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        h = std::min(h, screen->availableGeometry().height() * 3 / 4);
    resize(FWidthAtCreation, h);
}

// Rounds rather than cuts off, so a written position comes back unchanged: 29 is written as 0.29,
// and 0.29 * 100 lies just below 29 in floating point. Values outside 0 to 1 end at 0 or 100.
int TKlsVSTParamsEditorForm::BarPosition(double Value) const
{
    return int(std::nearbyint(std::clamp(Value, 0.0, 1.0) * 100.0));
}

QString TKlsVSTParamsEditorForm::ValueText(int N) const
{
    const QString name = PluginText(vstplugGetParamName, FHandle, N);
    QString unit = PluginText(vstplugGetParamLabel, FHandle, N);
    // A plug-in may give the parameter's name as its unit; that would only repeat the title, so it
    // is dropped.
    if (unit == name)
        unit.clear();
    return QLatin1Char(' ') + PluginText(vstplugGetParamDisplay, FHandle, N) + QLatin1Char(' ') + unit;
}

// Builds the rows once, after the window is shown, because their width comes from the viewport.
// When the form is shown again the existing rows are kept.
void TKlsVSTParamsEditorForm::InitTimerTimer()
{
    InitTimer->stop();
    if (FCount < 1 || ScrollBox->widget())
        return;
    ScrollBox->hide();
    int rowWidth = ScrollBox->viewport()->width();
    // Rows higher than the viewport bring up the vertical scroll bar, which narrows it. With the
    // horizontal bar switched off, the right end of the values would be out of reach.
    if (FCount * RowHeight > ScrollBox->viewport()->height())
        rowWidth -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    auto *content = new QWidget;
    content->resize(rowWidth, FCount * RowHeight);
    for (int n = 0; n < FCount; ++n) {
        const QString name = PluginText(vstplugGetParamName, FHandle, n);
        auto *panel = new QFrame(content);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setLineWidth(1);
        panel->setGeometry(0, n * RowHeight, rowWidth, RowHeight);
        auto *title = new QLabel(panel);
        title->setGeometry(1, 1, 200, RowHeight - 2);
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The name goes in last, so a percent sign and digit within it are not taken for a place
        // marker. Numbers count from zero, as the plug-in's indices do.
        title->setText(name.isEmpty() ? QStringLiteral("  [%1]").arg(n) : QStringLiteral("  [%1] %2").arg(n).arg(name));
        auto *value = new QLabel(panel);
        // ScanChangesTimerTimer finds the label by this name, and Bar finds the slider by its own.
        value->setObjectName(QStringLiteral("lbu%1").arg(n));
        value->setGeometry(rowWidth - 71, 1, 70, RowHeight - 2);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setText(ValueText(n));
        auto *bar = new TVclxHTrackBar(panel);
        bar->setObjectName(QStringLiteral("parameter%1").arg(n));
        bar->setProperty("Tag", n);
        // Fills the gap between title and value: a row of 392 gives a width of 120, from 201 up to
        // the value at 321.
        bar->setGeometry(201, 1, std::max(rowWidth - 272, 10), RowHeight - 2);
        bar->SetMin(0);
        bar->SetMax(100);
        bar->SetStep(1);
        bar->SetAxis(10);
        bar->SetColor(QColor(0x6A, 0x7A, 0x9A)); // $9A7A6A as blue-green-red
        double v = 0;
        if (vstplugGetParam(FHandle, n, &v) == 0)
            bar->SetPos(BarPosition(v));
        // Attached after SetPos, so the starting position is not taken for a user's move and
        // written back.
        bar->OnChange = [this](QObject *Sender) { SliderChange(Sender); };
    }
    ScrollBox->setWidget(content);
    ScrollBox->show();
}

// Null until InitTimerTimer has built the rows.
TVclxHTrackBar *TKlsVSTParamsEditorForm::Bar(int N) const
{
    return ScrollBox->widget() ? ScrollBox->widget()->findChild<TVclxHTrackBar *>(QStringLiteral("parameter%1").arg(N))
                               : nullptr;
}

void TKlsVSTParamsEditorForm::SliderChange(QObject *Sender)
{
    auto *bar = qobject_cast<TVclxHTrackBar *>(Sender);
    if (!bar)
        return;
    bar->SetShowPosHint(true);
    // Restarted at each change, so a drag through many positions is written once, when the slider
    // rests.
    ChangeDelayTimer->start();
    FMovedBar = bar;
}

void TKlsVSTParamsEditorForm::ChangeDelayTimerTimer()
{
    ChangeDelayTimer->stop();
    if (!FMovedBar)
        return;
    const int n = FMovedBar->property("Tag").toInt();
    if (n >= 0 && n < FCount) {
        // The slider already stands where the plug-in will be, so the scan would see no
        // difference; the flag makes it refresh the text.
        FChanged[size_t(n)] = true;
        vstplugSetParam(FHandle, n, FMovedBar->Pos() / 100.0);
    }
}

// One parameter per tick keeps each tick short: with 50 parameters and 10 ms a full round takes
// about half a second.
void TKlsVSTParamsEditorForm::ScanChangesTimerTimer()
{
    // While a move waits to be written the plug-in still has the old value, and reading it would
    // pull the slider back.
    if (ChangeDelayTimer->isActive() || FCount < 1)
        return;
    if (++FScanIndex >= FCount)
        FScanIndex = 0;
    const int n = FScanIndex;
    bool changed = FChanged[size_t(n)];
    FChanged[size_t(n)] = false;
    TVclxHTrackBar *bar = Bar(n);
    double v = 0;
    if (bar && vstplugGetParam(FHandle, n, &v) == 0) {
        // Compared in whole slider steps, so 0.501 and 0.502 both count as 50 and leave the slider
        // alone.
        const int p = BarPosition(v);
        if (bar->Pos() != p) {
            // Moved without its handler, so nothing is written back.
            auto handler = std::move(bar->OnChange);
            // A moved-from handler need not be empty, so it is cleared explicitly before SetPos.
            bar->OnChange = nullptr;
            bar->SetPos(p);
            bar->OnChange = std::move(handler);
            changed = true;
        }
    }
    if (changed && ScrollBox->widget())
        if (auto *label = ScrollBox->widget()->findChild<QLabel *>(QStringLiteral("lbu%1").arg(n)))
            label->setText(ValueText(n));
}

void TKlsVSTParamsEditorForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    ScanChangesTimer->start();
    InitTimer->start();
}

void TKlsVSTParamsEditorForm::hideEvent(QHideEvent *e)
{
    // Nothing is polled while the form is hidden; showEvent starts the scan again.
    ScanChangesTimer->stop();
    QDialog::hideEvent(e);
}

void TKlsVSTParamsEditorForm::closeEvent(QCloseEvent *e)
{
    ScanChangesTimer->stop();
    QDialog::closeEvent(e);
}

void TKlsVSTParamsEditorForm::resizeEvent(QResizeEvent *e)
{
    // Only the height follows the user.
    if (FWidthAtCreation > 0 && e->size().width() != FWidthAtCreation) {
        // This brings another resize event with the right width, and that one does the layout:
        // dragged to 500 by 300, the form returns to 408 by 300.
        resize(FWidthAtCreation, e->size().height());
        return;
    }
    QDialog::resizeEvent(e);
    ScrollBox->setGeometry(rect());
}
