// A feed in a folder, and which kind of feed a path names.
#include "feedfiles.h"

#include "checkedfile.h"

namespace gtfs {

namespace {

// Read at its own offset, so that readers from two places can share the
// open file.
class FolderFile final : public FeedFile {
public:
    FolderFile(stopdata::FileSystem& fs, stopdata::Descriptor file)
        : fs_(fs), file_(std::make_shared<stopdata::Descriptor>(std::move(file))),
          size_(stopdata::RegularSize(fs, *file_))
    {
    }
    std::size_t Read(char* buffer, std::size_t size) override
    {
        try {
            const std::size_t n = stopdata::ReadAt(fs_, *file_, buffer, size, offset_);
            offset_ += static_cast<std::int64_t>(n);
            return n;
        } catch (const stopdata::EInOutError& e) {
            throw EFeedFileError(e, file_->Path());
        }
    }
    std::int64_t Size() const override { return size_; }
    bool SizeIsSure() const override { return true; }
    std::unique_ptr<FeedFile> From(std::int64_t offset) const override
    {
        auto other = std::make_unique<FolderFile>(*this);
        other->offset_ = offset;
        return other;
    }

private:
    stopdata::FileSystem& fs_;
    std::shared_ptr<stopdata::Descriptor> file_;
    std::int64_t size_;
    std::int64_t offset_ = 0;
};

// The path of the file name in folder, which may end in "/" as completion
// leaves it.
std::string InFolder(const std::string& folder, const std::string& name)
{
    return folder + (folder.ends_with('/') ? "" : "/") + name;
}

class FolderFeed final : public FeedFiles {
public:
    FolderFeed(stopdata::FileSystem& fs, std::string folder) : fs_(fs), folder_(std::move(folder)) {}
    std::unique_ptr<FeedFile> Open(const std::string& name) override
    {
        const std::string path = InFolder(folder_, name);
        try {
            return std::make_unique<FolderFile>(fs_, stopdata::OpenToRead(fs_, path));
        } catch (const stopdata::EInOutError& e) {
            if (e.ErrorCode() == static_cast<int>(stopdata::EInOutError::Cause::FileNotFound))
                return nullptr;
            throw EFeedFileError(e, path);
        }
    }
    bool ReadsAtOnce() const override { return true; }

private:
    stopdata::FileSystem& fs_;
    std::string folder_;
};

}  // namespace

std::unique_ptr<FeedFiles> OpenFeed(stopdata::FileSystem& fs, const std::string& path)
{
    if (stopdata::IsFolder(fs, path))
        return std::make_unique<FolderFeed>(fs, path);
    return OpenZipFeed(fs, path);
}

std::vector<std::string> FeedPaths(stopdata::FileSystem& fs, const std::string& path)
{
    std::vector<std::string> paths{path};
    try {
        if (stopdata::IsFolder(fs, path))
            for (const char* name : FeedFileNames)
                paths.push_back(InFolder(path, name));
    } catch (const stopdata::EInOutError&) {
        // Missing, or not to be looked at: reading it says so.
    }
    return paths;
}

}  // namespace gtfs
