// The command line of a command, as the parser that every command of
// haltestellen-datei shares gives it, for options of every kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command.h"

namespace {

int Nothing(const tool::Call&) { return 0; }

// A command with options as they come: repeatable with a value, with a
// value, and without, one name the start of another.
const tool::Command Sample{
    "probe", "", "", {{"linie", true}, {"datum", true}, {"kuerzen"}, {"ort-aus-namen"}, {"ort", true}}, Nothing};

struct Parsed {
    std::vector<std::string> operands;
    std::vector<std::string> linien;
    std::string datum;  // "-" when not given
    bool kuerzen = false;
    std::string ort;  // "-" when not given
    bool ortAusNamen = false;
    std::string wrong;  // why the call is wrong, or empty
};

Parsed Parse(const std::vector<std::string>& args)
{
    try {
        const tool::Call call(Sample, args);
        return {call.Operands(), call.Values("linie"), call.Value("datum").value_or("-"), call.Has("kuerzen"),
                call.Value("ort").value_or("-"), call.Has("ort-aus-namen"), ""};
    } catch (const tool::WrongCall& wrong) {
        Parsed wrongCall;
        wrongCall.wrong = wrong.why;
        return wrongCall;
    }
}

TEST(CommandLine, OptionsStandAnywhereBeforeTheEndOfOptions)
{
    using V = std::vector<std::string>;
    struct Case {
        V args;
        V operands;
        V linien;
        std::string datum;
        bool kuerzen;
    };
    const Case cases[] = {
        {{"a", "b"}, {"a", "b"}, {}, "-", false},
        {{"--kuerzen", "a", "b"}, {"a", "b"}, {}, "-", true},
        {{"a", "b", "--kuerzen"}, {"a", "b"}, {}, "-", true},
        {{"a", "--linie", "M10", "b", "--linie=7", "--linie", ""}, {"a", "b"}, {"M10", "7", ""}, "-", false},
        {{"--datum", "2024-01-01", "--datum=2025-02-03", "a"}, {"a"}, {}, "2025-02-03", false},
        // A value is taken whole, also when it looks like an option.
        {{"--linie", "--kuerzen", "a"}, {"a"}, {"--kuerzen"}, "-", false},
        // "-" is an operand; after "--" every word is one.
        {{"-", "--", "--kuerzen", "-x", "--"}, {"-", "--kuerzen", "-x", "--"}, {}, "-", false},
        {{"--kuerzen", "--", "a"}, {"a"}, {}, "-", true},
        // Unique abbreviations, as getopt_long takes them.
        {{"--kue", "--lin", "5", "a"}, {"a"}, {"5"}, "-", true},
        // Bytes that are no UTF-8 stay as they are.
        {{"\xE4.csv", "--linie", "\xFC"}, {"\xE4.csv"}, {"\xFC"}, "-", false},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        EXPECT_EQ(p.wrong, "") << c.args.size();
        EXPECT_EQ(p.ort, "-");
        EXPECT_FALSE(p.ortAusNamen);
        EXPECT_EQ(p.operands, c.operands) << c.args.size();
        EXPECT_EQ(p.linien, c.linien) << c.args.size();
        EXPECT_EQ(p.datum, c.datum) << c.args.size();
        EXPECT_EQ(p.kuerzen, c.kuerzen) << c.args.size();
    }
}

// A name that is the start of another is that option itself; only a
// longer start names the other.
TEST(CommandLine, AnOptionsNameIsNoAbbreviationOfAnother)
{
    Parsed p = Parse({"--ort", "Mitte", "a"});
    EXPECT_EQ(p.ort, "Mitte");
    EXPECT_FALSE(p.ortAusNamen);
    p = Parse({"--ort-aus", "--ort=Mitte", "a"});
    EXPECT_EQ(p.ort, "Mitte");
    EXPECT_TRUE(p.ortAusNamen);
    EXPECT_EQ(p.operands, std::vector<std::string>{"a"});
}

TEST(CommandLine, WrongOptionsAreNamedInGerman)
{
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    const Case cases[] = {
        {{"--foo", "a"}, "unbekannte Option „--foo“"},
        {{"a", "--foo=1"}, "unbekannte Option „--foo“"},
        {{"-k", "a"}, "unbekannte Option „-k“"},
        {{"a", "--or"}, "mehrdeutige Option „--or“"},
        {{"a", "--or=x"}, "mehrdeutige Option „--or“"},
        {{"a", "--\x1B[31m"}, "unbekannte Option „--␛[31m“"},
        {{"a", "--linie"}, "Option „--linie“ verlangt einen Wert"},
        {{"a", "--datum"}, "Option „--datum“ verlangt einen Wert"},
        {{"--kuerzen=ja", "a"}, "Option „--kuerzen“ nimmt keinen Wert"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.args).wrong, c.why) << c.args[0];
}

// Every command takes --help besides its own options, abbreviated too.
TEST(CommandLine, EveryCommandTakesHelp)
{
    const tool::Call given(Sample, {"a", "--he", "b"});
    EXPECT_TRUE(given.Has("help"));
    EXPECT_EQ(given.Operands(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(tool::Call(Sample, {"a"}).Has("help"));
    EXPECT_EQ(Parse({"--help=ja"}).wrong, "Option „--help“ nimmt keinen Wert");
}

TEST(CommandLine, OperandsAreCounted)
{
    const tool::Call call(Sample, {"a", "b"});
    EXPECT_NO_THROW(call.ExpectOperands(2, 2));
    EXPECT_NO_THROW(call.ExpectOperands(1, 2));
    try {
        call.ExpectOperands(1, 1);
        ADD_FAILURE() << "two operands taken for one";
    } catch (const tool::WrongCall& wrong) {
        EXPECT_EQ(wrong.why, "falsche Zahl von Angaben für „probe“");
    }
    EXPECT_THROW(call.Has("kurz"), std::logic_error);  // no such option of the command
}

}  // namespace
