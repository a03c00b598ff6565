#include <gtest/gtest.h>

#include "app/cli/request.hpp"
#include "app/cli/usage.hpp"

namespace fen::cli {
namespace {

using Args = std::vector<std::string>;

Request parsed(const Args& args) {
    auto r = parse_request(args);
    if (!r) throw std::runtime_error("usage error: " + r.error().text);
    return *r;
}

std::string usage_error(const Args& args) {
    auto r = parse_request(args);
    return r ? std::string("(parsed)") : r.error().text;
}

TEST(Request, CommandWordsAndTheirOperands) {
    EXPECT_EQ(parsed({"list"}).action, Action::List);
    EXPECT_EQ(parsed({"get", "42"}).id, 42);
    EXPECT_EQ(parsed({"paste", "7"}).action, Action::Paste);
    EXPECT_EQ(parsed({"delete", "9007199254740993"}).id, 9007199254740993);
    EXPECT_EQ(parsed({"search", "red", "fox"}).text, "red fox");
    EXPECT_EQ(parsed({"add"}).text, std::nullopt);
    EXPECT_EQ(parsed({"add", "--", "--not-an-option"}).text, "--not-an-option");
    EXPECT_EQ(parsed({"snippet", "sig"}).text, "sig");
    EXPECT_EQ(parsed({"resume"}).action, Action::Resume);
    EXPECT_EQ(parsed({"sync", "status"}).action, Action::SyncStatus);
    EXPECT_EQ(parsed({"sync", "now"}).action, Action::SyncNow);
}

TEST(Request, OptionsInEitherFormAndPlace) {
    Request r = parsed({"--json", "list", "--limit", "10", "--kind=link", "--pinned", "--folder", "Work stuff"});
    EXPECT_TRUE(r.json);
    EXPECT_EQ(r.limit, 10u);
    EXPECT_EQ(r.kind, "link");
    EXPECT_TRUE(r.pinned);
    EXPECT_EQ(r.folder, "Work stuff");
    EXPECT_EQ(parsed({"export", "--to", "out.json", "--json"}).to, "out.json");
    EXPECT_TRUE(parsed({"get", "3", "--json"}).json);
}

TEST(Request, HelpAndVersion) {
    EXPECT_EQ(parsed({"--version"}).action, Action::Version);
    EXPECT_EQ(parsed({"help"}).action, Action::Help);
    EXPECT_EQ(parsed({"list", "--help"}).action, Action::Help);
    EXPECT_EQ(parsed({"--help"}).action, Action::Help);
}

TEST(Request, PlainCopiesAndImportsReadTheirArguments) {
    Request copy = parsed({"paste", "--plain", "42"});
    EXPECT_EQ(copy.action, Action::Paste);
    EXPECT_TRUE(copy.plain);
    EXPECT_EQ(copy.id, 42);
    EXPECT_FALSE(parsed({"copy", "42"}).plain);
    Request import = parsed({"import", "old history.json"});
    EXPECT_EQ(import.action, Action::Import);
    EXPECT_EQ(import.text, "old history.json");
}

TEST(Request, UsageErrorsSayWhatIsWrong) {
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"frobnicate"}, "there's no command called 'frobnicate'"},
        {{"get"}, "get needs a clip id"},
        {{"get", "abc"}, "'abc' isn't a clip id (a whole number, as list shows it)"},
        {{"get", "-3"}, "there's no option -3"},
        {{"copy", "1", "2"}, "copy takes one clip id"},
        {{"get", "99999999999999999999"}, "'99999999999999999999' isn't a clip id (a whole number, as list shows it)"},
        {{"search"}, "search needs a text to look for"},
        {{"snippet"}, "snippet needs one keyword"},
        {{"sync"}, "sync needs status or now"},
        {{"sync", "later"}, "sync needs status or now"},
        {{"pause", "now"}, "pause takes no arguments, but got 'now'"},
        {{"list", "--limit"}, "--limit needs a value"},
        {{"list", "--limit", "ten"}, "--limit needs a whole number from 1 up, not 'ten'"},
        {{"list", "--limit", "-1"}, "--limit needs a whole number from 1 up, not '-1'"},
        // No rows at all is never what is meant; the program would give its default instead.
        {{"list", "--limit", "0"}, "--limit needs a whole number from 1 up, not '0'"},
        {{"list", "--kind", "Linkz"},
         "--kind is one of text, link, email, colour, number, code, path, picture or files, not 'Linkz'"},
        // An empty search would list everything.
        {{"search", ""}, "search needs a text to look for"},
        {{"search", " ", "\t"}, "search needs a text to look for"},
        {{"__complete", "clips"}, "__complete needs one of ids, folders or keywords"},
        {{"list", "--colour"}, "there's no option --colour"},
        {{"get", "1", "--limit", "3"}, "get doesn't take --limit"},
        {{"search", "x", "--pinned"}, "search doesn't take --pinned"},
        {{"export", "--to="}, "--to needs a file name"},
        {{"list", "--plain"}, "list doesn't take --plain"},
        {{"import"}, "import needs one file name"},
        {{"import", "a.json", "b.json"}, "import needs one file name"},
        {{"--json"}, "say which command to run"},
    };
    for (const auto& [args, message] : cases) EXPECT_EQ(usage_error(args), message) << args[0];
}

TEST(Request, KindsByTheirNamesAndTheWindowsWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"color", "color"},   {"colour", "color"}, {"Colours", "color"},      {"LINKS", "link"},
        {"Link", "link"},     {"Pictures", "image"}, {"image", "image"},      {"File paths", "path"},
        {"Emails", "email"},  {"Numbers", "number"}, {"Code", "code"},         {"Text", "text"},
    };
    for (const auto& [word, kind] : cases) {
        EXPECT_EQ(parsed({"list", "--kind", word}).kind, kind) << word;
    }
    EXPECT_EQ(kind_from_word("colourful"), std::nullopt);
    EXPECT_EQ(kind_from_word(""), std::nullopt);
}

TEST(Request, AUsageErrorNamesItsCommandAndItsLineOfTheUsage) {
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"list", "--limit", "0"}, "fennimar list [--limit N] [--kind KIND] [--pinned] [--folder NAME]"},
        {{"--json", "search", ""}, "fennimar search TEXT [--limit N]"},
        {{"--folder", "Work", "unpin"}, "fennimar unpin ID"},
        {{"resume", "now"}, "fennimar resume"},
        {{"get"}, "fennimar get ID"},
        {{"frobnicate"}, ""},
        {{"--json"}, ""},
    };
    for (const auto& [args, line] : cases) {
        auto r = parse_request(args);
        ASSERT_FALSE(r) << args[0];
        EXPECT_EQ(command_usage(r.error().command), line) << args[0];
    }
    EXPECT_EQ(command_usage("help"), "fennimar help");
}

TEST(Request, CompletionWords) {
    EXPECT_EQ(parsed({"__complete", "folders"}).completion, Completion::Folders);
    EXPECT_EQ(parsed({"__complete", "keywords"}).completion, Completion::Keywords);
    EXPECT_EQ(parsed({"__complete", "ids"}).action, Action::Complete);
}

TEST(Request, CommandLineOrDesktopProgram) {
    EXPECT_TRUE(is_command_line({"list"}));
    EXPECT_TRUE(is_command_line({"no-such-command"}));
    EXPECT_TRUE(is_command_line({"--json", "list"}));
    EXPECT_TRUE(is_command_line({"--version"}));
    EXPECT_TRUE(is_command_line({"--help"}));
    EXPECT_FALSE(is_command_line({}));
    EXPECT_FALSE(is_command_line({"--hidden"}));
    EXPECT_FALSE(is_command_line({"--quick"}));
    EXPECT_FALSE(is_command_line({"--some-ignored-argument"}));
}

}  // namespace
}  // namespace fen::cli
