#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "csvreader.h"

using namespace stopdata;

namespace {

struct Layout {
    char separator = ',';
    std::size_t keptCells = 3;
    std::size_t maxCellBytes = 8;
    // The rule from the second row on; the first row is read with Any.
    CsvLineEnd lineEnd = CsvLineEnd::LfOrCrlf;
    CsvAfterQuote afterQuote = CsvAfterQuote::Nothing;
};

// A source that gives the text in pieces of at most piece bytes.
CsvSource InPieces(const std::string& text, std::size_t piece)
{
    return [&text, piece, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
        const std::size_t n = std::min({piece, size, text.size() - at});
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return n;
    };
}

const char* EndName(CsvRowEnd end)
{
    switch (end) {
    case CsvRowEnd::Lf: return "LF";
    case CsvRowEnd::CrLf: return "CRLF";
    case CsvRowEnd::Cr: return "CR";
    case CsvRowEnd::EndOfText: return "end";
    }
    return "?";
}

// Every row as one line: its line number, its cells, how many it has, the
// first filled one beyond those kept, its fault, how it ended, whether a
// line break strayed into a cell, and its bytes in the text.
std::vector<std::string> Rows(const std::string& text, const Layout& layout, std::size_t piece,
                              std::size_t bufferBytes)
{
    CsvReader reader(InPieces(text, piece), layout.separator, layout.keptCells, layout.maxCellBytes, bufferBytes,
                     layout.afterQuote);
    std::vector<std::string> rows;
    while (reader.Next()) {
        // Appended piece by piece: "L" + std::to_string(...) draws a false
        // -Wrestrict from MinGW's GCC 12.
        std::string row = "L";
        row += std::to_string(reader.Line());
        row += " [";
        for (std::size_t k = 0; k < reader.Cells().size(); ++k) {
            if (k > 0)
                row += '|';
            row += reader.Cells()[k];
        }
        row += "] ";
        row += std::to_string(reader.CellCount());
        if (reader.FirstFilledBeyond() != std::string_view::npos)
            row += " beyond " + std::to_string(reader.FirstFilledBeyond());
        if (reader.Fault()) {
            row += ' ';
            row += reader.Fault();
            row += ' ';
            row += std::to_string(reader.FaultColumn());
        }
        row += std::string(" ") + EndName(reader.Ending());
        if (reader.StrayLineBreak())
            row += " stray";
        row += " @" + std::to_string(reader.RowBegin()) + "-" + std::to_string(reader.RowEnd());
        rows.push_back(row);
        reader.SetLineEnd(layout.lineEnd);
    }
    return rows;
}

TEST(CsvReader, SplitsRowsAndCellsAlikeInPiecesOfEverySize)
{
    struct Case {
        std::string text;
        std::vector<std::string> rows;
        Layout layout = {};
    };
    const std::string q = std::string(CsvQuoteNotClosed);
    const std::string t = std::string(CsvTextAfterQuote);
    const Layout blanks = {',', 3, 8, CsvLineEnd::LfOrCrlf, CsvAfterQuote::Blanks};
    const Case cases[] = {
        {"", {}},
        {"a,b,c\nd,e\n", {"L1 [a|b|c] 3 LF @0-6", "L2 [d|e] 2 LF @6-10"}},
        {"a", {"L1 [a] 1 end @0-1"}},
        {"a,", {"L1 [a|] 2 end @0-2"}},
        {"\n\n", {"L1 [] 1 LF @0-1", "L2 [] 1 LF @1-2"}},
        // Quotes: separators, doubled quotes and line breaks inside; the
        // lines are counted with the breaks inside quotes.
        {"\"a,b\",\"c\"\"d\",\"\"\n", {"L1 [a,b|c\"d|] 3 LF @0-16"}},
        {"\"x\ny\",1\r\nz,2\n", {"L1 [x\ny|1] 2 CRLF @0-9", "L3 [z|2] 2 LF @9-13"}},
        {"\"\"\"\"", {"L1 [\"] 1 end @0-4"}},
        {"a\"b,c", {"L1 [a\"b|c] 2 end @0-5"}},
        // Line ends: the first row takes any; then LF or CRLF, and CR
        // alone stays in its cell.
        {"h\ra\rb\r\nc\n", {"L1 [h] 1 CR @0-2", "L2 [a\rb] 1 CRLF stray @2-7", "L3 [c] 1 LF @7-9"}},
        {"h\r\n\r", {"L1 [h] 1 CRLF @0-3", "L2 [\r] 1 end stray @3-4"}},
        {"h\r", {"L1 [h] 1 CR @0-2"}},
        {"h\n\"a\rb\"\r\n", {"L1 [h] 1 LF @0-2", "L2 [a\rb] 1 CRLF @2-9"}},
        // CR alone: LF stays in its cell, CRLF is CR and then LF.
        {"h\ra\nb\r\nc\r\"x\ry\"\r",
         {"L1 [h] 1 CR @0-2", "L2 [a\nb] 1 CR stray @2-6", "L3 [\nc] 1 CR stray @6-9", "L4 [x\ry] 1 CR @9-15"},
         {',', 3, 8, CsvLineEnd::CrAlone}},
        // Faults and their cells.
        {"\"abc", {"L1 [abc] 1 " + q + " 0 end @0-4"}},
        {"a,b,\"c\nd,e\n", {"L1 [a|b|c\nd,e\n] 3 " + q + " 2 end @0-11"}},
        {"a,\"b\"c,d\n", {"L1 [a|bc|d] 3 " + t + " 1 LF @0-9"}},
        {"h\n\"b\"\rc\n", {"L1 [h] 1 LF @0-2", "L2 [b\rc] 1 " + t + " 0 LF stray @2-8"}},
        {"\"a\"\"\"x\"y", {"L1 [a\"x\"y] 1 " + t + " 0 end @0-8"}},
        // A blank after a closing quote is text after it, unless blanks
        // are allowed there: then blanks and tabs are passed over, before
        // a separator, a line end or the end of the text, and any other
        // text is still a fault.
        {"\"a\" ,b\n", {"L1 [a |b] 2 " + t + " 0 LF @0-7"}},
        {"h\n\"a\" ,\"b\"\t,\"c\" \t \n\"d\"  \r\n\"e\" ",
         {"L1 [h] 1 LF @0-2", "L2 [a|b|c] 3 LF @2-19", "L3 [d] 1 CRLF @19-26", "L4 [e] 1 end @26-30"},
         blanks},
        {"\"a\"  \n\"b\"\t\r\n", {"L1 [a] 1 LF @0-6", "L2 [b] 1 CRLF @6-12"}, blanks},
        {"h\n\"a\" x,b\n\"c\" \"d\"\n\"e\" \rf\n",
         {"L1 [h] 1 LF @0-2", "L2 [ax|b] 2 " + t + " 0 LF @2-10", "L3 [c\"d\"] 1 " + t + " 0 LF @10-18",
          "L4 [e\rf] 1 " + t + " 0 LF stray @18-25"},
         blanks},
        // A blank before an opening quote makes the quote part of the cell.
        {"h\n \"a\" ,b\n", {"L1 [h] 1 LF @0-2", "L2 [ \"a\" |b] 2 LF @2-10"}, blanks},
        // Where the tab separates the cells, it is no blank.
        {"\"a\" \tb\n", {"L1 [a|b] 2 LF @0-7"}, {'\t', 3, 8, CsvLineEnd::LfOrCrlf, CsvAfterQuote::Blanks}},
        // Cells longer than the limit are cut to it and one byte more.
        {"abcdefghijk,\"abcd\"\"efgh\"\"ij\"\n", {"L1 [abcdefghi|abcd\"efgh] 2 LF @0-29"}},
        // Only the kept cells are stored; beyond them, the first that holds
        // something is named.
        {"a,b,c,,\"\",e,f\n", {"L1 [a|b|c] 7 beyond 5 LF @0-14"}},
        {"a,b,c,\"\"\n", {"L1 [a|b|c] 4 LF @0-9"}},
        {"a,b,c,,\"e", {"L1 [a|b|c] 5 beyond 4 " + q + " 4 end @0-9"}},
        // Beyond a filled one, the cells are counted up to the line end,
        // a quote or a line break inside one is read as anywhere.
        {"h\na,b,c,d,,e\rf,g\n", {"L1 [h] 1 LF @0-2", "L2 [a|b|c] 7 beyond 3 LF stray @2-17"}},
        {"h\na,b,c,d,\"x,y\",z\r\n", {"L1 [h] 1 LF @0-2", "L2 [a|b|c] 6 beyond 3 CRLF @2-19"}},
        {"a;b,c\tx\n", {"L1 [a|b,c\tx] 2 LF @0-8"}, {';', 3, 8, CsvLineEnd::LfOrCrlf}},
        {"a\tb;c\t\n", {"L1 [a|b;c|] 3 LF @0-7"}, {'\t', 3, 8, CsvLineEnd::LfOrCrlf}},
    };
    for (const Case& c : cases) {
        // One piece into a large buffer, then every piece size into buffers
        // of every size, down to a byte at a time into a buffer of one.
        EXPECT_EQ(Rows(c.text, c.layout, c.text.size() + 1, CsvBufferBytes), c.rows) << c.text;
        for (std::size_t buffer : {1, 2, 3, 5, 64})
            for (std::size_t piece = 1; piece <= c.text.size(); ++piece)
                ASSERT_EQ(Rows(c.text, c.layout, piece, buffer), c.rows)
                    << c.text << " in pieces of " << piece << ", buffer " << buffer;
    }
}

// Rows of cells of every kind and length, the long ones beyond the 64 bytes
// a row is looked at in at once: read from one piece, most rows take the
// quick way; read a byte at a time, none can.  Both give the same rows.
TEST(CsvReader, ReadsRowsAlikeTheQuickWayAndByteByByte)
{
    // Seventy letters in quotes, made without "\"" + ..., which draws a
    // false -Wrestrict from MinGW's GCC 12.
    std::string longQuoted(72, 'h');
    longQuoted.front() = longQuoted.back() = '"';
    const std::vector<std::string> cells = {
        "", "x", std::string(15, 'a'), std::string(16, 'b'), std::string(17, 'c'), std::string(63, 'd'),
        std::string(64, 'e'), std::string(65, 'f'), std::string(200, 'g'), "\"q\"", "\"\"", "\"a,b\"",
        longQuoted, "\"a\"\"b\"", "\"a\nb\"", "\"a\rb\"", "a\"b", "\"a\"b", "a\rb", "\"q\" ", "\"q\"\t \t",
        " \"q\"", "\"q\" b", "\"open",
    };
    const std::vector<std::string> ends = {"\n", "\r\n", "\r", ",", ",", ","};
    std::string text = "header\n";
    std::uint32_t random = 1;
    const auto next = [&random](std::size_t n) {
        random = random * 1103515245 + 12345;
        return (random >> 16) % n;
    };
    for (int k = 0; k < 3000; ++k) {
        const std::string& cell = cells[next(cells.size())];
        // An unclosed quote takes the rest of the text: only at its end.
        if (cell != "\"open")
            text += cell + ends[next(ends.size())];
    }
    text += "\"open";
    for (const CsvLineEnd lineEnd : {CsvLineEnd::LfOrCrlf, CsvLineEnd::CrAlone}) {
        for (const CsvAfterQuote afterQuote : {CsvAfterQuote::Nothing, CsvAfterQuote::Blanks}) {
            const Layout layout = {',', 3, 40, lineEnd, afterQuote};
            const std::vector<std::string> quick = Rows(text, layout, text.size(), CsvBufferBytes);
            EXPECT_EQ(quick, Rows(text, layout, 1, 1));
            EXPECT_EQ(quick, Rows(text, layout, 7, 100));
            EXPECT_GT(quick.size(), 300u);
        }
    }
}

TEST(CsvReader, TextSourceGivesTheWholeText)
{
    const std::string text = "a,\"b\"\"\"\r\nc";
    CsvReader reader(CsvTextSource(text), ',', 2, 100, 3);
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(std::vector<std::string_view>(reader.Cells().begin(), reader.Cells().end()),
              (std::vector<std::string_view>{"a", "b\""}));
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Cells()[0], "c");
    EXPECT_FALSE(reader.Next());
    EXPECT_FALSE(reader.Next());
}

TEST(CsvReader, KeepsAsManyCellsAsTheHeaderRowHas)
{
    const std::string text = "stop_id,stop_name\n1,Zoo,x\n2\n";
    CsvReader reader(CsvTextSource(text), ',', 100, 100);
    ASSERT_TRUE(reader.Next());
    ASSERT_EQ(reader.Cells().size(), 2u);
    reader.SetKeptCells(reader.CellCount());
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(std::vector<std::string_view>(reader.Cells().begin(), reader.Cells().end()),
              (std::vector<std::string_view>{"1", "Zoo"}));
    EXPECT_EQ(reader.CellCount(), 3u);
    EXPECT_EQ(reader.FirstFilledBeyond(), 2u);
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Cells().size(), 1u);
    EXPECT_EQ(reader.Line(), 3u);
}

// The reader is the same code on every system; its memory is measured
// where getrusage tells it.
#ifndef _WIN32
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif

// A line far longer than any buffer: a cell of 48 MB, 16 million empty
// cells, a quoted cell of 16 MB; read with memory of its own that stays
// small, and the row after it is read as ever.
TEST(CsvReader, ReadsALongLineInBoundedMemory)
{
    constexpr std::size_t Long = 48u << 20;
    constexpr std::size_t Many = 16u << 20;
    constexpr std::size_t Quoted = 16u << 20;
    std::size_t given = 0;
    const std::string tail = "\nend,x\n";
    const auto source = [&](char* buffer, std::size_t size) {
        std::size_t n = 0;
        for (; n < size; ++n, ++given) {
            const std::size_t at = given;
            if (at < Long)
                buffer[n] = 'x';
            else if (at < Long + Many)
                buffer[n] = ',';
            else if (at == Long + Many || at == Long + Many + 1 + Quoted)
                buffer[n] = '"';
            else if (at < Long + Many + 1 + Quoted)
                buffer[n] = (at % 2) ? '\n' : 'q';
            else if (at < Long + Many + 2 + Quoted + tail.size())
                buffer[n] = tail[at - (Long + Many + 2 + Quoted)];
            else
                break;
        }
        return n;
    };
#ifndef _WIN32
    const long before = PeakKilobytes();
#endif
    CsvReader reader(source, ',', 2, 1024);
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Cells()[0], std::string(1025, 'x'));
    EXPECT_EQ(reader.Cells()[1], "");
    EXPECT_EQ(reader.CellCount(), Many + 1);
    EXPECT_EQ(reader.FirstFilledBeyond(), Many);
    EXPECT_EQ(reader.Fault(), nullptr);
    EXPECT_EQ(reader.Line(), 1u);
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.Line(), 2u + Quoted / 2);
    EXPECT_EQ(std::vector<std::string_view>(reader.Cells().begin(), reader.Cells().end()),
              (std::vector<std::string_view>{"end", "x"}));
    EXPECT_EQ(reader.RowEnd(), given);
    EXPECT_FALSE(reader.Next());
#ifndef _WIN32
    // The buffer is 1 MiB; a reader that kept the line would need 80 MB.
    EXPECT_LT(PeakKilobytes() - before, 16 * 1024);
#endif
}

}  // namespace
