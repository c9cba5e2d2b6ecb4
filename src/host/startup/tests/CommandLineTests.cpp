// SPDX-License-Identifier: GPL-3.0-or-later
// The argument list: splitting, the custom URL scheme, the argument rules of the start, and the
// command-line parser with the command tree's table.
#include "host/startup/CommandLineParser.h"
#include "host/startup/OnOffToggle.h"
#include "host/startup/Program.h"

#include "QtTestSupport.h"

#include <QTextStream>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client;

namespace {

// Builds an argument list from UTF-8 literals, keeping order, empty strings and duplicates, so
// that L({"a", ""}) has two entries.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items) {
        list.push_back(QString::fromUtf8(item));
    }
    return list;
}

} // namespace

// Each row is split on its own and compared as a whole list, so a lost empty argument or an extra
// one fails as well as a wrong text. In the first row the quoted blank stays inside "b c", the
// escaped quote becomes part of d"e, and the empty pair of quotes still counts as a fourth
// argument. In the row with back\slash, a backslash not followed by a quote is kept; of the two
// before the quote, one stays and the other escapes it. Quotes inside a word merely vanish: x""y
// gives xy.
TEST(SplitCommandLineArguments, FollowsTheQuotingRules)
{
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {R"(a "b c" d\"e "")", L({"a", "b c", "d\"e", ""})},
        {"", {}},
        {"  \t ", {}},
        {"  one   two  ", L({"one", "two"})},
        {R"("unterminated quote)", L({"unterminated quote"})},
        {R"(back\slash \\"x)", L({"back\\slash", "\\\"x"})},
        {R"(x""y)", L({"xy"})},
        {"\xe2\x80\x83"
         "a"
         "\xe2\x80\x83"
         "b",
         L({"a", "b"})}, // U+2003 is white space
        {R"(-clt steam -account "my name")", L({"-clt", "steam", "-account", "my name"})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Startup::SplitCommandLineArguments(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

// The accepted rows show what is normalised on the way: the scheme and form match in either case,
// blanks around the address and slashes at its end are dropped, and the payload is decoded. For
// example, a%5Fb arrives as a_b, and args-clt+steam+-account+gaben/ needs no slash after args and
// reads each plus as a blank.
TEST(CustomUrlScheme, TurnsEachFormIntoItsArgumentList)
{
    struct Case {
        const char* address;
        // No value means that the address is refused, which differs from an empty argument list;
        // the comparison keeps the two apart.
        std::optional<QStringList> expected;
    };
    const Case cases[] = {
        {"LMR://STEAM/FAKEAPP/570/", L({"-clt", "app", "-id", "570"})},
        {"lmr://steam/achievement/570", L({"-clt", "app", "-id", "570", "-achievement"})},
        {"lmr://steam/cloudmanager/440//", L({"-clt", "app", "-id", "440", "-cloudmanager"})},
        {"  lmr://steam/switchaccount/gaben_1/  ", L({"-clt", "steam", "-account", "gaben_1"})},
        {"lmr://steam/switchaccount/a%5Fb", L({"-clt", "steam", "-account", "a_b"})},
        {"lmr://args/-clt%20steam%20-account%20gaben", L({"-clt", "steam", "-account", "gaben"})},
        {"lmr://args-clt+steam+-account+gaben/", L({"-clt", "steam", "-account", "gaben"})},
        // A blank payload is no steam form.
        {"lmr://steam/achievement/%20%20", std::nullopt},
        {"lmr://steam/fakeapp/", std::nullopt},
        {"lmr://login/abc", std::nullopt},
        {"https://example.com/", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Startup::GetArgsByCustomUrlScheme(QString::fromUtf8(c.address)), c.expected) << c.address;
    }
}

// The args form accepts free text, so the decoded and split list has to be judged, not the
// address. For example, %22a%20b%22 splits into the single argument "a b", which then fails the
// account name rule because of its blank. A second -account is refused too, although both names
// would pass alone.
TEST(CustomUrlScheme, RefusesEveryCommandLineButAWellFormedAccountSwitch)
{
    // Any web page can open these addresses: nothing that elevates, starts plugin processes,
    // changes the proxy or passes odd account names may come through.
    const char* refused[] = {
        "lmr://args/-clt%20sudo%20-n%20pipe%20-p%201",
        "lmr://args/-clt%20plugins%20-n%20x%20-p%201%20-m%20Accelerator",
        "lmr://args/-clt%20proxy%20-on",
        "lmr://args/-clt%20shutdown",
        "lmr://args/-clt%20devtools",
        "lmr://args/-clt%20steam%20-account%20%22a%20b%22",
        "lmr://args/-clt%20steam%20-account%20x%20-account%20y",
        "lmr://args/-clt%20steam%20-account%20..%2F..%2Fetc",
        "lmr://steam/switchaccount/%22--x%22",
        "lmr://steam/switchaccount/name%20with%20blank",
    };
    for (const char* address : refused) {
        EXPECT_EQ(Startup::GetArgsByCustomUrlScheme(QString::fromUtf8(address)), std::nullopt) << address;
    }
    // Letters, digits and the underscore pass. The empty name, a name of 65 characters and one
    // with a line break inside do not, so the rule covers the length and the whole text.
    EXPECT_TRUE(Startup::IsValidSteamAccountName(QStringLiteral("Abc_123")));
    EXPECT_FALSE(Startup::IsValidSteamAccountName(QString()));
    EXPECT_FALSE(Startup::IsValidSteamAccountName(QString(65, QLatin1Char('a'))));
    EXPECT_FALSE(Startup::IsValidSteamAccountName(QStringLiteral("a\nb")));
}

// Pins the decoding apart from the forms that use it. The prefix is compared without regard to
// case, and the slashes at the end do not reach the payload.
TEST(CustomUrlScheme, DecodesPayloads)
{
    QString payload;
    EXPECT_TRUE(Startup::TryDecodeSchemePayload(QStringLiteral("LMR://x/%E4%B8%AD+a%2B///"), QStringLiteral("lmr://x/"),
                                                payload));
    // The plain plus becomes a blank, while %2B stays a plus. Turning plus signs into blanks after
    // the percent decoding would lose that difference and give two blanks.
    EXPECT_EQ(payload, QString::fromUtf8("中 a+"));
    // A percent sign without two hex digits after it is no error: the text comes through as it
    // stands.
    EXPECT_TRUE(Startup::TryDecodeSchemePayload(QStringLiteral("lmr://x/100%"), QStringLiteral("lmr://x/"), payload));
    EXPECT_EQ(payload, QStringLiteral("100%"));
    // The payload still holds 100% from the call before, so the check for emptiness shows that a
    // failed call clears the output instead of leaving the old text.
    EXPECT_FALSE(Startup::TryDecodeSchemePayload(QStringLiteral("lmr://y/1"), QStringLiteral("lmr://x/"), payload));
    EXPECT_TRUE(payload.isEmpty());

    // Blanks around the address and the case of its letters do not matter, but the slash after
    // login does, and backslashes do not stand in for slashes.
    EXPECT_TRUE(Startup::IsMainProcessProtocolUrl(QStringLiteral(" LMR://Login/")));
    EXPECT_FALSE(Startup::IsMainProcessProtocolUrl(QStringLiteral("lmr://login")));
    EXPECT_FALSE(Startup::IsMainProcessProtocolUrl(QStringLiteral("lmr:\\\\login/abc")));
}

// Checks the returned list together with the role flags, the sign-in address and the message for a
// refused start, since one call decides them all. A list of "main" alone does not prove a main
// process: a stray word or a refused link returns the same list with both flags false, so a caller
// has to look at the flags or the message as well.
TEST(GetCommandLineArgs, ChoosesTheProcessRole)
{
    // Selects which message a row expects: none, the one that names the stray word, or the one for
    // a refused link. Rows that leave it out expect none.
    enum Unknown { Known, Word, Link };
    struct Case {
        QStringList arguments;
        // No value is expected for -clt main without further arguments; with a third word, the
        // same command yields the list that follows -clt.
        std::optional<QStringList> expected;
        bool isMainProcess;
        bool isCLTProcess;
        const char* protocolUrl;
        Unknown unknown = Known;
    };
    const Case cases[] = {
        {{}, L({"main"}), true, false, ""},
        {L({"-clt"}), L({"-h"}), false, true, ""},
        {L({"-CLT", "MaIn"}), std::nullopt, false, true, ""},
        {L({"-clt", "main", "x"}), L({"main", "x"}), false, true, ""},
        {L({"-clt", "app", "-id", "570"}), L({"app", "-id", "570"}), false, true, ""},
        // A stray word is no command: the start says so instead of ending quietly.
        {L({"two", "words"}), L({"main"}), false, false, "", Word},
        {L({"shutdown"}), L({"main"}), false, false, "", Word},
        {L({"lmr://steam/achievement/%20%20"}), L({"main"}), false, false, "", Link},
        {L({"lmr://login/token"}), L({"main"}), true, false, "lmr://login/token"},
        {L({"lmr://steam/fakeapp/570/"}), L({"app", "-id", "570"}), false, true, ""},
        // A refused address changes nothing, and says so.
        {L({"lmr://args/-clt%20sudo%20-n%20p"}), L({"main"}), false, false, "", Link},
        {L({"LMR://unknown/form"}), L({"main"}), false, false, "", Link},
        // Help and the version alone are answered by the command tree, without a UI start.
        {L({"--help"}), L({"--help"}), false, false, ""},
        {L({"-h"}), L({"-h"}), false, false, ""},
        {L({"--version"}), L({"--version"}), false, false, ""},
        {L({"--version", "x"}), L({"main"}), false, false, "", Word},
    };
    for (const Case& c : cases) {
        // A fresh object for each row, because the call stores its findings in the object's fields
        // and a flag from one row must not carry over to the next. The call has to come before the
        // checks of those fields.
        Program program(c.arguments);
        const std::string label = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(program.GetCommandLineArgs(), c.expected) << label;
        EXPECT_EQ(program.IsMainProcess, c.isMainProcess) << label;
        EXPECT_EQ(program.IsCLTProcess, c.isCLTProcess) << label;
        EXPECT_EQ(program.ProtocolUrl, QString::fromUtf8(c.protocolUrl));
        // Telemetry runs only after a start without any argument (a sign-in address counts).
        EXPECT_EQ(program.StartedWithoutArguments, c.arguments.isEmpty());
        switch (c.unknown) {
        case Known:
            EXPECT_TRUE(program.UnknownCommandLine.isEmpty()) << label;
            break;
        case Word:
            // Compares the start of the message, up to and including the first argument. For
            // --version x, that is "unknown command '--version", as --version is answered on its
            // own but not with a word after it.
            EXPECT_TRUE(program.UnknownCommandLine.startsWith(QStringLiteral("unknown command '") + c.arguments[0]))
                << label << ": " << program.UnknownCommandLine.toStdString();
            break;
        case Link:
            EXPECT_TRUE(program.UnknownCommandLine.contains(QStringLiteral("link is refused"))) << label;
            // What the page put into the address is not repeated.
            EXPECT_FALSE(program.UnknownCommandLine.contains(c.arguments[0].mid(6))) << label;
            break;
        }
    }
}

// A shell sees the low eight bits of an exit status, so 256 would arrive as 0 and look like
// success. Codes from 0 to 125 pass unchanged in these rows, the known negative and large codes
// map to fixed small ones, such as 401 to 77, and the remaining failures, 126, 256 and -9, become
// 1.
TEST(ShellExitCode, KeepsEveryFailureInsideTheShellsRange)
{
    const std::pair<int, int> cases[] = {
        {0, 0},    {1, 1},     {2, 2},     {125, 125}, {-1, 64}, {400, 64}, {402, 64},
        {401, 77}, {4004, 65}, {4043, 69}, {126, 1},   {256, 1}, {-9, 1},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(Startup::ShellExitCode(code), expected) << code;
    }
}

namespace {

// What one run of the parser leaves behind: its exit code and the text written to each of the two
// streams.
struct Invocation {
    int exitCode = 0;
    QString out;
    QString err;
};

// Runs the tree's coroutine to its result before returning. The two streams are locals that write
// into the result's strings, so the task must not outlive this function.
Invocation Invoke(const Cli::RootCommand& root, const QStringList& arguments)
{
    Invocation result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.exitCode = LumoraTest::RunTask(root.InvokeAsync(arguments, out, err));
    return result;
}

// Builds a root with the single command "run", with one option of each type and -id as the
// required one. Its action keeps a reference to the caller's variable, so that variable has to
// outlive the returned tree. The variable stays empty until the action runs, which lets a test
// show that an error or a help request did not reach the action.
Cli::RootCommand SampleTree(std::optional<Cli::ParseResult>& seen)
{
    Cli::RootCommand root;
    root.Description = QStringLiteral("Sample");
    Cli::Command command;
    command.Name = QStringLiteral("run");
    command.Options = {
        {QStringLiteral("-id"), Cli::OptionType::Int32, QStringLiteral("the id"), true},
        {QStringLiteral("-silence"), Cli::OptionType::Boolean, QStringLiteral("quiet"), false},
        {QStringLiteral("-n"), Cli::OptionType::Text, QStringLiteral("name"), false},
        {QStringLiteral("-l"), Cli::OptionType::ServicesLevel, QStringLiteral("level"), false},
    };
    command.Action = [&seen](const Cli::ParseResult& result) -> QCoro::Task<int> {
        seen = result;
        // A code that differs from the 0 of help and the 1 of a parse error, so a 7 proves that
        // the action's own result is passed on.
        co_return 7;
    };
    root.Commands.push_back(command);
    return root;
}

} // namespace

// Two runs cover the ways to attach a value: as the next word, after an equals sign and after a
// colon.
TEST(CommandLineParser, ReadsSingleDashOptionsOfEveryType)
{
    std::optional<Cli::ParseResult> seen;
    const auto root = SampleTree(seen);
    // The value -5 is read as a number although it begins with a dash like an option. -n=a=b is
    // split at its first equals sign, leaving a=b. -silence is followed by another option and
    // counts as true without a value.
    EXPECT_EQ(Invoke(root, L({"run", "-id", "-5", "-silence", "-n=a=b", "-l", "0x110"})).exitCode, 7);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->GetInt32(QStringLiteral("-id")), -5);
    EXPECT_TRUE(seen->GetBool(QStringLiteral("-silence")));
    EXPECT_EQ(seen->GetText(QStringLiteral("-n")), QStringLiteral("a=b"));
    EXPECT_EQ(seen->GetServicesLevel(QStringLiteral("-l")), AppServicesLevel::Hosts | AppServicesLevel::IPCRoot);

    // Emptied so that the checks below read the second run and not what the first one stored.
    seen.reset();
    // Here the word after the switch is taken as its value, giving false, and level names are
    // accepted in either case and joined by a comma.
    EXPECT_EQ(Invoke(root, L({"run", "-silence", "false", "-id:3", "-l", "UI,steam"})).exitCode, 7);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->GetBool(QStringLiteral("-silence")));
    EXPECT_EQ(seen->GetInt32(QStringLiteral("-id")), 3);
    EXPECT_EQ(seen->GetServicesLevel(QStringLiteral("-l")), AppServicesLevel::UI | AppServicesLevel::Steam);
    // An optional option that was not given is reported as absent.
    EXPECT_FALSE(seen->Has(QStringLiteral("-n")));
}

// Command and option names are matched by exact case: -ID and Run are unknown, while -id and run
// exist. A parse error gives exit code 1 and a message on the error stream; help goes to the
// output stream with 0.
TEST(CommandLineParser, ReportsErrorsAndHelp)
{
    std::optional<Cli::ParseResult> seen;
    const auto root = SampleTree(seen);
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* errorPart;
    };
    const Case cases[] = {
        {L({"run"}), 1, "Option '-id' is required."},
        {L({"run", "-id", "x"}), 1, "Cannot parse argument 'x' for option '-id'"},
        {L({"run", "-id"}), 1, "Required argument missing for option: '-id'."},
        {L({"run", "-id", "1", "-ID", "2"}), 1, "Unrecognized command or argument '-ID'."},
        {L({"run", "-id", "1", "-id", "2"}), 1, "expects a single argument"},
        {L({"run", "-id", "1", "-l", "Bogus"}), 1, "Cannot parse argument 'Bogus' for option '-l'"},
        {L({"Run"}), 1, "Unrecognized command or argument 'Run'."},
        {{}, 1, "Required command was not provided."},
    };
    for (const Case& c : cases) {
        const Invocation result = Invoke(root, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.errorPart))) << result.err.toStdString();
        // Users read the expected kind of value, not a type name of another platform.
        EXPECT_FALSE(result.err.contains(QStringLiteral("System."))) << result.err.toStdString();
    }
    EXPECT_TRUE(Invoke(root, L({"run", "-id", "x"})).err.contains(QStringLiteral("as expected type '32-bit integer'")));
    // None of the failing calls ran the action, so a bad value cannot reach a command half parsed.
    EXPECT_FALSE(seen);

    // Help takes precedence over the check for required options: run --help succeeds although -id
    // is missing.
    for (const QStringList& help : {L({"-h"}), L({"/?"}), L({"run", "--help"}), L({"run", "-?"})}) {
        const Invocation result = Invoke(root, help);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(result.out.contains(QStringLiteral("Usage:"))) << result.out.toStdString();
    }
    EXPECT_TRUE(Invoke(root, L({"run", "-h"})).out.contains(QStringLiteral("-id <id> (REQUIRED)")));
    EXPECT_EQ(Invoke(root, L({"--version"})).out, QStringLiteral("3.4.0\n"));
    EXPECT_FALSE(seen);
}

// Compares names and order with the table, so adding, renaming or moving a command or an option
// means changing this list too.
TEST(CommandTree, HasEveryCommandAndOption)
{
    Program program(QStringList{});
    const Cli::RootCommand root = program.BuildCommandTree();
    EXPECT_EQ(root.Description, QStringLiteral("Command Line Tools (CLT)"));
    const std::vector<std::pair<const char*, QStringList>> expected = {
        {"main", {}},
        {"devtools", L({"-disable_gpu", "-use_wgl", "-use_localhost", "-steamrun"})},
        {"c", L({"-silence", "-steamrun"})},
        {"steam", L({"-account"})},
        {"app", L({"-id", "-achievement", "-cloudmanager", "-silence"})},
        {"show", L({"-cert"})},
        {"proxy", L({"-on", "-off"})},
        {"shutdown", {}},
        {"sudo", L({"-n", "-p"})},
        {"plugins", L({"-l", "-m", "-a", "-n", "-p"})},
    };
    // Ends the test on a difference in size, because the loop below uses one index for both lists.
    ASSERT_EQ(root.Commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(root.Commands[i].Name, QString::fromUtf8(expected[i].first));
        QStringList options;
        for (const Cli::Option& option : root.Commands[i].Options) {
            options.push_back(option.Name);
        }
        EXPECT_EQ(options, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(root.FindCommand(QStringLiteral("c"))->Description, QStringLiteral("common"));
    EXPECT_TRUE(root.FindCommand(QStringLiteral("app"))->FindOption(QStringLiteral("-id"))->Required);
}

TEST(CommandTree, HelpShowsHowToCallTheCommandsAndWhereDataLives)
{
    Program program(QStringList{});
    const Cli::RootCommand root = program.BuildCommandTree();
    const QString help = root.HelpText();
    for (const char* part : {"lumora -clt [command] [options]", "$XDG_DATA_HOME/Lumora", "~/.local/share/Lumora",
                             "$XDG_CACHE_HOME/Lumora", "~/.cache/Lumora", "\"portable\""}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part << '\n' << help.toStdString();
    }
    EXPECT_TRUE(root.HelpText(root.FindCommand(QStringLiteral("app"))).contains(QStringLiteral("lumora -clt app")));
}

// Checks the codes as the commands return them, before any mapping to the shell's range. The
// actions read the program object when they run, as the later change of ModuleName shows, so the
// object has to live as long as the tree is used.
TEST(CommandTree, RefusesBadHandOversWithTheirExitCodes)
{
    Program program(QStringList{});
    const Cli::RootCommand root = program.BuildCommandTree();
    // A missing name or process id and a blank one are treated alike: both give 400, whatever the
    // user's rights.
    EXPECT_EQ(Invoke(root, L({"sudo", "-n", "p"})).exitCode, 400);
    EXPECT_EQ(Invoke(root, L({"sudo", "-n", " ", "-p", "1"})).exitCode, 400);
    EXPECT_EQ(Invoke(root, L({"plugins", "-n", "p", "-p", " "})).exitCode, 400);
    EXPECT_EQ(Invoke(root, L({"plugins", "-p", "1"})).exitCode, 400);
    // The outcome depends on the effective user, so each kind of run checks its own branch. As
    // root, the module name is judged before the process id: with the same arguments, 402 turns
    // into 4043 once the name is set.
    if (::geteuid() == 0) {
        // Elevated, but not started as the Administrator module.
        EXPECT_EQ(Invoke(root, L({"sudo", "-n", "p", "-p", "1"})).exitCode, 402);
        program.ModuleName = QStringLiteral("Administrator");
        // Zero is a number but no usable process id, so it gets the same code as text that is no
        // number.
        EXPECT_EQ(Invoke(root, L({"sudo", "-n", "p", "-p", "0"})).exitCode, 4004);
        EXPECT_EQ(Invoke(root, L({"sudo", "-n", "p", "-p", "abc"})).exitCode, 4004);
        // A process that is not this program is no acceptable main process.
        EXPECT_EQ(Invoke(root, L({"sudo", "-n", "p", "-p", "1"})).exitCode, 4043);
    } else {
        EXPECT_EQ(Invoke(root, L({"sudo", "-n", "p", "-p", "1"})).exitCode, 401);
    }
    // Zero is a valid 32-bit integer for the parser, so the refusal comes from the command itself,
    // with -1 instead of the parser's 1.
    const Invocation app = Invoke(root, L({"app", "-id", "0"}));
    EXPECT_EQ(app.exitCode, -1);
}

// Names must match in case, so "on" fails while "On" passes; a number is read as the value behind
// the name, so "2" gives Off.
TEST(OnOffToggle, ParsesNamesExactlyAndNumbers)
{
    struct Case {
        const char* text;
        bool ok;
        OnOffToggle value;
    };
    const Case cases[] = {
        {"On", true, OnOffToggle::On},      {"Off", true, OnOffToggle::Off}, {"Toggle", true, OnOffToggle::Toggle},
        {"on", false, OnOffToggle::Toggle}, {"2", true, OnOffToggle::Off},   {"x", false, OnOffToggle::Toggle},
    };
    for (const Case& c : cases) {
        // Starts at On, a value that no failing row expects, so those rows prove that a failed
        // parse sets Toggle and does not leave the variable untouched.
        OnOffToggle value = OnOffToggle::On;
        EXPECT_EQ(TryParseOnOffToggle(QString::fromUtf8(c.text), value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_EQ(ToString(OnOffToggle::Toggle), QStringLiteral("Toggle"));
    EXPECT_EQ(QStringLiteral("proxy ") + ToString(OnOffToggle::On), QStringLiteral("proxy On"));
}

// Decimal, hexadecimal and comma-separated names all lead to the same flags; names ignore case and
// blanks after the comma. 0x4C is 64 + 8 + 4, three bits for the three flags listed.
TEST(AppServicesLevel, ParsesNumbersAndNames)
{
    EXPECT_EQ(ParseAppServicesLevel(QStringLiteral("254")), AppServicesLevel::MainProcess);
    EXPECT_EQ(ParseAppServicesLevel(QStringLiteral("0x4C")),
              AppServicesLevel::UI | AppServicesLevel::HttpClientFactory | AppServicesLevel::Steam);
    EXPECT_EQ(ParseAppServicesLevel(QStringLiteral("hosts, IPCRoot")),
              AppServicesLevel::Hosts | AppServicesLevel::IPCRoot);
    EXPECT_EQ(ParseAppServicesLevel(QStringLiteral("-1")), std::nullopt);
    // This is 2 to the power of 32, one more than 32 bits can hold. It is refused rather than cut
    // down to 0, just as negative and empty input is.
    EXPECT_EQ(ParseAppServicesLevel(QStringLiteral("0x100000000")), std::nullopt);
    EXPECT_EQ(ParseAppServicesLevel(QString()), std::nullopt);
}
