// Small feeds for the tests: written as folders or zip files, read, and
// their records shown as text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "choose.h"
#include "timetable.h"

namespace feedtesting {

// A feed's files by name, in the order they are written.
using Files = std::vector<std::pair<std::string, std::string>>;

// A feed of one tram and one bus, all of whose files are needed:
//   stations A (a station with the platforms A1, A2) and B (a stop alone);
//   route T "M5", route_type 900; route X "N5", route_type 3;
//   trips t1, t2 of T and x1 of X; t1 and x1 stop at A1 and B, t2 at A2.
Files SmallFeed();

// The files with name's content replaced, or added when it is missing; an
// empty content removes the file.
Files With(Files files, const std::string& name, const std::string& content);

void WriteFolder(const std::string& folder, const Files& files);

// A zip of the files, each deflated unless stored is set; names may hold
// folders ("feed/stops.txt").
std::string ZipOf(const Files& files, bool stored = false);

// A file of a feed too large to hold: head, and after it rows over and
// over, times in all.
struct LongFile {
    std::string name;
    std::string head;
    std::string rows;
    std::uint64_t times;
};
void WriteFolder(const std::string& folder, const Files& files, const LongFile& longFile);
// A zip of the files and the long one, deflated, made in a moment: a
// megabyte of the rows is deflated once and stands for each megabyte of
// them; the long file stays below 4 GiB.
std::string ZipOf(const Files& files, const LongFile& longFile);

// A zip's members changed in their local and central headers, as a zip of
// another packer or a damaged one may have them: the compression method,
// the general purpose flags, the size uncompressed.
void SetMethod(std::string& zip, std::uint16_t method);
void SetFlags(std::string& zip, std::uint16_t flags);
void SetUncompressedSize(std::string& zip, std::uint32_t size);

// The NFC of the decomposed letters the tests use ("a" and U+0308 as "ä"),
// standing in for the tool's composition from QtCore.
std::string Compose(std::string_view utf8);

// Reads a feed from a folder written for it.
gtfs::Timetable Read(const Files& files, gtfs::ReadOptions options = {});

// The records a feed gives, one line each: "Name|District|lines|type",
// lines as "5,7" (the zeros after them left out), the type by its name.
std::vector<std::string> Records(const gtfs::Timetable& timetable, const gtfs::Choices& choices = {});
std::vector<std::string> Records(const Files& files, const gtfs::ReadOptions& options = {},
                                 const gtfs::Choices& choices = {});

// What reading a feed throws, as "Unreadable: message" or "Refused:
// message", or "" when it reads.
std::string Refusal(const Files& files, const gtfs::ReadOptions& options = {}, const gtfs::Choices& choices = {});

// How the timetable's skipped rows are told, one line each.
std::vector<std::string> Skipped(const gtfs::Timetable& timetable);

}  // namespace feedtesting
