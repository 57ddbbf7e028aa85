/*
 * Keeps the grid's cells in a table model under a Qt table view, and tells the view of changes in
 * batches. GridWidget's methods work on the model's fields directly: the current cell (row, col),
 * the size, the cell blocks and the column widths. A write goes through At and then Touch, which
 * widens a pending rectangle and posts one queued Flush; Flush turns that rectangle into
 * dataChanged and headerDataChanged signals. Reads go through Text and Alignment, which prefer a
 * written cell and fall back on the provider; the view reaches them through data and headerData.
 */
#include "framework/grid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <climits>
#include <vector>

namespace fw {
namespace {

// Turns a GridAlignment into Qt flags; general alignment (-1 or 9) looks at the text, so "3.5"
// goes right and "abc" goes left, both vertically centred.
Qt::Alignment QtAlignment(int alignment, const QString& text) {
    if (alignment < 0 || alignment > GridAlignRightBottom) {
        bool number = false;
        text.toDouble(&number); // locale-free
        return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    static const Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // The number holds the horizontal place in its threes and the vertical one in its remainder: 7
    // gives horizontal[2] | vertical[1], right and centred.
    return horizontal[alignment / 3] | vertical[alignment % 3];
}

} // namespace

// Rounds to the nearest pixel by adding half of 1440 before dividing, in 64 bits so a large width
// times the dpi cannot overflow: 960 twips at 96 dpi gives (92160 + 720) / 1440 = 64.
int TwipsToPixels(int twips, int dpi) {
    return static_cast<int>((static_cast<long long>(twips) * dpi + 720) / 1440);
}

// The grid's cells. The model shows the body (rows and columns from 1 on) as its items and the
// fixed row and column as its header data.
class GridWidget::Model : public QAbstractTableModel {
public:
    struct Cell {
        QString text;
        qint8 alignment = -1; // -1: general
        bool written = false; // a text was written since the last Clear (it may be empty)
    };

    // Sizes and the current cell count the fixed row and column; the model's item rows and columns
    // are these less kFixedRows and kFixedCols.
    int rows = 2;
    int cols = 2;
    int row = kFixedRows;
    int col = kFixedCols;
    // The cells, in blocks of kBlockRows rows of `cols` cells each, a block made when one of its
    // cells is first written: a page is stored in a few hundred allocations, rows never written
    // cost nothing, and blocks are kept for the grid's life (see EmptyRows).
    static constexpr int kBlockRows = 64;
    // One empty block to start, as BlockCount(2) is 1; blocks holds at least BlockCount(rows)
    // entries, so Find and At can index it for any row inside the grid.
    std::vector<std::vector<Cell>> blocks = std::vector<std::vector<Cell>>(1);
    // One entry per column, -1 meaning the default width; SetCols keeps its size equal to cols.
    std::vector<int> widths = std::vector<int>(2, -1); // twips per column
    std::shared_ptr<GridCellProvider> provider;
    // Used only to ask TextFits while choosing the narrow text.
    const GridWidget* view;

    explicit Model(GridWidget* parent) : QAbstractTableModel(parent), view(parent) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : rows - kFixedRows;
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : cols - kFixedCols;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        // Item (0, 0) is grid cell (1, 1).
        return CellData(index.row() + kFixedRows, index.column() + kFixedCols, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal)
            return CellData(0, section + kFixedCols, role);
        return CellData(section + kFixedRows, 0, role);
    }

    // Bounds for grid coordinates, the headings included.
    bool Inside(int r, int c) const { return r >= 0 && r < rows && c >= 0 && c < cols; }

    // Place of a cell within its block: row 130, column 3 with 5 columns is in block 2 at (130 %
    // 64) * 5 + 3 = 13.
    static size_t Offset(int r, int c, int columns) {
        return static_cast<size_t>(r % kBlockRows) * static_cast<size_t>(columns) + static_cast<size_t>(c);
    }

    // nullptr both outside the grid and where the block was never made, which readers treat as a
    // cell never written.
    const Cell* Find(int r, int c) const {
        if (!Inside(r, c))
            return nullptr;
        const std::vector<Cell>& block = blocks[static_cast<size_t>(r / kBlockRows)];
        return block.empty() ? nullptr : &block[Offset(r, c, cols)];
    }

    // Makes the block on first write. It has no bounds check: callers pass the current cell, which
    // SetRow, SetCol, SetRows and SetCols keep inside the grid.
    Cell& At(int r, int c) {
        std::vector<Cell>& block = blocks[static_cast<size_t>(r / kBlockRows)];
        if (block.empty())
            block.resize(static_cast<size_t>(kBlockRows) * static_cast<size_t>(cols));
        return block[Offset(r, c, cols)];
    }

    // Blocks needed for n rows, rounding up: 65 rows need 2.
    static size_t BlockCount(int n) { return static_cast<size_t>((n + kBlockRows - 1) / kBlockRows); }

    // Empties rows `first` to `last` - 1. Their blocks stay made: the cells that fewer rows cut
    // off are gone, but rows added again are written without allocating (and without the pages
    // the allocator gave back having to be fetched again).
    void EmptyRows(int first, int last) {
        // Goes a block at a time: emptying rows 70 to 199 fills rows 70 to 127 in block 1, all of
        // block 2 and rows 192 to 199 in block 3; blocks never made are skipped, as they hold
        // nothing.
        for (int r = first; r < last;) {
            std::vector<Cell>& block = blocks[static_cast<size_t>(r / kBlockRows)];
            const int blockEnd = std::min(last, (r / kBlockRows + 1) * kBlockRows);
            if (!block.empty())
                std::fill(block.begin() + static_cast<std::ptrdiff_t>(Offset(r, 0, cols)),
                          block.begin() + static_cast<std::ptrdiff_t>(Offset(blockEnd - 1, 0, cols) + cols),
                          Cell{});
            r = blockEnd;
        }
    }

    // A written cell wins even when its text is empty, so the program can blank a cell the
    // provider would fill.
    QString Text(int r, int c) const {
        if (const Cell* cell = Find(r, c); cell && cell->written)
            return cell->text;
        if (provider && Inside(r, c))
            return provider->CellText(r, c);
        return {};
    }

    // Any stored alignment from 0 to 9 wins, so setting GridAlignGeneral on a cell also stops the
    // provider's alignment for it.
    int Alignment(int r, int c) const {
        if (const Cell* cell = Find(r, c); cell && cell->alignment >= 0)
            return cell->alignment;
        if (provider && Inside(r, c))
            return provider->CellAlignment(r, c);
        return GridAlignGeneral;
    }

    // The text a cell shows: a body cell that its provider answers for may show a narrower form
    // where its text does not fit.
    QString ShownText(int r, int c) const {
        const QString text = Text(r, c);
        // Headings, empty texts and grids without a provider show their text as it is, to be cut
        // at the edge if too wide.
        if (!provider || r < kFixedRows || c < kFixedCols || text.isEmpty())
            return text;
        if (const Cell* cell = Find(r, c); cell && cell->written)
            return text;
        const auto fits = [this, c](const QString& shown) { return view->TextFits(c, shown); };
        // The provider is asked only when the full text does not fit, and the lambda measures
        // against this cell's column.
        return fits(text) ? text : provider->NarrowCellText(r, c, text, fits);
    }

    QVariant CellData(int r, int c, int role) const {
        if (!Inside(r, c))
            return {};
        if (role == Qt::DisplayRole)
            return ShownText(r, c);
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>(QtAlignment(Alignment(r, c), Text(r, c)));
        return {};
    }

    void SetRows(int n) {
        // Fewer than the fixed row count becomes kFixedRows, so the heading row always exists.
        n = std::max(n, kFixedRows);
        if (n == rows)
            return;
        if (n > rows) {
            // Item rows are announced in model terms: growing from 2 to 5 rows inserts items 1 to
            // 3.
            beginInsertRows({}, rows - kFixedRows, n - kFixedRows - 1);
            // The block list only ever grows here; blocks left from an earlier shrink are reused.
            if (blocks.size() < BlockCount(n))
                blocks.resize(BlockCount(n));
            rows = n;
            endInsertRows();
        } else {
            beginRemoveRows({}, n - kFixedRows, rows - kFixedRows - 1);
            // The cut rows are emptied so that rows added back later come up blank.
            EmptyRows(n, rows);
            rows = n;
            endRemoveRows();
        }
        // Pulls the current row inside when it fell below the new last row.
        row = std::min(row, rows - 1);
    }

    void SetCols(int n) {
        n = std::max(n, kFixedCols);
        if (n == cols)
            return;
        if (n > cols) {
            beginInsertColumns({}, cols - kFixedCols, n - kFixedCols - 1);
            // New columns take the default width; Relayout must run while cols still holds the old
            // count, as it reads the blocks by their old layout.
            widths.resize(static_cast<size_t>(n), -1);
            Relayout(n);
            endInsertColumns();
        } else {
            beginRemoveColumns({}, n - kFixedCols, cols - kFixedCols - 1);
            widths.resize(static_cast<size_t>(n));
            Relayout(n);
            endRemoveColumns();
        }
        col = std::min(col, cols - 1);
    }

    // Lays the blocks out for `n` columns: each row keeps its first cells, new ones are empty.
    // Blocks kept past the last row hold nothing and are given back.
    void Relayout(int n) {
        // Only the first min(old, new) cells of each row carry over: going from 5 to 3 columns
        // keeps columns 0 to 2 of every row.
        const size_t keep = static_cast<size_t>(std::min(cols, n));
        for (size_t b = 0; b < blocks.size(); ++b) {
            std::vector<Cell>& block = blocks[b];
            // Blocks past the current rows only hold cells EmptyRows has emptied, so they are
            // freed instead of laid out again.
            if (b >= BlockCount(rows)) {
                std::vector<Cell>().swap(block);
                continue;
            }
            if (block.empty())
                continue;
            // Each made block is copied into a block of the new width, row by row, at the old and
            // new row offsets.
            std::vector<Cell> laidOut(static_cast<size_t>(kBlockRows) * static_cast<size_t>(n));
            for (int r = 0; r < kBlockRows; ++r)
                std::move(block.begin() + static_cast<std::ptrdiff_t>(Offset(r, 0, cols)),
                          block.begin() + static_cast<std::ptrdiff_t>(Offset(r, 0, cols) + keep),
                          laidOut.begin() + static_cast<std::ptrdiff_t>(Offset(r, 0, n)));
            block.swap(laidOut);
        }
        // Set last: the offsets above depend on the old value.
        cols = n;
    }

    void Clear() {
        // Cell{} also drops each stored alignment; the size and current cell stay.
        EmptyRows(0, rows);
        provider.reset();
        // Touching both corners makes the next Flush cover the whole grid.
        Touch(0, 0);
        Touch(rows - 1, cols - 1);
    }

    // Notes a changed cell; the views hear of every change at once when the event loop next runs.
    void Touch(int r, int c) {
        // Changes collect in one bounding rectangle; touching (0, 3) and then (5, 1) covers rows 0
        // to 5 and columns 1 to 3.
        m_firstRow = std::min(m_firstRow, r);
        m_lastRow = std::max(m_lastRow, r);
        m_firstCol = std::min(m_firstCol, c);
        m_lastCol = std::max(m_lastCol, c);
        // Only one Flush is queued however many cells change before the event loop runs.
        if (m_flushPosted)
            return;
        m_flushPosted = true;
        QMetaObject::invokeMethod(this, [this] { Flush(); }, Qt::QueuedConnection);
    }

    void Flush() {
        m_flushPosted = false;
        // The grid may have shrunk since the cells were touched, so the range is clipped to its
        // present size.
        const int firstRow = m_firstRow, lastRow = std::min(m_lastRow, rows - 1);
        const int firstCol = m_firstCol, lastCol = std::min(m_lastCol, cols - 1);
        // Resets to the empty range so that later touches start a new rectangle.
        m_firstRow = m_firstCol = INT_MAX;
        m_lastRow = m_lastCol = -1;
        // The body.
        const int bodyFirstRow = std::max(firstRow, kFixedRows),
                  bodyFirstCol = std::max(firstCol, kFixedCols);
        // For rows 0 to 5 and columns 1 to 3 this reports items (0, 0) to (4, 2).
        if (bodyFirstRow <= lastRow && bodyFirstCol <= lastCol)
            emit dataChanged(index(bodyFirstRow - kFixedRows, bodyFirstCol - kFixedCols),
                             index(lastRow - kFixedRows, lastCol - kFixedCols));
        // The heading row and the heading column.
        if (firstRow == 0 && bodyFirstCol <= lastCol)
            emit headerDataChanged(Qt::Horizontal, bodyFirstCol - kFixedCols, lastCol - kFixedCols);
        // A heading change in column 0 is reported only for the body rows it reaches; cell (0, 0)
        // belongs to neither header.
        if (firstCol == 0 && bodyFirstRow <= lastRow)
            emit headerDataChanged(Qt::Vertical, bodyFirstRow - kFixedRows, lastRow - kFixedRows);
    }

private:
    // INT_MAX and -1 mark an empty range, which any touch replaces.
    int m_firstRow = INT_MAX, m_lastRow = -1, m_firstCol = INT_MAX, m_lastCol = -1;
    bool m_flushPosted = false;
};

GridWidget::GridWidget(QWidget* parent) : QTableView(parent), m_model(new Model(this)) {
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone); // a text wider than its cell is cut, as the grid always did
    setCornerButtonEnabled(false);

    QHeaderView* top = horizontalHeader();
    top->setSectionResizeMode(QHeaderView::Fixed);
    top->setMinimumSectionSize(0);
    top->setDefaultSectionSize(TwipsToPixels(kDefaultColWidthTwips, logicalDpiX()));
    top->setHighlightSections(false);
    top->setSectionsClickable(false);

    QHeaderView* left = verticalHeader();
    left->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed sections so the widths and row height set here stay as set; a minimum of 0 lets a body
    // column be hidden with width 0.
    left->setMinimumSectionSize(1);
    // Rows are one line of the font high, with a pixel of room above and below.
    left->setDefaultSectionSize(fontMetrics().height() + 2);
    left->setHighlightSections(false);
    left->setSectionsClickable(false);
    // The heading column is the vertical header, so its width comes from column 0's twips.
    ApplyColWidth(0);
}

GridWidget::~GridWidget() = default;

void GridWidget::Clear() {
    m_model->Clear();
}

int GridWidget::GetRows() const {
    return m_model->rows;
}

void GridWidget::SetRows(int rows) {
    m_model->SetRows(rows);
}

int GridWidget::GetCols() const {
    return m_model->cols;
}

void GridWidget::SetCols(int cols) {
    m_model->SetCols(cols);
}

int GridWidget::GetRow() const {
    return m_model->row;
}

bool GridWidget::SetRow(int row) {
    // Refused rows leave the current cell where it was.
    if (row < 0 || row >= m_model->rows)
        return false;
    m_model->row = row;
    return true;
}

int GridWidget::GetCol() const {
    return m_model->col;
}

bool GridWidget::SetCol(int col) {
    if (col < 0 || col >= m_model->cols)
        return false;
    m_model->col = col;
    return true;
}

QString GridWidget::GetText() const {
    return m_model->Text(m_model->row, m_model->col);
}

void GridWidget::SetText(const QString& text) {
    Model::Cell& cell = m_model->At(m_model->row, m_model->col);
    cell.text = text;
    cell.written = true;
    m_model->Touch(m_model->row, m_model->col);
}

QString GridWidget::GetTextMatrix(int row, int col) const {
    return m_model->Text(row, col);
}

int GridWidget::GetColWidth(int col) const {
    if (col < 0 || col >= m_model->cols)
        return 0;
    const int twips = m_model->widths[static_cast<size_t>(col)];
    // A stored -1 reads back as the default width in twips.
    return twips < 0 ? kDefaultColWidthTwips : twips;
}

void GridWidget::SetColWidth(int col, int twips) {
    // Only -1 and zero or more are taken; -2 and below are ignored.
    if (col < 0 || col >= m_model->cols || twips < -1)
        return;
    m_model->widths[static_cast<size_t>(col)] = twips;
    ApplyColWidth(col);
}

int GridWidget::GetCellAlignment() const {
    return m_model->Alignment(m_model->row, m_model->col);
}

void GridWidget::SetCellAlignment(int alignment) {
    if (alignment < GridAlignLeftTop || alignment > GridAlignGeneral)
        return;
    m_model->At(m_model->row, m_model->col).alignment = static_cast<qint8>(alignment);
    m_model->Touch(m_model->row, m_model->col);
}

int GridWidget::GetTopRow() const {
    const int row = rowAt(0);
    // rowAt gives -1 when no row is at the top of the viewport, which reads as the first body row.
    return (row < 0 ? 0 : row) + kFixedRows;
}

void GridWidget::SetTopRow(int row) {
    // Scrolling needs a valid item, which there is only with at least one body column.
    if (row < kFixedRows || row >= m_model->rows || m_model->cols <= kFixedCols)
        return;
    scrollTo(m_model->index(row - kFixedRows, 0), QAbstractItemView::PositionAtTop);
}

void GridWidget::SetCellProvider(std::shared_ptr<GridCellProvider> provider) {
    m_model->provider = std::move(provider);
    // Every cell may now read differently, so the whole grid is flushed.
    m_model->Touch(0, 0);
    m_model->Touch(m_model->rows - 1, m_model->cols - 1);
}

const std::shared_ptr<GridCellProvider>& GridWidget::CellProvider() const {
    return m_model->provider;
}

int GridWidget::ColWidthPixels(int col) const {
    return TwipsToPixels(GetColWidth(col), logicalDpiX());
}

bool GridWidget::TextFits(int col, const QString& text) const {
    // The view draws a body cell in its column's width less the grid line, and the text within the
    // style's text rectangle less a margin on either side.
    QStyleOptionViewItem option;
    // The option takes the view's font and style settings, so the width measured matches what the
    // view draws.
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    option.rect = QRect(0, 0, columnWidth(col - kFixedCols) - (showGrid() ? 1 : 0),
                        verticalHeader()->defaultSectionSize());
    const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // The text's advance must fit within the text rectangle less both margins.
    return option.fontMetrics.horizontalAdvance(text) <= textRect.width() - 2 * margin;
}

void GridWidget::ApplyColWidth(int col) {
    // Column 0 is the vertical header, whose width is set as a fixed width; other columns are
    // header sections shifted by kFixedCols.
    if (col == 0)
        verticalHeader()->setFixedWidth(ColWidthPixels(0));
    else
        horizontalHeader()->resizeSection(col - kFixedCols, ColWidthPixels(col));
}

} // namespace fw
