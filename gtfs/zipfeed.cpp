// A feed in a zip file, read with libzip over the file layer, so that
// every read of the zip goes through FileSystem (and a test can fail it).
#include <algorithm>
#include <exception>
#include <new>
#include <utility>
#include <vector>
#include <zip.h>

#include "checkedfile.h"
#include "feedfiles.h"
#include "textcheck.h"

namespace gtfs {

namespace {

// The zip file as libzip reads it: a source that reads where libzip seeks.
// A failure of the file layer cannot pass through libzip's C code; it is
// kept here and thrown again once libzip has given up.
struct Source {
    Source(stopdata::FileSystem& fs, const std::string& path)
        : fs(fs), file(stopdata::OpenToRead(fs, path)), size(stopdata::RegularSize(fs, file))
    {
        zip_error_init(&error);
    }
    ~Source() { zip_error_fini(&error); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    stopdata::FileSystem& fs;
    stopdata::Descriptor file;
    std::int64_t size;
    std::int64_t offset = 0;
    zip_error_t error;
    std::exception_ptr failure;
};

zip_int64_t Call(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    Source& s = *static_cast<Source*>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN: s.offset = 0; return 0;
    case ZIP_SOURCE_READ:
        try {
            const std::size_t n = stopdata::ReadAt(s.fs, s.file, data, length, s.offset);
            s.offset += static_cast<std::int64_t>(n);
            return static_cast<zip_int64_t>(n);
        } catch (...) {
            s.failure = std::current_exception();
            zip_error_set(&s.error, ZIP_ER_READ, 0);
            return -1;
        }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s.error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(s.size);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s.error, data, length);
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(s.offset),
                                                              static_cast<zip_uint64_t>(s.size), data, length,
                                                              &s.error);
        if (at < 0)
            return -1;
        s.offset = at;
        return 0;
    }
    case ZIP_SOURCE_TELL: return s.offset;
    // An empty file is no zip of a feed, not an empty one.
    case ZIP_SOURCE_ACCEPT_EMPTY: return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    default: zip_error_set(&s.error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// What libzip's error means for the user; member is the file it was
// reading, or empty for the zip's directory.
[[noreturn]] void ThrowZipError(int code, const std::string& member)
{
    const std::string in = member.empty() ? "" : member + ": ";
    switch (code) {
    case ZIP_ER_MEMORY: throw std::bad_alloc();
    case ZIP_ER_NOZIP: throw EFeedUnreadable("weder ein Ordner noch eine Zip-Datei");
    case ZIP_ER_MULTIDISK: throw EFeedUnreadable("eine Zip-Datei aus mehreren Teilen; bitte in eine Datei packen");
    case ZIP_ER_EOF: throw EFeedUnreadable(in + "die Zip-Datei endet vorzeitig; ist sie vollständig heruntergeladen?");
    case ZIP_ER_CRC: throw EFeedUnreadable(in + "Prüfsumme falsch, die Zip-Datei ist beschädigt");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: throw EFeedUnreadable(in + "gepackte Daten beschädigt");
    case ZIP_ER_INCONS: throw EFeedUnreadable(in + "die Zip-Datei ist beschädigt (ihre Angaben widersprechen sich)");
    default: throw EFeedUnreadable(in + "Zip-Datei nicht lesbar (libzip-Fehler " + std::to_string(code) + ")");
    }
}

// The name of a compression method that a zip may name.
std::string MethodName(std::uint16_t method)
{
    switch (method) {
    case 9: return "Deflate64";
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 98: return "PPMd";
    default: return "Verfahren " + std::to_string(method);
    }
}

class ZipFeed;

class Member final : public FeedFile {
public:
    Member(ZipFeed& feed, zip_file_t* file, std::string name, std::int64_t size)
        : feed_(feed), file_(file), name_(std::move(name)), size_(size)
    {
    }
    ~Member() override { zip_fclose(file_); }
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;
    std::size_t Read(char* buffer, std::size_t size) override;
    std::int64_t Size() const override { return size_; }

private:
    ZipFeed& feed_;
    zip_file_t* file_;
    std::string name_;
    std::int64_t size_;
};

class ZipFeed final : public FeedFiles {
public:
    ZipFeed(stopdata::FileSystem& fs, const std::string& path) : source_(fs, path)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_function_create(Call, &source_, &error);
        if (source)
            zip_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        if (!zip_) {
            if (source)
                zip_source_free(source);
            Fail(code, "");
        }
        FindFolder();
    }

    std::unique_ptr<FeedFile> Open(const std::string& name) override
    {
        const zip_int64_t index = zip_name_locate(zip_.get(), (folder_ + name).c_str(), ZIP_FL_ENC_RAW);
        if (index < 0)
            return nullptr;
        // Readers differ in which of two members of one name they take.
        if (Entries(folder_ + name) > 1)
            throw EFeedUnreadable(name + ": mehrmals in der Zip-Datei, welche gilt, ist unklar; bitte jede "
                                         "Datei nur einmal packen");
        zip_stat_t st;
        if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
            Fail(zip_error_code_zip(zip_get_error(zip_.get())), name);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw EFeedUnreadable(name + ": verschlüsselt; bitte ohne Kennwort packen");
        if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
            throw EFeedUnreadable(name + ": gepackt mit " + MethodName(st.comp_method) +
                                  "; lesbar sind nur ungepackte und mit Deflate gepackte Dateien, bitte so packen");
        zip_file_t* file = zip_fopen_index(zip_.get(), static_cast<zip_uint64_t>(index), 0);
        if (!file)
            Fail(zip_error_code_zip(zip_get_error(zip_.get())), name);
        return std::make_unique<Member>(*this, file, name, static_cast<std::int64_t>(st.size));
    }

    // Throws what made libzip fail: the file layer's error, or libzip's.
    [[noreturn]] void Fail(int code, const std::string& member)
    {
        if (source_.failure)
            std::rethrow_exception(std::exchange(source_.failure, nullptr));
        ThrowZipError(code, member);
    }

private:
    // How many members are named name.
    int Entries(std::string_view name) const
    {
        int entries = 0;
        const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
        for (zip_int64_t k = 0; k < count; ++k) {
            const char* entry = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(k), ZIP_FL_ENC_RAW);
            entries += entry && name == entry;
        }
        return entries;
    }

    // The files stand at the root, or in the one folder that holds
    // stops.txt; a "__MACOSX" folder holds the Mac's own data of them.
    void FindFolder()
    {
        if (zip_name_locate(zip_.get(), StopsTxt, ZIP_FL_ENC_RAW) >= 0)
            return;
        std::vector<std::string> folders;
        const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
        for (zip_int64_t k = 0; k < count; ++k) {
            const char* entry = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(k), ZIP_FL_ENC_RAW);
            const std::string_view name = entry ? entry : "";
            const std::string_view stops = StopsTxt;
            if (!name.ends_with(stops) || name.size() == stops.size() || name[name.size() - stops.size() - 1] != '/' ||
                name.starts_with("__MACOSX/"))
                continue;
            // Two members of one name are one folder; Open refuses them.
            const std::string folder(name.substr(0, name.size() - stops.size()));
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        }
        if (folders.size() > 1)
            throw EFeedUnreadable("stops.txt in mehreren Ordnern, " + stopdata::Shown(folders[0]) + " und " +
                                  stopdata::Shown(folders[1]) + "; bitte einen Fahrplan je Zip-Datei");
        if (!folders.empty())
            folder_ = folders[0];
    }

    Source source_;
    // Read only: discarded, never written back.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip_{nullptr, zip_discard};
    std::string folder_;  // "" or the folder's name with its "/"
};

std::size_t Member::Read(char* buffer, std::size_t size)
{
    const zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0)
        feed_.Fail(zip_error_code_zip(zip_file_get_error(file_)), name_);
    return static_cast<std::size_t>(n);
}

}  // namespace

std::unique_ptr<FeedFiles> OpenZipFeed(stopdata::FileSystem& fs, const std::string& path)
{
    return std::make_unique<ZipFeed>(fs, path);
}

}  // namespace gtfs
