// The one error of reading and writing files, with the message the user
// sees.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace stopdata {

// A file error.  The known causes carry their own code and message; any
// other system error n reads "E/A-Fehler n".  Each also keeps the system
// call that failed and the system's own error number (errno,
// GetLastError), which are never shown: tests and diagnostics look at them.
class EInOutError : public std::runtime_error {
public:
    enum class Cause {
        FileNotFound = 2,      // "Datei nicht gefunden"
        InvalidFileName = 3,   // "Ungültiger Dateiname"
        TooManyOpenFiles = 4,  // "Zu viele geöffnete Dateien"
        AccessDenied = 5,      // "Dateizugriff verweigert"
        ReadBeyondEnd = 100,   // "Versuch hinter dem Dateiende zu lesen"
        DiskFull = 101,        // "Zu wenig Speicherplatz"
        // Met on standard streams, which the window does not use; numbered
        // as Windows numbers them (ERROR_INVALID_HANDLE, ERROR_BROKEN_PIPE),
        // as 2 to 5 are.
        NotOpen = 6,       // "Datei nicht geöffnet": closed, or opened the other way
        PipeClosed = 109,  // "Pipe vom Leser geschlossen"
        // Another load or save of ours holds the file's lock (numbered as
        // Windows numbers ERROR_LOCK_VIOLATION).
        Busy = 33,  // "Datei wird von einem anderen Programm gespeichert"
    };

    explicit EInOutError(Cause cause, const char* call = "", int nativeCode = 0);
    static EInOutError Other(int code, const char* call = "");
    // The cause's code with words of its own, where the cause's message
    // would not tell the user what happened and what to do.
    static EInOutError Explained(Cause cause, const std::string& message);

    int ErrorCode() const { return code_; }
    const char* Call() const { return call_; }
    int NativeCode() const { return nativeCode_; }

    // Why, in more words than the message, where the cause alone does not
    // say it; empty otherwise.  The window shows the message alone, as its
    // design has it; haltestellen-datei adds this.
    const std::string& Detail() const { return detail_; }
    EInOutError& WithDetail(std::string detail)
    {
        detail_ = std::move(detail);
        return *this;
    }

private:
    EInOutError(int code, const std::string& message, const char* call, int nativeCode);
    int code_;
    const char* call_;
    int nativeCode_;
    std::string detail_;
};

}  // namespace stopdata
