#include <gtest/gtest.h>

#include "app/cli/request.hpp"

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
        {{"list", "--limit", "ten"}, "--limit needs a whole number, not 'ten'"},
        {{"list", "--limit", "-1"}, "--limit needs a whole number, not '-1'"},
        {{"list", "--kind", "Link"},
         "--kind is one of text, link, email, color, number, code, path or image, not 'Link'"},
        {{"list", "--colour"}, "there's no option --colour"},
        {{"get", "1", "--limit", "3"}, "get doesn't take --limit"},
        {{"search", "x", "--pinned"}, "search doesn't take --pinned"},
        {{"export", "--to="}, "--to needs a file name"},
        {{"--json"}, "say which command to run"},
    };
    for (const auto& [args, message] : cases) EXPECT_EQ(usage_error(args), message) << args[0];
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
