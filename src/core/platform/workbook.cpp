#include "core/platform/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <system_error>

#include "core/platform/files.h"
#include "core/platform/numbers.h"

namespace velmaro {
namespace {

std::string sheetName(const std::string& name) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < name.size() && chars < 31;) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        std::string ch = name.substr(i, len);
        if (ch.size() == 1 && std::string_view("[]:*?/\\").find(ch[0]) != std::string_view::npos) ch = "_";
        out += ch;
        i += len;
        ++chars;
    }
    // A sheet name may not be empty nor begin or end with an apostrophe.
    if (out.empty()) out = "Sheet1";
    if (out.front() == '\'') out.front() = '_';
    if (out.back() == '\'') out.back() = '_';
    return out;
}

std::size_t displayLength(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The edges of a block outline a cell lies on.
enum Edge : unsigned { kLeft = 1, kTop = 2, kBottom = 4, kRight = 8 };

// The thin line drawn along each edge of a block outline.
struct EdgeLine {
    Edge edge;
    void (*draw)(lxw_format*, std::uint8_t);
};
constexpr EdgeLine kEdgeLines[] = {
    {kLeft, format_set_left}, {kTop, format_set_top}, {kBottom, format_set_bottom}, {kRight, format_set_right}};

// The alignment of each column alignment but General.
struct Alignment {
    Sheet::Align align;
    std::uint8_t format;
};
constexpr Alignment kAlignments[] = {{Sheet::Align::Left, LXW_ALIGN_LEFT},
                                     {Sheet::Align::Centre, LXW_ALIGN_CENTER},
                                     {Sheet::Align::Right, LXW_ALIGN_RIGHT}};

// How a cell looks.
struct Look {
    bool title = false, bold = false, centred = false;
    Sheet::Align align = Sheet::Align::General;
    std::optional<std::uint32_t> fill;
    unsigned edges = 0; // block outline
    bool operator==(const Look&) const = default;
};

// One format per distinct look, made on first use.
class LookFormats {
public:
    LookFormats(lxw_workbook* book, const Sheet& sheet) : book_(book), sheet_(sheet) {}

    lxw_format* formatFor(const Look& look) {
        for (const auto& [known, format] : formats_)
            if (known == look) return format;
        lxw_format* f = makeFormat(look);
        formats_.emplace_back(look, f);
        return f;
    }

private:
    lxw_format* makeFormat(const Look& look) const {
        lxw_format* f = workbook_add_format(book_);
        if (look.title || look.bold) format_set_bold(f);
        const std::optional<std::uint32_t> fill =
            look.title ? std::optional<std::uint32_t>(sheet_.titleColor) : look.fill;
        if (fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, static_cast<lxw_color_t>(*fill));
        }
        if (sheet_.gridLines) format_set_border(f, LXW_BORDER_THIN);
        for (const EdgeLine& line : kEdgeLines)
            if (look.edges & line.edge) line.draw(f, LXW_BORDER_THIN);
        const Sheet::Align align = look.centred ? Sheet::Align::Centre : look.align;
        for (const Alignment& a : kAlignments)
            if (a.align == align) format_set_align(f, a.format);
        return f;
    }

    lxw_workbook* book_;
    const Sheet& sheet_;
    std::vector<std::pair<Look, lxw_format*>> formats_;
};

// The table's columns: the sheet's own count, or more when a row holds more cells.
int columnCount(const Sheet& sheet) {
    int columns = sheet.columnCount;
    for (const SheetRow& row : sheet.rows) columns = std::max(columns, static_cast<int>(row.cells.size()));
    return columns;
}

// Which edges of the sheet's block outlines each cell lies on.
class BlockOutlines {
public:
    BlockOutlines(const Sheet& sheet, int columns) : rowEdges_(sheet.rows.size(), 0), columns_(columns) {
        for (const Sheet::Block& block : sheet.outlinedBlocks) {
            for (std::size_t r = block.firstRow; r <= block.lastRow && r < rowEdges_.size(); ++r) rowEdges_[r] |= kLeft;
            if (block.firstRow < rowEdges_.size()) rowEdges_[block.firstRow] |= kTop;
            if (block.lastRow < rowEdges_.size()) rowEdges_[block.lastRow] |= kBottom;
        }
    }

    // The edges of the cell of row `r` spanning columns firstColumn..lastColumn.
    unsigned cellEdges(std::size_t r, int firstColumn, int lastColumn) const {
        const unsigned row = rowEdges_[r];
        if (!(row & kLeft)) return 0u;
        unsigned edges = row & (kTop | kBottom);
        if (firstColumn == 0) edges |= kLeft;
        if (lastColumn == columns_ - 1) edges |= kRight;
        return edges;
    }

private:
    std::vector<unsigned> rowEdges_; // kTop and kBottom of each row; kLeft = in a block
    int columns_;
};

// Writes the sheet into a new worksheet of `book`: its rows, then the column widths.
class SheetWriter {
public:
    SheetWriter(lxw_workbook* book, const Sheet& sheet)
        : ws_(workbook_add_worksheet(book, sheetName(sheet.name).c_str())), sheet_(sheet), columns_(columnCount(sheet)),
          outlines_(sheet, columns_), formats_(book, sheet), widths_(static_cast<std::size_t>(columns_), 0) {}

    void writeRows() {
        for (std::size_t r = 0; r < sheet_.rows.size(); ++r) {
            const SheetRow& row = sheet_.rows[r];
            if ((row.title || row.merged) && columns_ > 1) {
                writeMergedRow(r);
                continue;
            }
            for (int c = 0; c < columns_; ++c) writeCell(r, c);
        }
    }

    // The sheet's widths, or each column fitted to its longest text.
    void setColumnWidths() {
        for (int c = 0; c < columns_; ++c) {
            const auto i = static_cast<std::size_t>(c);
            const double width = i < sheet_.columnWidths.size()
                                     ? sheet_.columnWidths[i]
                                     : std::clamp<double>(double(widths_[i]) + 2.0, 4.0, 80.0);
            worksheet_set_column(ws_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
        }
    }

private:
    // The row's first cell over every column.
    void writeMergedRow(std::size_t r) {
        const SheetRow& row = sheet_.rows[r];
        const auto rowIndex = static_cast<lxw_row_t>(r);
        const std::string text = row.cells.empty() ? std::string() : row.cells.front().text;
        const Look look{
            row.title, row.bold, !row.title, Sheet::Align::General, row.fill, outlines_.cellEdges(r, 0, columns_ - 1)};
        worksheet_merge_range(ws_, rowIndex, 0, rowIndex, static_cast<lxw_col_t>(columns_ - 1), text.c_str(),
                              formats_.formatFor(look));
    }

    // A cell of the table: a number, a text, or blank (also where the row has no cell).
    void writeCell(std::size_t r, int c) {
        const SheetRow& row = sheet_.rows[r];
        const auto rowIndex = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        const bool present = c < static_cast<int>(row.cells.size());
        const SheetCell* cell = present ? &row.cells[static_cast<std::size_t>(c)] : nullptr;
        Look look{row.title, row.bold, row.merged, columnAlign(c), row.fill, outlines_.cellEdges(r, c, c)};
        if (cell && cell->fill) look.fill = cell->fill;
        lxw_format* format = formats_.formatFor(look);
        if (!cell) {
            worksheet_write_blank(ws_, rowIndex, col, format);
            return;
        }
        widths_[static_cast<std::size_t>(c)] =
            std::max(widths_[static_cast<std::size_t>(c)], displayLength(cell->text));
        const std::optional<double> value = cell->number ? parseDouble(cell->text) : std::nullopt;
        if (value) {
            worksheet_write_number(ws_, rowIndex, col, *value, format);
        } else if (cell->text.empty()) {
            worksheet_write_blank(ws_, rowIndex, col, format);
        } else {
            worksheet_write_string(ws_, rowIndex, col, cell->text.c_str(), format);
        }
    }

    Sheet::Align columnAlign(int c) const {
        const auto i = static_cast<std::size_t>(c);
        return i < sheet_.columnAlign.size() ? sheet_.columnAlign[i] : Sheet::Align::General;
    }

    lxw_worksheet* ws_;
    const Sheet& sheet_;
    int columns_;
    BlockOutlines outlines_;
    LookFormats formats_;
    std::vector<std::size_t> widths_; // the longest text of each column, in characters
};

// Closes the workbook written to `temp` and renames it over `path`; on a failure the
// temporary file is removed.
Status closeWorkbook(lxw_workbook* book, const std::filesystem::path& temp, const std::filesystem::path& path) {
    std::error_code ec;
    const lxw_error err = workbook_close(book);
    if (err != LXW_NO_ERROR) {
        std::filesystem::remove(temp, ec);
        return Status::Error("Не удалось записать файл " + path.string() + ": " + lxw_strerror(err));
    }
    // What is no file stays where it is (files.h).
    if (notAFile(path)) {
        std::filesystem::remove(temp, ec);
        return Status::Error("Не удалось записать файл " + path.string() + ": на его месте не файл");
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return Status::Error("Не удалось записать файл " + path.string());
    }
    return Status::Ok();
}

} // namespace

SheetCell sheetCellFromText(const std::string& text) {
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::size_t intDigits = i - digitsStart;
    bool plain = intDigits > 0 && intDigits <= 15 && !(intDigits > 1 && text[digitsStart] == '0');
    if (plain && i < text.size()) {
        if (text[i] != '.') {
            plain = false;
        } else {
            const std::size_t frac = ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            plain = i > frac && i == text.size();
        }
    }
    SheetCell cell;
    cell.text = text;
    cell.number = plain;
    return cell;
}

Status writeWorkbook(const std::filesystem::path& path, const Sheet& sheet) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    std::error_code ec;
    std::filesystem::remove(temp, ec);

    lxw_workbook* book = workbook_new(temp.c_str());
    if (!book) return Status::Error("Не удалось создать файл " + path.string());
    SheetWriter writer(book, sheet);
    writer.writeRows();
    writer.setColumnWidths();
    return closeWorkbook(book, temp, path);
}

} // namespace velmaro
