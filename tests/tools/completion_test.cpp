// The bash completion of haltestellen-datei, with bash-completion's helpers,
// given the words as bash gives them when Tab is pressed: the commands, each
// command's options as its help names them, and file names where a file
// goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testfiles.h"
#include "toolrunner.h"

using namespace testfiles;

namespace {

const std::string BashCompletion = "/usr/share/bash-completion/bash_completion";

// offer LINE prints on one line what completing LINE at its end offers,
// sorted, and "+nospace" when no blank is to follow.  Bash splits the line
// into COMP_WORDS at blanks and makes "=" a word of its own.
const std::string Offer = R"(
source )" + BashCompletion + R"(
source )" HALTESTELLEN_DATEI_COMPLETION R"(
compopt() { [[ $* == *nospace* ]] && nospace=' +nospace'; }
offer() {
    local line=$1 word= words=() c nospace=
    for ((c = 0; c < ${#line}; c++)); do
        case ${line:c:1} in
            ' ') [[ $word ]] && words+=("$word"); word= ;;
            '=') [[ $word ]] && words+=("$word"); words+=("="); word= ;;
            *) word+=${line:c:1} ;;
        esac
    done
    words+=("$word")
    COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    _haltestellen_datei "$HD" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    local sorted IFS=' '
    mapfile -t sorted < <(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    printf '%s%s\n' "${sorted[*]}" "$nospace"
}
)";

TEST(Completion, OffersTheCommandsTheirOptionsAndFilesWhereFilesGo)
{
    ASSERT_TRUE(std::filesystem::exists(BashCompletion)) << "bash-completion is missing: scripts/setup test";
    // The files in a folder of their own, beside the script's.
    const TempDir dir;
    std::filesystem::create_directories(dir / "f/feed");
    for (const char* name : {"a.dat", "b.csv", "c.CSV", "feed.zip", "notizen.txt", "-x.csv"})
        WriteAll(dir / "f/" + name, "");
    const std::string anyFile = "-x.csv a.dat b.csv c.CSV feed feed.zip notizen.txt";
    const std::string table = "-x.csv b.csv c.CSV feed";
    const std::string feed = "feed feed.zip";
    struct Case {
        std::string line;  // after "haltestellen-datei "
        std::string offers;
    };
    const Case cases[] = {
        {"", "--help --version export gtfs import pruefen"},
        {"im", "import"},
        {"--v", "--version"},
        {"pruefen --", "--help"},
        {"export --", "--help"},
        {"import -", "--help --kuerzen"},
        {"gtfs --",
         "--agentur= --aktualisieren --alte-entfernen --datum= --help --kuerzen --linie= --nur-zeigen "
         "--ort-aus-namen --ort= --uebersicht --umkreis= +nospace"},
        {"gtfs --lin", "--linie= +nospace"},
        {"gtfs --ort", "--ort-aus-namen --ort="},
        // A value is the user's to type.
        {"gtfs --linie ", ""},
        {"gtfs --linie=", ""},
        {"gtfs --umkreis 52.5,13.4,2 --linie=M5 --ort ", ""},
        // Each operand in its place, options and their values not counted.
        {"pruefen ", anyFile},
        {"pruefen a", "a.dat"},
        {"pruefen a.dat ", ""},
        {"export ", anyFile},
        {"export a.dat ", table},
        {"export a.dat b.csv ", ""},
        {"import ", table},
        {"import --kuerzen b.csv ", anyFile},
        {"import b.csv a.dat ", ""},
        {"import -- -", "-x.csv"},
        {"gtfs ", feed},
        {"gtfs --datum 2026-06-04 --linie=M5 f", feed},
        {"gtfs --kuerzen feed ", anyFile},
        {"gtfs feed.zip --linie M5 ", anyFile},
        {"gtfs --uebersicht feed.zip ", ""},
        {"kopieren ", ""},
    };
    std::string script = Offer + "cd f\n";
    for (const Case& c : cases)
        script += "offer 'haltestellen-datei " + c.line + "'\n";
    const Result r = RunScript(dir, script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    for (const Case& c : cases) {
        std::string offered;
        std::getline(lines, offered);
        EXPECT_EQ(offered, c.offers) << "haltestellen-datei " << c.line;
    }
}

}  // namespace
