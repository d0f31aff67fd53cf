// Tables: row definitions (cells, borders, shading, merges), the cursor's way through rows
// and cells, nested tables, and a row's formats once the row ends.

#include "RtfReaderPrivate.h"

#include <QTextDocument>
#include <QTextTable>

namespace kv::rtf
{

namespace
{

int columnOf(const TableState &t, int cell)
{
    if (t.cols.empty())
        return std::min(cell, MaxColumns - 1);
    if (cell < int(t.cols.size()))
        return t.cols[size_t(cell)].first;
    const auto &last = t.cols.back();
    return std::min(last.first + last.second + (cell - int(t.cols.size())), MaxColumns - 1);
}

// Word and LibreOffice write a cell merged across as one wider cell.
void mapRow(TableState &t, const RowDef &def)
{
    t.cols.clear();
    if (!def.fresh || t.grid.empty() || def.cells.empty())
        return;
    constexpr int Slack = 20; // twips
    std::vector<std::pair<int, int>> cols;
    size_t next = 0;
    for (const CellDef &c : def.cells) {
        size_t j = next;
        while (j < t.grid.size() && t.grid[j] < c.right - Slack)
            ++j;
        if (j >= t.grid.size() || std::abs(t.grid[j] - c.right) > Slack)
            return; // an edge the table does not have: cells side by side as they come
        cols.emplace_back(int(next), int(j - next + 1));
        next = j + 1;
    }
    t.cols = std::move(cols);
}

} // namespace

bool Reader::tableKeyword(const KwEntry *e, bool hasParam, int param)
{
    State &s = st();
    const bool on = !hasParam || param != 0;
    switch (e->kw) {
    case KwRow:
        if (s.dest == Dest::Text && !m_currentNote)
            endRow(1);
        break;
    case KwNestrow:
        if (s.dest == Dest::Text && !m_currentNote)
            endRow(qBound(2, int(s.para.itap), MaxTableDepth));
        break;
    case KwCell:
        if (s.dest == Dest::Text) {
            if (m_currentNote)
                character(u'\t');
            else
                endCell(1);
        }
        break;
    case KwNestcell:
        if (s.dest == Dest::Text) {
            if (m_currentNote)
                character(u'\t');
            else
                endCell(qBound(2, int(s.para.itap), MaxTableDepth));
        }
        break;
    case KwIntbl:
        s.para.intbl = on;
        break;
    case KwItap:
        s.para.itap = quint8(qBound(0, param, MaxTableDepth));
        if (param == 0)
            s.para.intbl = false;
        else
            s.para.intbl = true;
        break;
    case KwNesttableprops:
        s.nestProps = true;
        break;
    case KwTrowd:
        if (s.dest == Dest::Text) {
            rowDef() = RowDef();
            rowDef().fresh = true;
            m_borderSide = -1;
            if (!s.nestProps)
                s.para.intbl = true; // some writers give \intbl only with the row
        }
        break;
    case KwTrgaph:
        rowDef().gap = qBound(0, param, 3000);
        break;
    case KwCellx: {
        RowDef &def = rowDef();
        if (def.cells.size() < size_t(MaxColumns)) {
            def.pending.right = qBound(-32767, param, 32767);
            def.cells.push_back(def.pending);
        }
        def.pending = CellDef();
        m_borderSide = -1;
        break;
    }
    default:
        return false;
    }
    return true;
}

// A cell's merges, shading, alignment and borders in a row definition.
bool Reader::cellKeyword(const KwEntry *e, int param)
{
    switch (e->kw) {
    case KwClmgf:
        rowDef().pending.mergeFirst = true;
        break;
    case KwClmrg:
        rowDef().pending.merged = true;
        break;
    case KwClvmgf:
        rowDef().pending.vMergeFirst = true;
        break;
    case KwClvmrg:
        rowDef().pending.vMerged = true;
        break;
    case KwClcbpat:
        rowDef().pending.background = qMax(0, param);
        break;
    case KwClvertalt:
        rowDef().pending.vAlign = 0;
        break;
    case KwClvertalc:
        rowDef().pending.vAlign = 1;
        break;
    case KwClvertalb:
        rowDef().pending.vAlign = 2;
        break;
    case KwClbrdrt:
        m_borderSide = 0;
        break;
    case KwClbrdrl:
        m_borderSide = 1;
        break;
    case KwClbrdrb:
        m_borderSide = 2;
        break;
    case KwClbrdrr:
        m_borderSide = 3;
        break;
    case KwParaBorder:
        m_borderSide = -1; // paragraph and row borders are not kept
        break;
    case KwBrdrStyle:
        if (Border *b = pendingBorder()) {
            b->style = quint8(e->ch);
            if (b->width == 0)
                b->width = 15;
        }
        break;
    case KwBrdrnone:
        if (Border *b = pendingBorder())
            *b = Border();
        break;
    case KwBrdrw:
        if (Border *b = pendingBorder())
            b->width = qBound(0, param, 1000);
        break;
    case KwBrdrcf:
        if (Border *b = pendingBorder())
            b->color = qMax(0, param);
        break;
    default:
        return false;
    }
    return true;
}

// The depth of the table the current paragraph belongs to; 0 for none.
int Reader::textLevel() const
{
    if (m_currentNote || m_cellBudget <= 0)
        return 0;
    if (m_forceLevel >= 0)
        return m_forceLevel;
    const ParaProps &p = m_states.back().para;
    if (!p.intbl)
        return 0;
    return qBound(1, int(p.itap), MaxTableDepth);
}

int Reader::rowDefLevel() const
{
    const State &s = m_states.back();
    return s.nestProps ? qBound(2, int(s.para.itap), MaxTableDepth) : 1;
}

Border *Reader::pendingBorder()
{
    if (m_borderSide < 0 || st().dest != Dest::Text)
        return nullptr;
    return &rowDef().pending.borders[m_borderSide];
}

// Puts the cursor where text of a table `level` deep goes: tables deeper than that end,
// missing ones begin, a new row or cell starts.
void Reader::placeFor(int level)
{
    while (int(m_tables.size()) > level)
        closeTable();
    for (int l = 1; l <= level; ++l) {
        if (int(m_tables.size()) < l)
            openTable(); // in the cell of the table around it, where the cursor is
        TableState *t = &m_tables[size_t(l - 1)];
        const bool newRow = !t->rowOpen;
        if (newRow || t->entered != t->cell) {
            // The cursor moves to another cell: tables in the one it leaves are done.
            while (int(m_tables.size()) > l)
                closeTable();
            t = &m_tables.back();
        }
        if (newRow) {
            if (t->row + 1 >= MaxRowsPerTable) {
                closeTable();
                openTable();
                t = &m_tables.back();
            } else {
                t->table->appendRows(1);
                m_cellBudget -= t->table->columns();
                ++t->row;
                t->cell = 0;
                t->entered = -1;
                t->rowOpen = true;
                mapRow(*t, m_rowDefs[size_t(l - 1)]);
            }
        }
        if (t->entered != t->cell) {
            const int column = columnOf(*t, t->cell);
            if (column >= t->table->columns()) {
                m_cellBudget -= qint64(column + 1 - t->table->columns()) * t->table->rows();
                t->table->appendColumns(column + 1 - t->table->columns());
            }
            // The row being read is the table's last and its later cells are still empty
            // (one position each): the cell's end is counted from the table's end. Asking
            // the table for the cell would rebuild its grid, for every row again.
            const int end = t->table->lastPosition() - (t->table->columns() - 1 - column);
            m_cursor.setPosition(end);
            // A cell entered again (more cells than columns) goes on after its text.
            m_fresh = m_cursor.block().position() == end && m_cursor.block().length() == 1;
            t->entered = t->cell;
            m_blockOpen = false;
        }
    }
}

void Reader::openTable()
{
    const int level = int(m_tables.size()) + 1;
    const RowDef &def = m_rowDefs[size_t(level - 1)];
    const int columns = qBound(1, int(def.cells.size()), MaxColumns);
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(def.gap / TwipsPerPixel);
    format.setMargin(0);
    if (m_blockOpen && !m_fresh) {
        // A table begins after the paragraph it interrupts.
        m_blockOpen = false;
    }
    TableState t;
    if (def.fresh) {
        for (const CellDef &c : def.cells) {
            if (!t.grid.empty() && c.right <= t.grid.back()) {
                t.grid.clear();
                break;
            }
            t.grid.push_back(c.right);
        }
    }
    t.table = m_cursor.insertTable(1, columns, format);
    m_cellBudget -= columns;
    t.entered = 0;
    m_fresh = true;
    m_blockOpen = false;
    m_tables.push_back(t);
}

void Reader::closeTable()
{
    TableState t = m_tables.back();
    if (t.rowOpen && t.entered >= 0)
        finishRow(m_tables.back(), m_rowDefs[m_tables.size() - 1]);
    m_tables.pop_back();
    if (m_tables.empty()) {
        m_cursor = QTextCursor(m_doc);
        m_cursor.movePosition(QTextCursor::End);
    } else {
        const TableState &outer = m_tables.back();
        m_cursor = outer.table->cellAt(outer.row, columnOf(outer, outer.cell)).lastCursorPosition();
    }
    m_fresh = true;
    m_blockOpen = false;
}

void Reader::endCell(int level)
{
    flushRun();
    if (m_cellBudget <= 0) {
        // No more tables: a cell ends as a tab, as in plain text.
        if (m_blockOpen)
            character(u'\t');
        return;
    }
    // The cell's paragraph belongs to the table the cell ends, whatever it said itself.
    m_forceLevel = level;
    endParagraph();
    m_forceLevel = -1;
    while (int(m_tables.size()) > level)
        closeTable();
    if (int(m_tables.size()) >= level) {
        TableState &t = m_tables[size_t(level - 1)];
        ++t.cell;
    }
}

void Reader::endRow(int level)
{
    flushRun();
    m_pendingTabs = 0;
    if (m_blockOpen)
        endParagraph();
    if (int(m_tables.size()) < level)
        return;
    while (int(m_tables.size()) > level)
        closeTable();
    TableState &t = m_tables.back();
    if (t.rowOpen)
        finishRow(t, m_rowDefs[size_t(level - 1)]);
    m_rowDefs[size_t(level - 1)].fresh = false;
}

// The row's cells take their widths, borders, shading and merges from its definition.
void Reader::finishRow(TableState &t, const RowDef &def)
{
    t.rowOpen = false;
    QTextTable *table = t.table;
    // Cells of the definition that have a column of their own in the table.
    int n = 0;
    while (n < int(def.cells.size()) && columnOf(t, n) < table->columns() &&
           (n == 0 || columnOf(t, n) > columnOf(t, n - 1)))
        ++n;
    if (!rowHasFormat(t, def, n))
        return; // nothing to give the cells; the table's grid need not be looked at
    if (!t.formatted && !def.cells.empty()) {
        t.formatted = true;
        setColumnWidths(table, def);
    }
    for (int i = 0; i < n; ++i) {
        const int column = columnOf(t, i);
        QTextTableCell cell = table->cellAt(t.row, column);
        if (cell.row() != t.row || cell.column() != column)
            continue;
        QTextTableCellFormat f = cell.format().toTableCellFormat();
        if (cellFormat(def.cells[size_t(i)], f))
            cell.setFormat(f);
    }
    mergeRowCells(t, def, n);
}

bool Reader::rowHasFormat(const TableState &t, const RowDef &def, int n) const
{
    bool anything = !t.formatted;
    for (const auto &c : t.cols)
        anything = anything || c.second > 1;
    for (int i = 0; i < n && !anything; ++i) {
        const CellDef &c = def.cells[size_t(i)];
        anything = c.background || c.vAlign || c.mergeFirst || c.vMerged || c.borders[0].style ||
                   c.borders[1].style || c.borders[2].style || c.borders[3].style;
    }
    return anything;
}

void Reader::setColumnWidths(QTextTable *table, const RowDef &def)
{
    QTextTableFormat format = table->format();
    QList<QTextLength> widths;
    int left = 0;
    for (const CellDef &c : def.cells) {
        widths << QTextLength(QTextLength::FixedLength,
                              std::max(1, c.right - left) / TwipsPerPixel);
        left = c.right;
    }
    while (widths.size() < table->columns())
        widths << QTextLength();
    widths.resize(table->columns());
    format.setColumnWidthConstraints(widths);
    format.setCellPadding(def.gap / TwipsPerPixel);
    table->setFormat(format);
}

// A cell's shading, borders and vertical alignment onto its format; false when it has none.
bool Reader::cellFormat(const CellDef &c, QTextTableCellFormat &f) const
{
    bool changed = false;
    if (c.background > 0 && size_t(c.background) < m_colors.size() &&
        m_colors[size_t(c.background)].isValid()) {
        f.setBackground(m_colors[size_t(c.background)]);
        changed = true;
    }
    for (int side = 0; side < 4; ++side) {
        const Border &b = c.borders[side];
        if (b.style == 0)
            continue;
        const qreal width = std::max<qreal>(1, b.width / TwipsPerPixel);
        const QColor color =
            b.color > 0 && size_t(b.color) < m_colors.size() && m_colors[size_t(b.color)].isValid()
                ? m_colors[size_t(b.color)]
                : QColor(Qt::black);
        const auto style = QTextFrameFormat::BorderStyle(b.style);
        switch (side) {
        case 0:
            f.setTopBorder(width);
            f.setTopBorderStyle(style);
            f.setTopBorderBrush(color);
            break;
        case 1:
            f.setLeftBorder(width);
            f.setLeftBorderStyle(style);
            f.setLeftBorderBrush(color);
            break;
        case 2:
            f.setBottomBorder(width);
            f.setBottomBorderStyle(style);
            f.setBottomBorderBrush(color);
            break;
        default:
            f.setRightBorder(width);
            f.setRightBorderStyle(style);
            f.setRightBorderBrush(color);
            break;
        }
        changed = true;
    }
    if (c.vAlign) {
        f.setVerticalAlignment(c.vAlign == 1 ? QTextCharFormat::AlignMiddle
                                             : QTextCharFormat::AlignBottom);
        changed = true;
    }
    return changed;
}

// Merges: across first (wider cells, or a first cell and the merged ones after it), then
// down.
void Reader::mergeRowCells(const TableState &t, const RowDef &def, int n)
{
    QTextTable *table = t.table;
    for (int i = 0; i < n; ++i) {
        const int column = columnOf(t, i);
        int span = i < int(t.cols.size()) ? t.cols[size_t(i)].second : 1;
        if (def.cells[size_t(i)].mergeFirst) {
            while (i + 1 < n && def.cells[size_t(i + 1)].merged) {
                ++i;
                span = columnOf(t, i) + (i < int(t.cols.size()) ? t.cols[size_t(i)].second : 1) -
                       column;
            }
        }
        if (span > 1)
            table->mergeCells(t.row, column, 1, std::min(span, table->columns() - column));
    }
    if (t.row > 0) {
        for (int i = 0; i < n; ++i) {
            if (!def.cells[size_t(i)].vMerged)
                continue;
            const int column = columnOf(t, i);
            const QTextTableCell above = table->cellAt(t.row - 1, column);
            const QTextTableCell here = table->cellAt(t.row, column);
            if (!above.isValid() || above.column() != column || here.row() != t.row ||
                here.column() != column || here.columnSpan() != above.columnSpan())
                continue;
            table->mergeCells(above.row(), column, t.row - above.row() + 1, above.columnSpan());
        }
    }
}

} // namespace kv::rtf
