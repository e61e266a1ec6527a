// haltestellen-datei: checks a record file, and exchanges it with
// spreadsheets as a CSV table.  See haltestellen-datei.1.in.  This file
// finds the command and reports how it ended; each command is a file of
// its own (command.h).
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "command.h"
#include "commandline.h"
#include "textcheck.h"

using namespace tool;

namespace {

// Run tries the commands in this order, and usage and help list them in the same order.
const Command* const Commands[] = {&PruefenCommand, &ExportCommand, &ImportCommand, &GtfsCommand};

// Printed after every WrongCall report: each command's usage line, then the global --help and
// --version line.
std::string Usage()
{
    std::string usage = "Aufruf:\n";
    for (const Command* command : Commands)
        usage += command->usage;
    return usage + "  haltestellen-datei --help | --version\n";
}

// "haltestellen-datei BEFEHL --help": the command's usage and help.
std::string CommandHelp(const Command& command)
{
    // The command's usage, its own --help form, its help text, and a pointer to the general help
    // for the rules shared by all commands.
    return std::string("Aufruf:\n") + command.usage + "  haltestellen-datei " + command.name + " --help\n\n" +
           command.help + "\nMehr zu Optionen, Speichern und Rückgabewert: haltestellen-datei --help\n";
}

std::string Help()
{
    // Usage first, then a short description, each command's help in Commands order, and finally
    // the text on options, saving and exit codes.
    std::string help = Usage() +
                       "\n"
                       "Prüft eine Haltestellen-Datei, tauscht sie als CSV-Tabelle mit einer\n"
                       "Tabellenkalkulation aus und macht sie aus einem Fahrplan.\n"
                       "\n";
    for (const Command* command : Commands)
        help += command->help;
    return help + R"(
Optionen stehen nach dem Befehl, vor oder nach den Dateinamen; nach „--“
ist jedes Wort ein Dateiname, auch eines, das mit „-“ beginnt. Jeder Befehl
nimmt --help und zeigt dann nur seine eigene Hilfe. Auf der Standardausgabe
stehen nur Daten; die Bestätigung „N Datensätze nach DATEI geschrieben.“
steht wie jede Meldung auf der Standardfehlerausgabe. Sind Quelle und Ziel
dieselbe Datei, auch über einen Link, wird nichts geschrieben (Rückgabewert 2).
In einem Ordner, in den alle schreiben dürfen und der das Sticky-Bit hat (wie
/tmp), folgt das Programm keinem Link eines anderen Benutzers, auch als Ordner
im Pfad nicht, und beschreibt keine Datei und keine benannte Pipe eines
anderen; die des Ordnerbesitzers ausgenommen. Datensätze gehen unter keinem
Namen auf ein Terminal; ein anderes Gerät als /dev/null (und ein Terminal für
„export“) lehnt es ab, ohne es zu öffnen.

„export“ in eine Datei, „import“ und „gtfs“ speichern wie das Fenster.
Gespeichert wird ganz oder gar nicht: Bei einem gemeldeten Fehler bleibt
jede Datei Byte für Byte, wie sie war. Geschrieben wird erst eine neue
Datei neben dem Ziel, die nur öffnen kann, wer auch das Ziel öffnen darf,
und die es dann ersetzt; hat das Ziel mehrere Namen (harte Links), lässt
es sich beschreiben, aber nicht ersetzen, oder kann die neue Datei nicht
dem Besitzer des Ziels gehören (die Datei eines anderen Benutzers), wird
es an Ort und Stelle überschrieben und bei einem Fehler wiederhergestellt.
Solange liegt eine Kopie der alten Daten daneben (.NAME.alte-daten);
unterbricht ein Stromausfall, ein Systemabsturz oder SIGKILL das
Überschreiben, lehnt das nächste Speichern die halb geschriebene Datei ab
und sagt, wie die alten Daten zurückzulegen sind. Nur wo der Ordner keine
neue Datei zulässt (dann ohne Kopie) oder ein Fehler auch beim
Wiederherstellen kann die Datei unbemerkt unvollständig zurücklassen; beim
Ersetzen können sie die versteckte neue Datei „.NAME.XXXXXX“ neben dem
Ziel zurücklassen. Schlägt erst das Synchronisieren des Ordners nach dem
Ersetzen fehl, wird das gemeldet, obwohl die neue Datei schon an ihrer
Stelle steht. Solange gespeichert wird, ist die Datei gesperrt (nur unter
Programmen, die danach fragen): Ein zweites Speichern oder Laden derselben
Datei wartet bis zu zwei Sekunden und bricht dann mit „Datei wird von einem
anderen Programm gespeichert“ ab, ohne etwas zu schreiben. Ein Signal, das
das Programm beendet (Strg+C, SIGTERM, SIGHUP, SIGQUIT), wirkt erst, wenn
gespeichert oder alles zurückgenommen ist. Ausführlich: docs/reliability.md
in den Quellen des Programms.

Rückgabewert: 0 in Ordnung; 1 Auffälligkeiten gefunden, CSV, Inhalt des
Fahrplans oder zu aktualisierende Datei abgelehnt; 2 Datei oder Fahrplan nicht lesbar oder Datei nicht
schreibbar, zu wenig Arbeitsspeicher, unerwarteter Fehler oder falscher
Aufruf. Ist die Datei gespeichert, ändert nichts danach den Rückgabewert,
auch keine volle oder geschlossene Standardausgabe. Beendet ein Signal das
Programm, gibt es keinen Rückgabewert: Die Shell zeigt 128 und die Nummer
des Signals (130 für Strg+C).
)";
}

// args[0] is taken as the command word or a global option, and everything after it is handed to
// the command.
int Run(const std::vector<std::string>& args)
{
    // No words at all counts as a wrong call, which main reports together with the full usage.
    if (args.empty())
        throw WrongCall{"Befehl fehlt"};
    const std::string& word = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // --help and --version are accepted only alone. "haltestellen-datei --version x" is a wrong
    // call.
    if (word == "--help" || word == "--version") {
        if (!rest.empty())
            throw WrongCall{"falsche Zahl von Angaben für " + stopdata::Shown(word)};
        if (word == "--help")
            std::printf("%s", Help().c_str());
        else
            std::printf("haltestellen-datei %s\n", HALTESTELLEN_VERSION);
        // Each path here that prints to standard output calls FinishStandardOutput before
        // returning Clean.
        FinishStandardOutput();
        return Clean;
    }
    for (const Command* command : Commands) {
        if (word != command->name)
            continue;
        // The operand count is checked only inside each command's run (ExpectOperands). Because
        // --help is tested first, "import --help" without file names still shows the help.
        const Call call(*command, rest);
        if (!call.Has("help"))
            return command->run(call);
        std::printf("%s", CommandHelp(*command).c_str());
        FinishStandardOutput();
        return Clean;
    }
    // When no name matches, a word with a leading "-" is reported as an option, such as
    // "--kuerzen" written before the command; any other word is reported as a command.
    if (word.starts_with("-"))
        throw WrongCall{"unbekannte Option " + stopdata::Shown(word)};
    throw WrongCall{"unbekannter Befehl " + stopdata::Shown(word)};
}

}  // namespace

int main(int argc, char** argv)
{
    // Called first, before anything can be printed or opened.
    OpenClosedStandardStreams();
    // Writing beyond the file size limit (ulimit -f) then fails with a
    // message instead of ending the program.  Windows has no such limit.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Set up before any message is printed, because the messages contain umlauts and quotation
    // marks outside ASCII.
    PrintUtf8ToConsole();
    // Every failure ends here, reported once.  Memory running out, or
    // anything unforeseen, comes before a file is written: each command
    // makes what it writes in memory first, and tells nothing after it
    // that could fail.
    try {
        // Each kind of exception gets its own single line on standard error. Only a WrongCall adds
        // the usage text.
        return Run(Arguments(argc, argv));
    } catch (const WrongCall& wrong) {
        std::fprintf(stderr, "haltestellen-datei: %s\n%s", wrong.why.c_str(), Usage().c_str());
    } catch (const Failure& failure) {
        std::fflush(stdout);  // what was printed stands before the report
        std::fprintf(stderr, "haltestellen-datei: %s\n", failure.message.c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "haltestellen-datei: Zu wenig Arbeitsspeicher; nichts geschrieben\n");
    } catch (...) {
        std::fprintf(stderr, "haltestellen-datei: Unerwarteter Fehler; nichts geschrieben\n");
    }
    // Every caught exception ends with Failed; only Run's own return value can give Clean or
    // Found.
    return Failed;
}
