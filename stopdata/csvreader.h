// Splits CSV text into rows and cells, reading it in pieces, for the
// spreadsheet table and for the files of a timetable feed alike.
//
// Cells are separated by one byte (";", "," or a tab); a cell that begins
// with '"' is quoted as RFC 4180 has it, '"' doubled inside, and may then
// hold the separator and line breaks.  After its closing quote comes the
// separator or the line end, or, where the caller allows them, blanks and
// tabs before it, which are passed over; a cell that begins with a blank is
// unquoted, its quotes part of it.  How rows end is a rule the caller
// sets: any of LF, CRLF and CR alone (for a header row, whose end decides
// for the rest), LF or CRLF, or CR alone; a line break the rule does not
// take stays part of its cell.
//
// Memory is bounded whatever the text: the bytes pass through a buffer of
// a fixed size, of each row only the first cells the caller asks for are
// kept, each only up to a limit, and the rest is counted, not stored.  A row
// within the buffer costs no copy: its cells point into the buffer.  Only
// cells of a row that a refill of the buffer splits, and quoted cells with
// doubled quotes, are copied, into a scratch space of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stopdata {

// Fills buffer with up to size bytes of the text and gives how many; 0 at
// its end.  It is not called again after it gave 0.
using CsvSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// A text in memory as a source.  The text must outlive the source.
CsvSource CsvTextSource(std::string_view text);

// Which line breaks end a row.
enum class CsvLineEnd {
    Any,       // LF, CRLF or CR alone
    LfOrCrlf,  // CR alone is part of its cell
    CrAlone,   // LF is part of its cell, and CRLF is CR alone, then LF
};

// What may stand between a closing quote and the separator or line end
// after it; anything else is text after the quote, a fault.
enum class CsvAfterQuote {
    Nothing,  // RFC 4180: a blank is text too
    Blanks,   // blanks and tabs, passed over as blanks around values are
};

// How a row ended.
enum class CsvRowEnd { Lf, CrLf, Cr, EndOfText };

inline constexpr std::size_t CsvBufferBytes = std::size_t{1} << 20;

inline constexpr const char* CsvQuoteNotClosed = "Anführungszeichen nicht geschlossen";
inline constexpr const char* CsvTextAfterQuote = "Text nach dem schließenden Anführungszeichen";

class CsvReader {
public:
    // keptCells: how many cells of a row are kept (the rest are counted);
    // maxCellBytes: a kept cell holds at most this and one byte more, so
    // that a cell of more bytes shows as cut; afterQuote: what may stand
    // after a closing quote.
    CsvReader(CsvSource source, char separator, std::size_t keptCells, std::size_t maxCellBytes,
              std::size_t bufferBytes = CsvBufferBytes, CsvAfterQuote afterQuote = CsvAfterQuote::Nothing);

    // The rule for the rows from the next one on; Any at first.
    void SetLineEnd(CsvLineEnd lineEnd);
    // How many cells are kept from the next row on: a file's header row
    // tells how many its rows have.
    void SetKeptCells(std::size_t keptCells);

    // Reads the next row; false when the text has ended.  A text that ends
    // with a line end has no empty row after it.  What the row holds is
    // valid until the next call.
    bool Next();

    // The first keptCells cells of the row, or fewer when it has fewer;
    // a cell of more than maxCellBytes bytes is cut to maxCellBytes + 1.
    std::span<const std::string_view> Cells() const { return cells_; }
    // How many cells the row has (at least 1: an empty line is one empty
    // cell).
    std::size_t CellCount() const { return count_; }
    // The first cell beyond the kept ones that holds anything ('""' holds
    // nothing), counted from 0, or npos.
    std::size_t FirstFilledBeyond() const { return firstFilledBeyond_; }
    // The first fault in the row (CsvQuoteNotClosed or CsvTextAfterQuote),
    // or nullptr, and its cell, counted from 0.  A quote not closed takes
    // the rest of the text into its cell.
    const char* Fault() const { return fault_; }
    std::size_t FaultColumn() const { return faultColumn_; }
    CsvRowEnd Ending() const { return ending_; }
    // Whether an unquoted cell holds a line break that the rule did not
    // take as a row's end (CR alone in an LF table, LF in a CR table): a
    // sign that the rows end otherwise than the header row.
    bool StrayLineBreak() const { return strayLineBreak_; }
    // The line the row begins on, from 1; lines are counted by LF, or by
    // CR where CR alone ends the rows, line breaks inside quotes included.
    std::uint64_t Line() const { return line_; }
    // Where the row begins in the text, and where it ends (after its line
    // end), in bytes; RowEnd is also how far the text has been read, for a
    // progress display.
    std::uint64_t RowBegin() const { return rowBegin_; }
    std::uint64_t RowEnd() const { return base_ + pos_; }

private:
    // Where a kept cell's bytes lie: in the buffer or in the scratch space.
    struct Span {
        std::size_t offset = 0;
        std::size_t size = 0;
        bool inScratch = false;
    };

    bool ReadPlainRow();
    void ReadRow();
    bool Available();
    bool Fill();
    void Append(std::size_t offset, std::size_t size);
    void AppendByte(char c);
    void AppendToScratch(Span& span, std::string_view bytes);
    void SetFault(const char* what);
    bool ReadQuoted();
    void PassBlanks();
    bool ReadUnquoted(bool afterQuote);
    void EndRow(CsvRowEnd ending);

    CsvSource source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t base_ = 0;  // where buffer_[0] lies in the text
    bool sourceEnded_ = false;

    char separator_;
    CsvAfterQuote afterQuote_;
    CsvLineEnd lineEnd_ = CsvLineEnd::Any;
    bool special_[256] = {};  // the bytes that stop an unquoted cell
    std::size_t keptCells_;
    std::size_t maxCellBytes_;

    std::vector<Span> spans_;
    std::vector<std::string_view> cells_;
    std::string scratch_;
    std::size_t count_ = 0;
    bool filled_ = false;  // whether the cell being read holds anything
    std::size_t firstFilledBeyond_ = std::string_view::npos;
    const char* fault_ = nullptr;
    std::size_t faultColumn_ = 0;
    CsvRowEnd ending_ = CsvRowEnd::EndOfText;
    bool strayLineBreak_ = false;
    std::uint64_t line_ = 1;
    std::uint64_t nextLine_ = 1;
    std::uint64_t rowBegin_ = 0;
};

}  // namespace stopdata
