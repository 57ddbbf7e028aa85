// The grid control: a table of texts whose first row and first column are fixed headings, used
// the way the dialogs' grid calls use it. The program moves a current cell (Row, Col) and reads or
// writes its Text and CellAlignment there; Rows and Cols set the size, keeping the cells that
// remain (new cells are empty, cut cells are gone); Clear empties every text and keeps the size;
// column widths are in twips (1/1440 inch).
//
// The cells live in a model of the grid's own under a Qt table view. The heading row and column are
// the view's headers, so they stay in place while the body scrolls. Writing a cell only stores it;
// the view hears of all changes at once when the event loop next runs, so filling a page of ten
// thousand rows costs no redrawing per cell.
//
// Cells can also come from elsewhere: a GridCellProvider answers for every cell the program has not
// written, at the moment the cell is shown or read, so a very large table can be formatted on demand
// instead of being written in full. A text wider than its cell is cut at the cell's edge, as the
// grid always did, unless its provider gives a narrower form for it.
#pragma once

#include <QString>
#include <QTableView>
#include <functional>
#include <memory>

namespace fw {

// Cell alignments, by the numbers the dialogs use.
enum GridAlignment : int {
    GridAlignLeftTop = 0,
    GridAlignLeftCenter = 1,
    GridAlignLeftBottom = 2,
    GridAlignCenterTop = 3,
    GridAlignCenterCenter = 4,
    GridAlignCenterBottom = 5,
    GridAlignRightTop = 6,
    GridAlignRightCenter = 7,
    GridAlignRightBottom = 8,
    GridAlignGeneral = 9, // texts left, numbers right, both vertically centred (a cell's default)
};

// Answers for the cells the program has not written. Rows and columns count as in the grid (row 0
// is the heading row, column 0 the heading column); it is only asked for cells inside the grid.
class GridCellProvider {
public:
    virtual ~GridCellProvider() = default;
    virtual QString CellText(int row, int col) const = 0;
    virtual int CellAlignment(int /*row*/, int /*col*/) const { return GridAlignGeneral; }
    // What a body cell shows when its text does not fit the cell: `fits` tells whether a text
    // fits. The text itself by default, which the cell then cuts. What the program reads of the
    // cell (GetText, GetTextMatrix) stays CellText.
    virtual QString NarrowCellText(int /*row*/, int /*col*/, const QString& text,
                                   const std::function<bool(const QString&)>& /*fits*/) const {
        return text;
    }
};

// Pixels of a width in twips at `dpi` dots per inch.
int TwipsToPixels(int twips, int dpi);

class GridWidget : public QTableView {
    Q_OBJECT
public:
    static constexpr int kFixedRows = 1;
    static constexpr int kFixedCols = 1;
    static constexpr int kDefaultColWidthTwips = 960;

    explicit GridWidget(QWidget* parent = nullptr);
    ~GridWidget() override;

    // Empties the text and alignment of every cell, headings included, and drops the cell
    // provider; the number of rows and columns stays.
    void Clear();
    // Rows and columns, the fixed ones included (at least 1 each: fewer become 1). Growing adds empty
    // cells, shrinking cuts the cells beyond; the current cell moves inside when it falls out.
    int GetRows() const;
    void SetRows(int rows);
    int GetCols() const;
    void SetCols(int cols);
    // The current cell. A row or column outside the grid is refused (false) and the current cell
    // stays where it was.
    int GetRow() const;
    bool SetRow(int row);
    int GetCol() const;
    bool SetCol(int col);
    // The current cell's text.
    QString GetText() const;
    void SetText(const QString& text);
    // Any cell's text, without moving the current cell (empty outside the grid).
    QString GetTextMatrix(int row, int col) const;
    // A column's width in twips; -1 gives the default width. Columns outside the grid are ignored.
    int GetColWidth(int col) const;
    void SetColWidth(int col, int twips);
    // The current cell's alignment (GridAlignment); values outside 0 to 9 are ignored.
    int GetCellAlignment() const;
    void SetCellAlignment(int alignment);
    // The body row shown first below the heading row. Setting it scrolls that row to the top, as
    // far as the grid scrolls; a row outside the body is ignored.
    int GetTopRow() const;
    void SetTopRow(int row);

    // Installs the provider of the cells the program has not written (nullptr: none).
    void SetCellProvider(std::shared_ptr<GridCellProvider> provider);
    const std::shared_ptr<GridCellProvider>& CellProvider() const;

private:
    class Model;
    void ApplyColWidth(int col);
    int ColWidthPixels(int col) const;
    // Whether a text fits a body cell of column `col` as the view draws it (the cell less its grid
    // line and the text margins).
    bool TextFits(int col, const QString& text) const;

    Model* m_model;
};

} // namespace fw
