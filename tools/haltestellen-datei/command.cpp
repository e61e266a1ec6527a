#include "command.h"

#include <cstdio>
#include <getopt.h>

#include "checkedfile.h"
#include "recordfile.h"
#include "textcheck.h"

using namespace stopdata;

namespace tool {

namespace {

// getopt_long's codes of a command's options: its index after this, above
// every character that a short option could be.
constexpr int FirstOptionCode = 256;

// Why an option that getopt_long refused is wrong: unknown, or an
// abbreviation of more than one ("--u" of "--umkreis" and "--uebersicht").
// word is its word of the command line, "--foo" of "--foo=1"; shortOption
// the letter of "-x".
std::string WrongOption(const std::vector<Option>& options, const char* word, int shortOption)
{
    if (shortOption != 0)
        return "unbekannte Option " + Shown(std::string("-") + static_cast<char>(shortOption));
    const std::string_view given = std::string_view(word).substr(0, std::string_view(word).find('='));
    int matches = 0;
    for (const Option& o : options)
        matches += (std::string("--") + o.name).starts_with(given);
    return (matches > 1 ? "mehrdeutige Option " : "unbekannte Option ") + Shown(given);
}

}  // namespace

Call::Call(const Command& command, const std::vector<std::string>& args)
    : command_(command), options_(command.options)
{
    options_.push_back({"help"});
    // getopt_long works on an argv of its own, the command word first as the
    // program's name.  A leading "-" in the option string gives each
    // operand in its place (code 1), so that options may follow operands
    // whatever POSIXLY_CORRECT says, and ":" tells a missing value apart.
    std::vector<std::string> words{command.name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<option> options;
    for (std::size_t k = 0; k < options_.size(); ++k) {
        const Option& o = options_[k];
        options.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr,
                           FirstOptionCode + static_cast<int>(k)});
    }
    options.push_back({nullptr, 0, nullptr, 0});
    const int argc = static_cast<int>(words.size());
    const auto optionOf = [&](int code) -> const Option* {
        const std::size_t k = static_cast<std::size_t>(code - FirstOptionCode);
        return code >= FirstOptionCode && k < options_.size() ? &options_[k] : nullptr;
    };

    opterr = 0;  // the messages are ours, in German
    optind = 0;  // a fresh start
    for (;;) {
        const int code = ::getopt_long(argc, argv.data(), "-:", options.data(), nullptr);
        if (code == -1)
            break;
        if (code == 1) {
            operands_.push_back(optarg);
        } else if (const Option* o = optionOf(code)) {
            given_.emplace_back(o, optarg ? optarg : "");
        } else if (const Option* named = optionOf(optopt)) {
            // ':' or '?' for a known option: its value is missing, or one
            // was given to an option that takes none ("--kuerzen=ja").
            const std::string shown = Shown(std::string("--") + named->name);
            throw WrongCall{named->takesValue ? "Option " + shown + " verlangt einen Wert"
                                              : "Option " + shown + " nimmt keinen Wert"};
        } else {
            throw WrongCall{WrongOption(options_, argv[optind - 1], optopt)};
        }
    }
    // After "--": operands all, also those that begin with "-".
    for (int k = optind; k < argc; ++k)
        operands_.push_back(argv[static_cast<std::size_t>(k)]);
}

const Option& Call::Known(std::string_view option) const
{
    for (const Option& o : options_)
        if (o.name == option)
            return o;
    throw std::logic_error("no option --" + std::string(option) + " of " + command_.name);
}

bool Call::Has(std::string_view option) const
{
    const Option& known = Known(option);
    for (const auto& [o, value] : given_)
        if (o == &known)
            return true;
    return false;
}

std::vector<std::string> Call::Values(std::string_view option) const
{
    const Option& known = Known(option);
    std::vector<std::string> values;
    for (const auto& [o, value] : given_)
        if (o == &known)
            values.push_back(value);
    return values;
}

std::optional<std::string> Call::Value(std::string_view option) const
{
    std::vector<std::string> values = Values(option);
    if (values.empty())
        return std::nullopt;
    return values.back();
}

void Call::ExpectOperands(std::size_t min, std::size_t max) const
{
    if (operands_.size() < min || operands_.size() > max)
        throw WrongCall{"falsche Zahl von Angaben für " + Shown(command_.name)};
}

void Report(const std::string& name, const std::string& message)
{
    Tell("haltestellen-datei: " + ShownName(name) + ": " + message);
}

void Tell(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

Failure FailureOn(const std::string& name, const std::exception& e)
{
    std::string message = e.what();
    // Where the file layer knows more than the window's message says.
    if (const auto* io = dynamic_cast<const EInOutError*>(&e); io && !io->Detail().empty())
        message += ": " + io->Detail();
    return Failure{ShownName(name) + ": " + message};
}

std::string CutHint(int texts)
{
    return "Hinweis: " + std::to_string(texts) +
           (texts == 1 ? " Text ist länger als sein Feld" : " Texte sind länger als ihr Feld") +
           "; mit --kuerzen werden sie gekürzt statt abgelehnt, wie „Ändern“ im Fenster kürzt";
}

int RefusedFor(int problems, int tooLong)
{
    if (tooLong > 0)
        Tell(CutHint(tooLong));
    Tell(std::to_string(problems) + " Fehler, nichts geschrieben.");
    return Found;
}

std::string Counted(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Datensaetze(long long count) { return Counted(count, "Datensatz", "Datensätze"); }

bool IsStandardOutput(const std::string& target)
{
    return target == StandardStream || NamesOpenFile(SystemFileSystem(), target, StandardOutput());
}

void RefuseSameFile(const std::string& source, const std::string& target)
{
    FileSystem& fs = SystemFileSystem();
    const bool fromInput = source == StandardStream;
    const bool toOutput = target == StandardStream;
    const bool same = fromInput ? !toOutput && NamesOpenFile(fs, target, StandardInput())
                      : toOutput ? NamesOpenFile(fs, source, StandardOutput())
                                 : SameFile(fs, source, target);
    if (same)
        throw Failure{"Quelle „" + ShownName(fromInput ? StandardInputName : source) + "“ und Ziel „" +
                      ShownName(toOutput ? StandardOutputName : target) + "“ sind dieselbe Datei; nichts geschrieben"};
}

void RefuseTerminalForRecords(const std::string& target)
{
    const std::string why = " ist ein Terminal, die Datensätze sind binär; bitte eine Datei oder eine Pipe angeben";
    if (IsStandardOutput(target) && IsTerminal(SystemFileSystem(), StandardOutput()))
        throw Failure{"Standardausgabe" + why};
    if (target != StandardStream && NamesTerminal(SystemFileSystem(), target))
        throw Failure{"Ziel „" + ShownName(target) + "“" + why};
}

void WriteRecords(const TDatensaetze& table, int count, const std::string& target)
{
    if (target == StandardStream)
        On(StandardOutputName,
           [&] { WriteToOpen(SystemFileSystem(), StandardOutput(), StandardOutputName, RecordBytes(table, count)); });
    else
        On(target, [&] { SaveRecords(table, count, [&] { return std::optional<std::string>(target); }); });
}

void TellWritten(const std::vector<std::string>& notes, long long count, const std::string& target) noexcept
{
    try {
        for (const std::string& note : notes)
            Tell(note);
        if (!IsStandardOutput(target))
            Tell(Datensaetze(count) + " nach " + ShownName(target) + " geschrieben.");
    } catch (...) {
        // Too little memory to tell it: the file is written all the same.
    }
}

void FinishStandardOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Failure{std::string(StandardOutputName) + ": " + LastSystemError(SystemFileSystem(), "").what()};
}

}  // namespace tool
