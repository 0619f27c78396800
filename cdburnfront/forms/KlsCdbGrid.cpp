// The track page's grid: its columns and their widths, how its cells are
// drawn, the keys and mouse on it, the editing rules and row dragging.
#include "cdburnfront/forms/KlsCdbMain.h"

#include "cdburnfront/core/KlsCdbCmdLine.h"
#include "platform/core/DialogService.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

namespace {

// Builds the track grid and keeps its rows consistent while the user edits, moves and resizes
// them. A row counts as a track when its number cell is not blank, and nearly every rule here
// rests on that test. Cell changes made by code are wrapped in FFilling, so that the cellChanged
// handler takes only the user's input for an edit. The delegate changes just what is drawn and
// counts open editors, which lets the key and pause handling stay out of a running edit.
constexpr int GridRowHeight = 16;

// Column 3 drawn as the file name only unless full names are on; the
// selection colours only on track rows.
class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TMainForm *Form) : QStyledItemDelegate(Form), FForm(Form) {}
    bool Editing() const { return FEditors > 0; }

    QWidget *createEditor(QWidget *Parent, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        // Only editors that were really created are counted, so that each one is matched by the
        // decrement in destroyEditor.
        if (editor)
            ++FEditors;
        return editor;
    }
    void destroyEditor(QWidget *Editor, const QModelIndex &Index) const override
    {
        --FEditors;
        QStyledItemDelegate::destroyEditor(Editor, Index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        // Just the drawn text is shortened; the cell keeps the full path, which the burn reads
        // from it.
        if (Index.column() == 3)
            Option->text = FForm->ShownFileText(Option->text);
        if (!FForm->IsTrackRow(Index.row()))
            Option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }

private:
    TMainForm *FForm;
    // Mutable because Qt declares the two editor methods const.
    mutable int FEditors = 0;
};

} // namespace

void TMainForm::BuildGrid()
{
    grid = new QTableWidget(1, 6, tsTracks);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({Text("gridTrack"), Text("gridPause"), Text("gridLength"), Text("gridFile"),
                                     Text("gridTitle"), Text("gridArtist")});
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setMinimumSectionSize(GridRowHeight);
    grid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(true);
    grid->setItemDelegate(new TGridDelegate(this));
    // Keys arrive at the grid itself but mouse events at its viewport, so both need the filter.
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    tsTracks->installEventFilter(this);

    GridMenu = new QMenu(grid);
    MnuAutoAdjust1 = GridMenu->addAction(Text("MnuAutoAdjust1"));
    MnuFullFileName = GridMenu->addAction(Text("MnuFullFileName"));
    MnuFullFileName->setCheckable(true);
    connect(MnuAutoAdjust1, &QAction::triggered, this, [this] { MnuAutoAdjust1Click(); });
    connect(MnuFullFileName, &QAction::triggered, this, [this] { MnuFullFileNameClick(); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { GridMenu->popup(grid->viewport()->mapToGlobal(At)); });
    // A double-click on a header sizes its column; on the number column's all of them.
    connect(grid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int Column) {
        if (Column == 0)
            MnuAutoAdjust1Click();
        else
            AutoSizeColumn(Column);
    });

    TrackResizeTimer = new QTimer(this);
    TrackResizeTimer->setInterval(110);
    // Starting a single-shot timer that is still running begins its interval anew, so starts in
    // quick succession lead to one resize.
    TrackResizeTimer->setSingleShot(true);
    connect(TrackResizeTimer, &QTimer::timeout, this, [this] { TrackResizeTimerTimer(); });
    GridFocusTimer = new QTimer(this);
    GridFocusTimer->setInterval(55);
    GridFocusTimer->setSingleShot(true);
    connect(GridFocusTimer, &QTimer::timeout, this, [this] { grid->setFocus(); });
    TrackResizeTimerTimer();

    connect(grid, &QTableWidget::cellChanged, this, [this](int Row, int Column) {
        // Without this test the texts written by code would mark the project as modified and be
        // checked as input.
        if (FFilling)
            return;
        // Pause, title and artist of a track are edited; anything else is put back.
        if (!IsTrackRow(Row) || (Column != 1 && Column != 4 && Column != 5)) {
            FFilling = true;
            grid->item(Row, Column)->setText(QString());
            FFilling = false;
            return;
        }
        if (Column == 1)
            ValidatePauseCell(Row);
        SetModified(true);
        UpdateTotalLength();
    });
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int Row, int, int PreviousRow, int) {
        if (Row == PreviousRow)
            return;
        // The row being left is checked, but not under an open editor, whose text is not in the
        // cell yet.
        if (IsTrackRow(FPreviousRow) && !GridEditing())
            ValidatePauseCell(FPreviousRow);
        FPreviousRow = Row;
        if (Playing())
            PlayNextTimer->start();
    });
}

bool TMainForm::GridEditing() const
{
    const auto *delegate = dynamic_cast<const TGridDelegate *>(grid->itemDelegate());
    return delegate && delegate->Editing();
}

// The bounds are tested first, so the -1 that rowAt gives outside the rows may be passed in.
bool TMainForm::IsTrackRow(int Row) const
{
    return Row >= 0 && Row < grid->rowCount() && grid->item(Row, 0) &&
           !grid->item(Row, 0)->text().trimmed().isEmpty();
}

QString TMainForm::ShownFileText(const QString &Path) const
{
    return FFullFileName ? Path : QFileInfo(Path).fileName();
}

// Brings a pause into its standard form. Unreadable input becomes the default pause, and so does
// any other length in track-at-once mode, there after a message. An empty cell is left alone.
void TMainForm::ValidatePauseCell(int Row)
{
    QTableWidgetItem *cell = grid->item(Row, 1);
    if (!cell || cell->text().isEmpty())
        return;
    int ms = TimeTextToMsStrict(cell->text());
    if (ms >= 0 && !cbDAO->isChecked() && ms != DefaultPauseMs) {
        kls::messageBox(Text("MsgIllegalPauseTAOMode"), windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error, 0,
                        this);
        ms = -1;
    }
    const QString text = MsToTimeText(ms < 0 ? DefaultPauseMs : ms);
    // An unchanged text ends the check here, without a write or a new total.
    if (cell->text() == text)
        return;
    FFilling = true;
    cell->setText(text);
    FFilling = false;
    UpdateTotalLength();
}

// Moves a row by shifting those in between. From 1 to 3, row 2 goes to 1, row 3 to 2, and the
// saved items go to 3.
void TMainForm::MoveRow(int FromRow, int ToRow)
{
    if (FromRow == ToRow || !IsTrackRow(FromRow) || !IsTrackRow(ToRow))
        return;
    FFilling = true;
    // takeItem hands the items over to this list; until setItem gives them back, the grid does not
    // own them and an early return would leak them.
    QList<QTableWidgetItem *> moved;
    for (int c = 0; c < 6; ++c)
        moved << grid->takeItem(FromRow, c);
    const int step = ToRow > FromRow ? 1 : -1;
    for (int r = FromRow; r != ToRow; r += step)
        for (int c = 0; c < 6; ++c)
            grid->setItem(r, c, grid->takeItem(r + step, c));
    for (int c = 0; c < 6; ++c)
        grid->setItem(ToRow, c, moved[c]);
    FFilling = false;
    FPreviousRow = ToRow;
    // The current column is at least 1, so the number cell does not become the current one.
    grid->setCurrentCell(ToRow, std::max(1, grid->currentColumn()));
    gridRowMoved(FromRow, ToRow);
}

void TMainForm::gridRowMoved(int, int)
{
    FFilling = true;
    // The numbers travelled with their rows, so each track row gets its position again, counted
    // from 1.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (IsTrackRow(r))
            grid->item(r, 0)->setText(QString::number(r + 1));
    FFilling = false;
    SetModified(true);
}

int TMainForm::HeaderTextWidth(int Column) const
{
    const QHeaderView *header = grid->horizontalHeader();
    const QTableWidgetItem *item = grid->horizontalHeaderItem(Column);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return item ? header->fontMetrics().horizontalAdvance(item->text()) + 2 * margin : 0;
}

void TMainForm::AutoSizeColumn(int Column)
{
    const QFontMetrics metrics = grid->fontMetrics();
    // The header is the grid's first row: its text counts as well.
    int widest = HeaderTextWidth(Column);
    for (int r = 0; r < grid->rowCount(); ++r)
        if (const QTableWidgetItem *cell = grid->item(r, Column))
            widest = std::max(widest, metrics.horizontalAdvance(Column == 3 ? ShownFileText(cell->text())
                                                                            : cell->text()));
    // A widest text of 30 pixels gives a column of 50, one of 100 gives 108.
    grid->setColumnWidth(Column, std::max(widest, 42) + 8);
}

void TMainForm::MnuAutoAdjust1Click()
{
    for (int c = 1; c <= 5; ++c)
        AutoSizeColumn(c);
}

void TMainForm::MnuFullFileNameClick()
{
    FFullFileName = !FFullFileName;
    MnuFullFileName->setChecked(FFullFileName);
    WriteOwnIni("General", "FullFileName", FFullFileName ? QStringLiteral("1") : QStringLiteral("0"));
    // A repaint is enough, since the delegate works out the shown name while drawing; no cell
    // changes.
    grid->viewport()->update();
}

// Shares out the width pixel by pixel: title and artist grow to a fifth of the grid, the file
// column takes the rest. At 600 pixels, 588 are available; title and artist get 120 each and the
// file column 213. Up to a width of 150 the starting widths stay.
void TMainForm::TrackResizeTimerTimer()
{
    TrackResizeTimer->stop();
    int widths[6] = {35, 50, 50, 1, 1, 1};
    const int available = grid->width() - 12;
    const int fifth = grid->width() / 5;
    auto sum = [&widths] { return widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + widths[5]; };
    while (sum() < available) {
        ++widths[3];
        for (int c : {4, 5})
            if (widths[c] < fifth && sum() < available)
                ++widths[c];
    }
    for (int c = 0; c < 6; ++c)
        grid->setColumnWidth(c, widths[c]);
}

bool TMainForm::GridKeyDown(QKeyEvent *Event)
{
    // During an edit Insert and Delete belong to the text editor and must not add or remove
    // tracks.
    if (GridEditing())
        return false;
    if (Event->key() == Qt::Key_Insert)
        BtnAddClick();
    else if (Event->key() == Qt::Key_Delete)
        BtnRemoveClick();
    else
        return false;
    GridFocusTimer->start();
    return true;
}

bool TMainForm::GridMouseEvent(QEvent *Event)
{
    // A row is dragged by its number cell to another track row.
    auto *mouse = static_cast<QMouseEvent *>(Event);
    const QPoint at = mouse->position().toPoint();
    if (Event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        const int row = grid->rowAt(at.y());
        // A press anywhere else sets -1, so that a release over another row moves nothing.
        FDragRow = grid->columnAt(at.x()) == 0 && IsTrackRow(row) ? row : -1;
    } else if (Event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && FDragRow >= 0) {
        const int from = FDragRow;
        FDragRow = -1;
        const int to = grid->rowAt(at.y());
        if (to != from && IsTrackRow(to)) {
            MoveRow(from, to);
            return true;
        }
    }
    return false;
}
