#include "csvreader.h"

#include <algorithm>
#include <cstring>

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
                     std::size_t bufferBytes)
    : source_(std::move(source)),
      capacity_(std::max<std::size_t>(bufferBytes, 1)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)),
      separator_(separator),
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
            scratch_.append(buffer_.get() + span.offset, span.size);
            span = {at, span.size, true};
        }
    }
    base_ += end_;
    pos_ = 0;
    end_ = source_(buffer_.get(), capacity_);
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
    AppendToScratch(span, std::string_view(buffer_.get() + offset, size));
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
        const std::string moved((span.inScratch ? scratch_.data() : buffer_.get()) + span.offset, span.size);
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
    for (const Span& span : spans_)
        cells_.emplace_back((span.inScratch ? scratch_.data() : buffer_.get()) + span.offset, span.size);
    return true;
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
        const char* from = buffer_.get() + pos_;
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
        if (buffer_[pos_] != '"')
            return ReadUnquoted(true);
        Append(pos_, 1);  // a doubled quote stands for one
        ++pos_;
    }
}

// Reads an unquoted cell, or what follows the closing quote of a quoted
// one, which should be nothing; true when a separator ends it, false when
// its row has ended.
bool CsvReader::ReadUnquoted(bool afterQuote)
{
    for (;;) {
        const char* buffer = buffer_.get();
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
