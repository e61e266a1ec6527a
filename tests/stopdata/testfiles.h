// Helpers for tests that work on real files and records.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "haltestelle.h"

namespace testfiles {

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A record with the given name (Windows-1252 bytes); other fields derived
// from it so records differ.
stopdata::THaltestelle MakeRecord(const std::string& name, int type = 0);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// Runs body in a child process as the unprivileged user "nobody" (permission
// bits mean nothing to root) and returns its exit code.
int RunAsNobody(const std::function<int()>& body);

}  // namespace testfiles
