// A fresh folder for the files of one benchmark, removed with everything in
// it at the benchmark's end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/vfs.h>

class BenchFolder {
public:
    // Under parent, or by default under $TMPDIR (or /tmp).
    explicit BenchFolder(std::string parent = DefaultParent())
    {
        std::string pattern = parent + "/bench.XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    ~BenchFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }

    bool Made() const { return !path_.empty(); }
    std::string File() const { return path_ + "/halte.dat"; }

    // Where fsync is free (tmpfs keeps everything in memory) or not.
    std::string Kind() const
    {
        struct statfs fs {};
        constexpr long tmpfsMagic = 0x01021994;
        return ::statfs(path_.c_str(), &fs) == 0 && fs.f_type == tmpfsMagic ? "tmpfs" : "disk";
    }

private:
    static std::string DefaultParent()
    {
        const char* tmp = std::getenv("TMPDIR");
        return tmp && *tmp ? tmp : "/tmp";
    }

    std::string path_;
};
