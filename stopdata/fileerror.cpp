/*
 * Builds each EInOutError from a cause or a bare error number. A known cause takes its fixed
 * German message and its enumerator's value as the code, while Explained keeps that code with the
 * caller's own words. Other turns any other system error n into "E/A-Fehler n". Every public way
 * ends in the private constructor, which stores code, failed call and native code beside the
 * message the runtime_error holds.
 */
#include "fileerror.h"

namespace stopdata {

namespace {

const char* MessageFor(EInOutError::Cause cause)
{
    switch (cause) {
    case EInOutError::Cause::FileNotFound: return "Datei nicht gefunden";
    case EInOutError::Cause::InvalidFileName: return "Ungültiger Dateiname";
    case EInOutError::Cause::TooManyOpenFiles: return "Zu viele geöffnete Dateien";
    case EInOutError::Cause::AccessDenied: return "Dateizugriff verweigert";
    case EInOutError::Cause::ReadBeyondEnd: return "Versuch hinter dem Dateiende zu lesen";
    case EInOutError::Cause::DiskFull: return "Zu wenig Speicherplatz";
    case EInOutError::Cause::NotOpen: return "Datei nicht geöffnet";
    case EInOutError::Cause::PipeClosed: return "Pipe vom Leser geschlossen";
    case EInOutError::Cause::Busy: return "Datei wird von einem anderen Programm gespeichert";
    }
    // Reached only for a value that is no enumerator, such as one cast from an int; every
    // enumerator has its case above.
    return "";
}

}  // namespace

EInOutError::EInOutError(Cause cause, const char* call, int nativeCode)
    : EInOutError(static_cast<int>(cause), MessageFor(cause), call, nativeCode)
{
}

EInOutError::EInOutError(int code, const std::string& message, const char* call, int nativeCode)
    : std::runtime_error(message), code_(code), call_(call), nativeCode_(nativeCode)
{
}

EInOutError EInOutError::Explained(Cause cause, const std::string& message)
{
    // No system call failed here, so the call stays empty and the native code 0.
    return EInOutError(static_cast<int>(cause), message, "", 0);
}

EInOutError EInOutError::Other(int code, const char* call)
{
    // The code serves as native code too: code 13 gives "E/A-Fehler 13" with NativeCode 13.
    return EInOutError(code, "E/A-Fehler " + std::to_string(code), call, code);
}

}  // namespace stopdata
