// What the commands of haltestellen-datei share: their exit statuses, the
// parsed command line each is given, how they report, and where they read
// and write.  A command is one Command in a file of its own (pruefen.cpp,
// export.cpp, import.cpp, gtfs.cpp), listed in main.cpp.
#pragma once

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "haltestelle.h"

namespace tool {

constexpr int Clean = 0;
constexpr int Found = 1;   // findings in the file, or refused content (a CSV table)
constexpr int Failed = 2;  // a file that cannot be read or written, too little memory, an unforeseen error, or wrong usage

// An option of a command, "--name", given with a value ("--name WERT" or
// "--name=WERT") or without.  Options stand anywhere after the command
// word, before and after the operands, up to "--".
struct Option {
    const char* name;  // without the "--"
    bool takesValue = false;
};

class Call;

struct Command {
    const char* name;
    // Its lines of the usage, each "  haltestellen-datei NAME …\n".
    const char* usage;
    // What --help says of it, lines of "  WORT      Erklärung\n".
    const char* help;
    std::vector<Option> options;
    // Runs it; gives the exit status.  It throws WrongCall, Failure or
    // std::bad_alloc for main to report.
    int (*run)(const Call&);
};

// A command's words after the command word, parsed: each option as often as
// it was given, and the operands in their order.  "-" is an operand.  Every
// command also takes --help (Has("help")), for which main shows the
// command's help instead of running it.
class Call {
public:
    // Parses args as getopt_long parses them, keeping their bytes; throws
    // WrongCall for an unknown option, a missing value or a value given to
    // an option that takes none.
    Call(const Command& command, const std::vector<std::string>& args);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool Has(std::string_view option) const;
    // Every value given to option, in order (a repeatable option's).
    std::vector<std::string> Values(std::string_view option) const;
    // The last value given to option.
    std::optional<std::string> Value(std::string_view option) const;

    const std::vector<std::string>& Operands() const { return operands_; }
    // Refuses another number of operands than min to max as a wrong call.
    void ExpectOperands(std::size_t min, std::size_t max) const;

private:
    const Option& Known(std::string_view option) const;

    const Command& command_;
    std::vector<Option> options_;  // the command's, then "help"
    std::vector<std::pair<const Option*, std::string>> given_;
    std::vector<std::string> operands_;
};

// A wrong call: main prints why, then the usage, and ends with Failed.
struct WrongCall {
    std::string why;
};

// A failure that ends the command with Failed; main prints the message
// after "haltestellen-datei: ".
struct Failure {
    std::string message;
};

// "haltestellen-datei: NAME: MESSAGE" on standard error, the name shown as
// ShownName shows it.
void Report(const std::string& name, const std::string& message);

// One line on standard error, as every note, refusal and cut is told.
void Tell(const std::string& line);

// The failure of a step on the file name, with the error's message.
Failure FailureOn(const std::string& name, const std::exception& e);

// Runs step, which works on the file name ("Standardeingabe" and
// "Standardausgabe" for the streams): any error of it but a lack of memory
// becomes the Failure naming that file.
template <typename Step>
auto On(const std::string& name, Step step) -> decltype(step())
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw FailureOn(name, e);
    }
}

// The note after texts refused as longer than their fields: often every
// name of a table or feed is, and --kuerzen is the way out.
std::string CutHint(int texts);

// Ends a command whose content was refused, its problems told: the hint to
// --kuerzen when texts were too long, then "N Fehler, nichts geschrieben.";
// gives Found.
int RefusedFor(int problems, int tooLong);

// "1 Datensatz", "2 Datensätze": a count with its noun in the right number.
std::string Counted(long long count, const char* one, const char* many);
std::string Datensaetze(long long count);

// Where an operand "-" stands for a standard stream: standard input where a
// command reads a table, standard output where it writes.
inline constexpr std::string_view StandardStream = "-";
inline constexpr const char* StandardInputName = "Standardeingabe";
inline constexpr const char* StandardOutputName = "Standardausgabe";

// Whether target means standard output: "-", or a name of it such as
// /dev/stdout.
bool IsStandardOutput(const std::string& target);

// Refuses, before anything is read or written, a target that is the
// source's own file, also by another name or through a link; "-" is
// standard input as the source and standard output as the target.
void RefuseSameFile(const std::string& source, const std::string& target);

// Refuses, before anything is read, a terminal as the target of records,
// standard output or by any name (/dev/tty, /dev/stderr): their bytes would
// garble it, and a crafted table could send it commands.
void RefuseTerminalForRecords(const std::string& target);

// Writes the first count records to target: a file, saved all or nothing
// as "Speichern" saves it, or standard output.
void WriteRecords(const stopdata::TDatensaetze& table, int count, const std::string& target);

// Tells, once target is written, the notes (such as cuts) and then "N
// Datensätze nach ZIEL geschrieben." on standard error; for standard output
// only the notes.  Nothing that goes wrong here changes the exit status: the
// file stands.
void TellWritten(const std::vector<std::string>& notes, long long count, const std::string& target) noexcept;

// Ends what the command printed on standard output (std::printf): a report
// that did not arrive whole is a Failure.
void FinishStandardOutput();

// What pruefen finds in the record file path (pruefen.cpp), of any size,
// read in parts of 500 records: counted is given the number of whole
// records, then found each finding, a line without a full stop.  Gives how
// many there were; a file that cannot be read is a Failure naming it.
long long CheckRecordFile(const std::string& path, const std::function<void(long long count)>& counted,
                          const std::function<void(const std::string& finding)>& found);

// The commands, each in its file of the same name; main.cpp lists them.
extern const Command PruefenCommand;
extern const Command ExportCommand;
extern const Command ImportCommand;
extern const Command GtfsCommand;

}  // namespace tool
