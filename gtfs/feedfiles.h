// The files of a feed, from a folder or a zip file, each read once from its
// start to its end in pieces: stop_times.txt may be gigabytes, and no file
// is ever held whole in memory or mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fileerror.h"
#include "filehandle.h"

namespace gtfs {

// A feed that cannot be read (the tool's exit status 2): not a zip, a
// missing file or column, a quote left open.  The message names the file,
// and its line and column where there is one.
class EFeedUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The feed's files that are read.
inline constexpr char AgencyTxt[] = "agency.txt";
inline constexpr char RoutesTxt[] = "routes.txt";
inline constexpr char CalendarTxt[] = "calendar.txt";
inline constexpr char CalendarDatesTxt[] = "calendar_dates.txt";
inline constexpr char TripsTxt[] = "trips.txt";
inline constexpr char StopsTxt[] = "stops.txt";
inline constexpr char StopTimesTxt[] = "stop_times.txt";

// The file layer's error on one file of a feed in a folder, which the
// message names by its path ("…/feed/stop_times.txt: Dateizugriff
// verweigert"), not the folder.
class EFeedFileError : public stopdata::EInOutError {
public:
    EFeedFileError(const stopdata::EInOutError& error, std::string path)
        : EInOutError(error), path_(std::move(path))
    {
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Every file of a feed that reading it may open.
inline constexpr const char* FeedFileNames[] = {AgencyTxt, CalendarTxt, CalendarDatesTxt, RoutesTxt,
                                                StopTimesTxt, StopsTxt, TripsTxt};

// One file of the feed, open to be read.
class FeedFile {
public:
    virtual ~FeedFile() = default;
    // Up to size bytes, and 0 only at the end.
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // How many bytes it holds, as far as known before reading: a zip
    // member's size is what the zip declares, which may be wrong.
    virtual std::int64_t Size() const = 0;
    // Whether Size is the file's own (a folder's file), so that memory may
    // be reserved by it: what a zip declares may be a lie.
    virtual bool SizeIsSure() const { return false; }
    // Another reader of the file from offset on, which a second thread may
    // use beside this one; null for a file that can only be read from its
    // start (a zip member).
    virtual std::unique_ptr<FeedFile> From(std::int64_t) const { return nullptr; }
};

class FeedFiles {
public:
    virtual ~FeedFiles() = default;
    // The file name of the feed, such as "stops.txt", or null when the
    // feed has no such file.
    virtual std::unique_ptr<FeedFile> Open(const std::string& name) = 0;
    // Whether two of its files may be read at once, each by a thread of its
    // own: a folder's may, a zip's share the one reader of the zip.
    virtual bool ReadsAtOnce() const { return false; }
};

// Opens a feed: a folder that holds its files, or a zip file that holds
// them at its root or, when its root has no stops.txt, in the one folder
// that holds stops.txt (a "__MACOSX" folder beside it is left alone).  A
// zip file's members must be stored or deflated.  Errors of the file layer
// are thrown as its EInOutError, naming the path that failed.
std::unique_ptr<FeedFiles> OpenFeed(stopdata::FileSystem& fs, const std::string& path);

// What reading the feed at path may open: the feed itself, and in a folder
// each of its FeedFileNames, whether there or not.  A path that cannot be
// looked at is only itself.
std::vector<std::string> FeedPaths(stopdata::FileSystem& fs, const std::string& path);

// The file read ahead by a thread of its own, a few megabytes at most,
// while the caller works on what was read before.
std::unique_ptr<FeedFile> ReadAhead(std::unique_ptr<FeedFile> file);

// The same for a zip file alone.
std::unique_ptr<FeedFiles> OpenZipFeed(stopdata::FileSystem& fs, const std::string& path);

}  // namespace gtfs
