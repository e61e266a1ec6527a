/*
 * Builds the test feeds and reads them back as text. A feed is a list of name and content pairs,
 * starting from SmallFeed and changed file by file with With. It is written to a folder or packed
 * into a zip, either through libzip or, for one very long file, with headers written by hand
 * around deflate pieces that repeat, so a member of gigabytes needs little memory. SetMethod,
 * SetFlags and SetUncompressedSize patch a finished zip's headers in place. Records renders the
 * table that Choose fills as lines "name|district|lines|vehicle", and Refusal turns the two feed
 * exceptions into prefixed text.
 */
#include "feedtesting.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdio>
#include <stdexcept>
#include <zip.h>
#include <zlib.h>

#include "checkedfile.h"
#include "codepage.h"
#include "testfiles.h"

namespace feedtesting {

// Station A is a parent (location_type 1) whose platforms A1 and A2 carry the stop times, and B
// stands alone. Route T (type 900) runs trips t1 and t2 on service W, route X (type 3) runs x1 on
// service S. The calendar gives W the weekdays and S the weekend, from 20260101 to 20261231.
Files SmallFeed()
{
    return {
        {"agency.txt", "agency_id,agency_name\nBVG,Berliner Verkehrsbetriebe\n"},
        {"stops.txt", "stop_id,stop_name,location_type,parent_station,stop_lat,stop_lon\n"
                      "A,Hauptbahnhof,1,,52.5250,13.3690\n"
                      "A1,Hauptbahnhof Gleis 1,0,A,52.5251,13.3691\n"
                      "A2,Hauptbahnhof Gleis 2,0,A,52.5252,13.3692\n"
                      "B,Invalidenpark,0,,52.5286,13.3767\n"},
        {"routes.txt", "route_id,agency_id,route_short_name,route_type\nT,BVG,M5,900\nX,BVG,N5,3\n"},
        {"trips.txt", "route_id,service_id,trip_id\nT,W,t1\nT,W,t2\nX,S,x1\n"},
        {"stop_times.txt", "trip_id,stop_id\nt1,A1\nt1,B\nt2,A2\nx1,A1\nx1,B\n"},
        {"calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                         "W,1,1,1,1,1,0,0,20260101,20261231\n"
                         "S,0,0,0,0,0,1,1,20260101,20261231\n"},
    };
}

Files With(Files files, const std::string& name, const std::string& content)
{
    // Only the first file of that name is changed. Empty content removes an existing file, but for
    // a name that is not there yet it appends an empty file.
    const auto it = std::find_if(files.begin(), files.end(), [&](const auto& file) { return file.first == name; });
    if (it == files.end())
        files.emplace_back(name, content);
    else if (content.empty())
        files.erase(it);
    else
        it->second = content;
    return files;
}

void WriteFolder(const std::string& folder, const Files& files)
{
    for (const auto& [name, content] : files)
        testfiles::WriteAll(folder + "/" + name, content);
}

std::string ZipOf(const Files& files, bool stored)
{
    const testfiles::TempDir dir;
    const std::string path = dir / "feed.zip";
    int error = 0;
    // ZIP_TRUNCATE makes the archive start from nothing even if the path already holds one.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("zip_open " + std::to_string(error));
    for (const auto& [name, content] : files) {
        // With freep 0 libzip does not take the buffer. It reads content only at zip_close, so
        // files must stay alive until then, which holds because it is borrowed for the whole call.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0 || zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                                  stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
            throw std::runtime_error(std::string("zip_file_add: ") + zip_strerror(zip));
    }
    // The archive is written only here, so its bytes can be read back only after this succeeds.
    if (zip_close(zip) != 0)
        throw std::runtime_error(std::string("zip_close: ") + zip_strerror(zip));
    return testfiles::ReadAll(path);
}

namespace {

// Writes the value's bytes from the lowest up. For example, a std::uint16_t of 0x0208 becomes the
// bytes 08 02.
template <typename Value>
void Put(char* at, Value value)
{
    for (std::size_t k = 0; k < sizeof value; ++k)
        at[k] = static_cast<char>((value >> (8 * k)) & 0xFF);  // little-endian, as zips are
}

template <typename Value>
void Append(std::string& out, Value value)
{
    out.append(sizeof value, '\0');
    Put(out.data() + out.size() - sizeof value, value);
}

// The rows of a long file, as many times as fit in a megabyte, and how
// often those stand in it whole; the rest of its rows after them.
struct Pieces {
    std::string piece;
    std::uint64_t pieces;
    std::string rest;
};
Pieces PiecesOf(const LongFile& file)
{
    // Asks for as many copies of rows as fit in 1 MiB, and at least one. For 100-byte rows and
    // times 30000: perPiece is 1048576 / 100 = 10485, pieces is 30000 / 10485 = 2, and rest holds
    // 30000 % 10485 = 9030 copies.
    const std::uint64_t perPiece = std::max<std::uint64_t>(1, (1u << 20) / file.rows.size());
    Pieces p{{}, file.times / perPiece, {}};
    for (std::uint64_t k = 0; k < perPiece; ++k)
        p.piece += file.rows;
    for (std::uint64_t k = 0; k < file.times % perPiece; ++k)
        p.rest += file.rows;
    return p;
}

// Raw deflate of bytes as a piece of a stream that needs nothing before it
// and ends on a byte's boundary, where another such piece may follow; the
// last one ends the stream.
std::string Deflated(std::string_view bytes, bool last)
{
    z_stream z{};
    // Window bits of -15 give raw deflate with no zlib header or trailer, which is the form a zip
    // member holds.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Sized so that a single deflate call can take all input. The extra bytes leave room for the
    // flush or end marker after the bound.
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // Z_FULL_FLUSH ends on a byte boundary and clears the dictionary, so the next piece refers to
    // nothing before it and the same bytes may be repeated. Z_FINISH writes the final block.
    const int status = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    // If input is left over or the status differs, the output buffer was too small and the piece
    // is incomplete.
    const bool whole = z.avail_in == 0 && status == (last ? Z_STREAM_END : Z_OK);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (!whole)
        throw std::runtime_error("deflate");
    return out;
}

// Calls change with the place of every local header (from its signature)
// and every central one, and the offset there of the field asked for.
void ForEachHeader(std::string& zip, std::size_t localOffset, std::size_t centralOffset,
                   const std::function<void(char*)>& change)
{
    // Every occurrence of each signature in the bytes is changed. The search resumes 4 bytes past
    // a hit.
    for (const auto& [signature, offset] : {std::pair{std::string_view("PK\3\4"), localOffset},
                                            std::pair{std::string_view("PK\1\2"), centralOffset}})
        for (std::size_t at = zip.find(signature); at != std::string::npos; at = zip.find(signature, at + 4))
            change(zip.data() + at + offset);
}

}  // namespace

void WriteFolder(const std::string& folder, const Files& files, const LongFile& longFile)
{
    WriteFolder(folder, files);
    const Pieces p = PiecesOf(longFile);
    const std::string path = folder + "/" + longFile.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Each write happens only if all earlier ones succeeded. fclose still runs on an opened file
    // even after a failed write, so the file is always closed before the error is thrown.
    bool written = file && std::fwrite(longFile.head.data(), 1, longFile.head.size(), file) == longFile.head.size();
    for (std::uint64_t k = 0; written && k < p.pieces; ++k)
        written = std::fwrite(p.piece.data(), 1, p.piece.size(), file) == p.piece.size();
    written = written && std::fwrite(p.rest.data(), 1, p.rest.size(), file) == p.rest.size();
    if (!file || std::fclose(file) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

std::string ZipOf(const Files& files, const LongFile& longFile)
{
    std::string zip, central;
    std::uint16_t members = 0;
    // Writes one member: its local header and data go into zip, and its central record goes into
    // central. The record's offset is zip.size() before the local header is appended.
    const auto add = [&](const std::string& name, const std::string& data, std::uint32_t crc, std::uint64_t size) {
        // 0xFFFFFFFF in a size field means the real size is in a ZIP64 extra field, which this
        // writer does not produce.
        if (size >= UINT32_MAX)
            throw std::runtime_error("a member of 4 GiB or more needs ZIP64");
        // The fields from the version needed on, which both headers have.
        std::string fields;
        Append<std::uint16_t>(fields, 20);                   // version needed
        Append<std::uint16_t>(fields, 0);                    // flags
        Append<std::uint16_t>(fields, 8);                    // deflated
        Append<std::uint32_t>(fields, 0x00210000);           // 1980-01-01 00:00
        Append<std::uint32_t>(fields, crc);
        // The compressed size is the deflated data's length. The uncompressed size follows as the
        // next field.
        Append<std::uint32_t>(fields, static_cast<std::uint32_t>(data.size()));
        Append<std::uint32_t>(fields, static_cast<std::uint32_t>(size));
        Append<std::uint16_t>(fields, static_cast<std::uint16_t>(name.size()));
        Append<std::uint16_t>(fields, 0);                    // extra field
        Append<std::uint32_t>(central, 0x02014B50);
        Append<std::uint16_t>(central, 20);                  // version made by
        central += fields;
        Append<std::uint16_t>(central, 0);                   // comment
        Append<std::uint16_t>(central, 0);                   // disk
        Append<std::uint16_t>(central, 0);                   // internal attributes
        Append<std::uint32_t>(central, 0);                   // external attributes
        Append<std::uint32_t>(central, static_cast<std::uint32_t>(zip.size()));
        central += name;
        Append<std::uint32_t>(zip, 0x04034B50);
        zip += fields + name + data;
        ++members;
    };
    const auto crcOf = [](uLong crc, const std::string& bytes) {
        return crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    };
    for (const auto& [name, content] : files)
        add(name, Deflated(content, true), static_cast<std::uint32_t>(crcOf(0, content)), content.size());

    const Pieces p = PiecesOf(longFile);
    // Deflated once and appended p.pieces times. Because of the full flush, each copy decodes on
    // its own after the head.
    const std::string piece = Deflated(p.piece, false);
    std::string data = Deflated(longFile.head, false);
    data.reserve(data.size() + piece.size() * p.pieces + p.rest.size() + 64);
    uLong crc = crcOf(0, longFile.head);
    const uLong pieceCrc = crcOf(0, p.piece);
    for (std::uint64_t k = 0; k < p.pieces; ++k) {
        data += piece;
        // crc32_combine extends the running CRC by one more copy of the piece from the piece's CRC
        // and length, so the gigabytes are never hashed byte by byte.
        crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(p.piece.size()));
    }
    // The rest closes the stream with Z_FINISH, even when it is empty, so the member always ends
    // in a final block.
    data += Deflated(p.rest, true);
    add(longFile.name, data, static_cast<std::uint32_t>(crcOf(crc, p.rest)),
        longFile.head.size() + p.piece.size() * p.pieces + p.rest.size());

    // The end of central directory record gives the number of members, the central directory's
    // size, and its offset, which is where the local data stops.
    const auto centralAt = static_cast<std::uint32_t>(zip.size());
    zip += central;
    Append<std::uint32_t>(zip, 0x06054B50);
    Append<std::uint16_t>(zip, 0);  // this disk
    Append<std::uint16_t>(zip, 0);  // the central directory's disk
    Append<std::uint16_t>(zip, members);
    Append<std::uint16_t>(zip, members);
    Append<std::uint32_t>(zip, static_cast<std::uint32_t>(central.size()));
    Append<std::uint32_t>(zip, centralAt);
    Append<std::uint16_t>(zip, 0);  // comment
    return zip;
}

void SetMethod(std::string& zip, std::uint16_t method)
{
    // In a central record each field stands 2 bytes later than in a local header, because of its
    // added "version made by" field. That is why the offsets come in pairs: 8 and 10 for the
    // method, 6 and 8 for the flags, 22 and 24 for the uncompressed size.
    ForEachHeader(zip, 8, 10, [&](char* at) { Put(at, method); });
}

void SetFlags(std::string& zip, std::uint16_t flags)
{
    ForEachHeader(zip, 6, 8, [&](char* at) { Put(at, flags); });
}

void SetUncompressedSize(std::string& zip, std::uint32_t size)
{
    ForEachHeader(zip, 22, 24, [&](char* at) { Put(at, size); });
}

std::string Compose(std::string_view utf8)
{
    // Only "a" followed by the combining diaeresis (CC 88) is composed into "ä". Every other text
    // passes through unchanged.
    return testfiles::Replaced(std::string(utf8), "a\xCC\x88", "ä");
}

gtfs::Timetable Read(const Files& files, gtfs::ReadOptions options)
{
    const testfiles::TempDir dir;
    WriteFolder(dir.Path(), files);
    // A caller that gives no compose function gets Compose, so the tests' own options need not set
    // it.
    if (!options.compose)
        options.compose = Compose;
    return gtfs::ReadTimetable(*gtfs::OpenFeed(stopdata::SystemFileSystem(), dir.Path()), options);
}

std::vector<std::string> Records(const gtfs::Timetable& timetable, const gtfs::Choices& choices)
{
    const auto table = std::make_unique<stopdata::TDatensaetze>();
    const gtfs::Choice choice = gtfs::Choose(timetable, choices, *table);
    // Choose's problems come first, before any record line.
    std::vector<std::string> records = choice.problems;
    for (int k = 0; k < choice.count; ++k) {
        const stopdata::THaltestelle& r = (*table)[static_cast<std::size_t>(k)];
        std::string lines;
        // The line numbers end at the first 0 or after LinienAnzahl entries.
        for (int l = 0; l < stopdata::LinienAnzahl && r.Linien[l] != 0; ++l)
            lines += (lines.empty() ? "" : ",") + std::to_string(r.Linien[l]);
        // Texts are stored as Windows-1252 and converted back to UTF-8 for comparison. at() throws
        // for a vehicle type that has no name.
        records.push_back(stopdata::Win1252ToUtf8(stopdata::TextOf(r.Haltestelle)) + "|" +
                          stopdata::Win1252ToUtf8(stopdata::TextOf(r.Stadtteil)) + "|" + lines + "|" +
                          std::string(stopdata::FahrzeugtypNamen.at(r.Fahrzeugtyp)));
    }
    return records;
}

std::vector<std::string> Records(const Files& files, const gtfs::ReadOptions& options, const gtfs::Choices& choices)
{
    return Records(Read(files, options), choices);
}

// Returns an empty string when reading and choosing succeed. Any other exception, such as
// EInOutError, passes through to the caller.
std::string Refusal(const Files& files, const gtfs::ReadOptions& options, const gtfs::Choices& choices)
{
    try {
        Records(files, options, choices);
    } catch (const gtfs::EFeedUnreadable& e) {
        return std::string("Unreadable: ") + e.what();
    } catch (const gtfs::EFeedRefused& e) {
        return std::string("Refused: ") + e.what();
    }
    return "";
}

std::vector<std::string> Skipped(const gtfs::Timetable& timetable)
{
    std::vector<std::string> lines;
    // One line per group of skipped rows, as Describe words it.
    for (const gtfs::SkippedRows& rows : timetable.skipped)
        lines.push_back(gtfs::Describe(rows));
    return lines;
}

}  // namespace feedtesting
