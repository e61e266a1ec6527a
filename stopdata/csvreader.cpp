#include "csvreader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stopdata {

CsvSource CsvTextSource(std::string_view text)
{
    return [text](char* buffer, std::size_t size) mutable {
        const std::size_t n = std::min(size, text.size());
        if (n > 0)
            std::memcpy(buffer, text.data(), n);
        text.remove_prefix(n);
        return n;
    };
}

CsvReader::CsvReader(CsvSource source, char separator, std::size_t keptCells, std::size_t maxCellBytes,
                     std::size_t bufferBytes, CsvAfterQuote afterQuote)
    : source_(std::move(source)),
      buffer_(std::max<std::size_t>(bufferBytes, 1)),
      separator_(separator),
      afterQuote_(afterQuote),
      keptCells_(keptCells),
      maxCellBytes_(maxCellBytes)
{
    // LF stops an unquoted cell under every rule: where it ends no row,
    // it is told as a stray line break.
    for (char c : {separator, '\n', '\r'})
        special_[static_cast<unsigned char>(c)] = true;
}

void CsvReader::SetLineEnd(CsvLineEnd lineEnd)
{
    lineEnd_ = lineEnd;
}

void CsvReader::SetKeptCells(std::size_t keptCells)
{
    keptCells_ = keptCells;
}

bool CsvReader::Available()
{
    return pos_ < end_ || Fill();
}

// Called only when every byte of the buffer has been read: the cells of
// the row that point into it move to the scratch space, and the buffer
// takes the next piece.
bool CsvReader::Fill()
{
    if (sourceEnded_)
        return false;
    for (Span& span : spans_) {
        if (!span.inScratch) {
            const std::size_t at = scratch_.size();
            scratch_.append(buffer_.data() + span.offset, span.size);
            span = {at, span.size, true};
        }
    }
    base_ += end_;
    pos_ = 0;
    end_ = source_(buffer_.data(), buffer_.size());
    sourceEnded_ = end_ == 0;
    return end_ > 0;
}

// Adds bytes of the buffer to the cell being read: a kept cell grows where
// it lies as long as its bytes follow each other in the buffer, else it
// moves to the end of the scratch space and grows there.
void CsvReader::Append(std::size_t offset, std::size_t size)
{
    if (size == 0)
        return;
    filled_ = true;
    if (count_ > keptCells_)
        return;
    Span& span = spans_.back();
    size = std::min(size, maxCellBytes_ + 1 - span.size);
    if (size == 0)
        return;
    if (!span.inScratch && (span.size == 0 || span.offset + span.size == offset)) {
        if (span.size == 0)
            span.offset = offset;
        span.size += size;
        return;
    }
    AppendToScratch(span, std::string_view(buffer_.data() + offset, size));
}

// A line break that the buffer no longer holds, as it was refilled after it.
void CsvReader::AppendByte(char c)
{
    filled_ = true;
    if (count_ > keptCells_)
        return;
    Span& span = spans_.back();
    if (span.size <= maxCellBytes_)
        AppendToScratch(span, std::string_view(&c, 1));
}

void CsvReader::AppendToScratch(Span& span, std::string_view bytes)
{
    if (!span.inScratch || span.offset + span.size != scratch_.size()) {
        // A cell that lies elsewhere; it is at most maxCellBytes + 1 long.
        const std::string moved((span.inScratch ? scratch_.data() : buffer_.data()) + span.offset, span.size);
        span = {scratch_.size(), span.size, true};
        scratch_ += moved;
    }
    scratch_ += bytes;
    span.size += bytes.size();
}

void CsvReader::SetFault(const char* what)
{
    if (!fault_) {
        fault_ = what;
        faultColumn_ = count_ - 1;
    }
}

void CsvReader::EndRow(CsvRowEnd ending)
{
    ending_ = ending;
    if (ending != CsvRowEnd::EndOfText)
        ++nextLine_;
}

namespace {

// A blank or tab that may follow a closing quote, unless it separates the
// cells.
bool BlankAfterQuote(char c, char separator)
{
    return (c == ' ' || c == '\t') && c != separator;
}

// Finds the bytes that may end a cell or a quoted text (the separator, LF,
// CR and '"') from a place on, 64 bytes at a time: one mask of them, read
// bit by bit, serves all the cells of a row as long as a timetable's.  A
// mask of the separators alone counts the cells up to a line end at once.
class Marks {
public:
    Marks(const char* begin, const char* end, char separator) : base_(begin), end_(end), separator_(separator) {}

    // The first mark from p on (p not before any place asked for before),
    // or end.
    const char* Next(const char* p)
    {
        for (;;) {
            const auto offset = static_cast<std::size_t>(p - base_);
            if (offset < size_) {
                if (const std::uint64_t rest = (separators_ | others_) >> offset)
                    return p + std::countr_zero(rest);
                p = base_ + size_;
            }
            if (p >= end_)
                return end_;
            Load(p);
        }
    }

    // The first LF, CR or '"' from p on, or end, as Next has it; adds the
    // separators before it to separators.
    const char* NextOther(const char* p, std::size_t& separators)
    {
        for (;;) {
            const auto offset = static_cast<std::size_t>(p - base_);
            if (offset < size_) {
                std::uint64_t before = separators_ >> offset;
                const std::uint64_t rest = others_ >> offset;
                const int at = rest ? std::countr_zero(rest) : 64;
                // A row has few separators: one step each, rather than a
                // popcount that a build for any x86-64 makes a call.
                for (; before && std::countr_zero(before) < at; before &= before - 1)
                    ++separators;
                if (rest)
                    return p + at;
                p = base_ + size_;
            }
            if (p >= end_)
                return end_;
            Load(p);
        }
    }

private:
    void Load(const char* p)
    {
        base_ = p;
        size_ = std::min<std::size_t>(64, static_cast<std::size_t>(end_ - p));
        separators_ = others_ = 0;
        std::size_t k = 0;
#if defined(__SSE2__)
        if (size_ == 64) {
            const __m128i separator = _mm_set1_epi8(separator_);
            const __m128i lf = _mm_set1_epi8('\n');
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i quote = _mm_set1_epi8('"');
            for (; k < 64; k += 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
                const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)),
                                                   _mm_cmpeq_epi8(block, quote));
                separators_ |= Bits(_mm_cmpeq_epi8(block, separator)) << k;
                others_ |= Bits(other) << k;
            }
        }
#endif
        for (; k < size_; ++k) {
            const char c = p[k];
            if (c == separator_)
                separators_ |= std::uint64_t{1} << k;
            else if (c == '\n' || c == '\r' || c == '"')
                others_ |= std::uint64_t{1} << k;
        }
    }
#if defined(__SSE2__)
    static std::uint64_t Bits(__m128i hit) { return static_cast<std::uint16_t>(_mm_movemask_epi8(hit)); }
#endif

    const char* base_;
    const char* const end_;
    const char separator_;
    std::size_t size_ = 0;
    std::uint64_t separators_ = 0;
    std::uint64_t others_ = 0;  // LF, CR and '"'

};

}  // namespace

// Reads a row that lies whole in the buffer and holds only what most rows
// hold: cells unquoted or quoted without a quote or line break inside, and
// the line end of the rule.  Its cells point into the buffer at once.
// Anything else gives false, and the row is read again byte by byte;
// nothing of it has been taken then but its cells.
bool CsvReader::ReadPlainRow()
{
    if (lineEnd_ == CsvLineEnd::Any)
        return false;
    const char lineBreak = lineEnd_ == CsvLineEnd::CrAlone ? '\r' : '\n';
    const char* const begin = buffer_.data();
    const char* const end = begin + end_;
    Marks marks(begin + pos_, end, separator_);
    const char* p = begin + pos_;
    for (;;) {
        const std::size_t column = count_++;
        const char* from = p;
        std::size_t separators = 0;
        const char* to = nullptr;
        if (column >= keptCells_ && firstFilledBeyond_ != std::string_view::npos &&
            (to = marks.NextOther(p, separators)) < end && *to != '"') {
            // Nothing more of the row is kept or looked for: its cells up
            // to the line end are counted, not read one by one.
            count_ += separators;
            p = to;
        } else if (to = marks.Next(p); to < end && to == from && *to == '"') {
            // Quoted: up to the next quote, which must close it.
            ++from;
            for (to = marks.Next(from); to < end && *to != '"'; to = marks.Next(to + 1))
                if (*to == lineBreak)
                    return false;
            if (to == end)
                return false;
            p = to + 1;
            if (afterQuote_ == CsvAfterQuote::Blanks)
                while (p < end && BlankAfterQuote(*p, separator_))
                    ++p;
        } else {
            // A quote inside an unquoted cell is part of it.
            while (to < end && *to == '"')
                to = marks.Next(to + 1);
            p = to;
        }
        if (p >= end)
            return false;
        const auto size = static_cast<std::size_t>(to - from);
        if (column < keptCells_)
            cells_.emplace_back(from, std::min(size, maxCellBytes_ + 1));
        else if (size > 0 && firstFilledBeyond_ == std::string_view::npos)
            firstFilledBeyond_ = column;
        const char c = *p++;
        if (c == separator_)
            continue;
        CsvRowEnd ending = CsvRowEnd::Lf;
        if (c == '\r' && c == lineBreak) {
            ending = CsvRowEnd::Cr;
        } else if (c == '\r' && p < end && *p == '\n') {
            ++p;
            ending = CsvRowEnd::CrLf;
        } else if (c != lineBreak) {
            return false;
        }
        pos_ = static_cast<std::size_t>(p - begin);
        EndRow(ending);
        return true;
    }
}

bool CsvReader::Next()
{
    spans_.clear();
    cells_.clear();
    scratch_.clear();
    count_ = 0;
    firstFilledBeyond_ = std::string_view::npos;
    fault_ = nullptr;
    faultColumn_ = 0;
    strayLineBreak_ = false;
    if (!Available())
        return false;
    rowBegin_ = base_ + pos_;
    line_ = nextLine_;
    if (ReadPlainRow())
        return true;
    cells_.clear();
    count_ = 0;
    firstFilledBeyond_ = std::string_view::npos;
    ReadRow();
    for (const Span& span : spans_)
        cells_.emplace_back((span.inScratch ? scratch_.data() : buffer_.data()) + span.offset, span.size);
    return true;
}

// Reads the row at pos_ byte by byte, through refills of the buffer.
void CsvReader::ReadRow()
{
    for (bool more = true; more;) {
        if (++count_ <= keptCells_)
            spans_.emplace_back();
        filled_ = false;
        if (Available() && buffer_[pos_] == '"') {
            ++pos_;
            more = ReadQuoted();
        } else {
            more = ReadUnquoted(false);
        }
        if (count_ > keptCells_ && filled_ && firstFilledBeyond_ == std::string_view::npos)
            firstFilledBeyond_ = count_ - 1;
    }
}

// Reads a quoted cell from after its opening quote; true when a separator
// follows it, false when its row has ended.
bool CsvReader::ReadQuoted()
{
    const char lineBreak = lineEnd_ == CsvLineEnd::CrAlone ? '\r' : '\n';
    for (;;) {
        if (pos_ == end_ && !Fill()) {
            SetFault(CsvQuoteNotClosed);
            EndRow(CsvRowEnd::EndOfText);
            return false;
        }
        const char* from = buffer_.data() + pos_;
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', end_ - pos_));
        const std::size_t part = quote ? static_cast<std::size_t>(quote - from) : end_ - pos_;
        nextLine_ += static_cast<std::uint64_t>(std::count(from, from + part, lineBreak));
        Append(pos_, part);
        pos_ += part;
        if (!quote)
            continue;
        ++pos_;
        if (!Available()) {
            EndRow(CsvRowEnd::EndOfText);
            return false;
        }
        if (buffer_[pos_] != '"') {
            PassBlanks();
            return ReadUnquoted(true);
        }
        Append(pos_, 1);  // a doubled quote stands for one
        ++pos_;
    }
}

// Passes over the blanks after a closing quote, where they are allowed.
void CsvReader::PassBlanks()
{
    if (afterQuote_ == CsvAfterQuote::Blanks)
        while (Available() && BlankAfterQuote(buffer_[pos_], separator_))
            ++pos_;
}

// Reads an unquoted cell, or what follows the closing quote of a quoted
// one, which should be nothing; true when a separator ends it, false when
// its row has ended.
bool CsvReader::ReadUnquoted(bool afterQuote)
{
    for (;;) {
        const char* buffer = buffer_.data();
        const std::size_t end = end_;
        std::size_t at = pos_;
        while (at < end && !special_[static_cast<unsigned char>(buffer[at])])
            ++at;
        if (at > pos_) {
            if (afterQuote)
                SetFault(CsvTextAfterQuote);
            Append(pos_, at - pos_);
            pos_ = at;
        }
        if (at == end) {
            if (!Fill()) {
                EndRow(CsvRowEnd::EndOfText);
                return false;
            }
            continue;
        }
        const char c = buffer[pos_++];
        if (c == separator_)
            return true;
        bool refilled = false;
        if (c == '\n') {
            if (lineEnd_ != CsvLineEnd::CrAlone) {
                EndRow(CsvRowEnd::Lf);
                return false;
            }
        } else if (lineEnd_ == CsvLineEnd::CrAlone) {
            EndRow(CsvRowEnd::Cr);
            return false;
        } else {
            refilled = pos_ == end_;
            if (Available() && buffer_[pos_] == '\n') {
                ++pos_;
                EndRow(CsvRowEnd::CrLf);
                return false;
            }
            if (lineEnd_ == CsvLineEnd::Any) {
                EndRow(CsvRowEnd::Cr);
                return false;
            }
        }
        // A line break that ends no row under the rule: part of the cell.
        strayLineBreak_ = true;
        if (afterQuote)
            SetFault(CsvTextAfterQuote);
        if (refilled)
            AppendByte(c);
        else
            Append(pos_ - 1, 1);
    }
}

}  // namespace stopdata
