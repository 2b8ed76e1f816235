/*
 * Builds the CLI11 application of a subcommand and turns the outcome of its parse into an exit
 * status. MakeCommand sets up the help layout and the standard flags, the caller adds its own
 * options, and ParseArguments then runs the parse. CLI11 reports help, version and mistakes as
 * exceptions; mistakes pass through ParseErrorText, which recognises CLI11's messages by their
 * wording. A message it does not recognise goes out unchanged, so other wording in CLI11 alters
 * the text shown, not the exit status.
 */
#include "cli/command_line.h"

#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include <plenq/version.h>

#include "cli/messages.h"

namespace plenq::cli {

namespace {

// CLI11's layout with our usage lines, "-o, --output FILE" names and no type labels.
class HelpFormatter : public CLI::Formatter {
  public:
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {
        column_width(28);
        label("Positionals", "Arguments");
    }

    // Replaces the usage line CLI11 would generate, so the caller's text has to bring its own line
    // ends.
    std::string make_usage(const CLI::App*, std::string) const override { return usage_; }

    std::string make_description(const CLI::App* app) const override {
        return app->get_description() + "\n\n";
    }

    // CLI11 joins the names as "-o,--output"; a space goes in after each comma.
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        std::string spaced;
        for (char c : name) {
            spaced.push_back(c);
            if (c == ',') {
                spaced.push_back(' ');
            }
        }
        return spaced;
    }

    // Valued options show their option text; flags and arguments nothing more.
    std::string make_option_opts(const CLI::Option* option) const override {
        const std::string text = option->get_option_text();
        return text.empty() ? text : " " + text;
    }

    std::string make_footer(const CLI::App* app) const override {
        const std::string footer = app->get_footer();
        return footer.empty() ? footer : footer + "\n";
    }

  private:
    std::string usage_;
};

// Null, from a lookup that found no option, gives an empty type and so false.
bool IsNumberOption(const CLI::Option* option) {
    const std::string type = option == nullptr ? "" : option->get_type_name();
    return type == "INT" || type == "UINT" || type == "FLOAT" || type == "NUMBER";
}

// The first word of `text` (up to a space).
std::string_view FirstWord(std::string_view text) {
    return text.substr(0, text.find(' '));
}

// CLI11's message of a parse error in the tool's words ("unknown option '--bogus'").
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error) {
    const std::string_view text = error.what();
    for (std::string_view extras : {"The following argument was not expected: ",
                                    "The following arguments were not expected: "}) {
        if (text.starts_with(extras)) {
            // Only the first of several unexpected words is named. A lone "-" counts as an
            // argument, and "--bogus=5" is reported as "--bogus".
            const std::string word(FirstWord(text.substr(extras.size())));
            if (word.size() > 1 && word[0] == '-') {
                return UnknownOption(word.substr(0, word.find('=')));
            }
            return "unexpected argument '" + word + "'";
        }
    }
    constexpr std::string_view conversion = "Could not convert: ";
    const size_t equals = text.find(" = ");
    if (text.starts_with(conversion) && equals != std::string_view::npos) {
        // "Could not convert: --jobs = x" gives the name "--jobs" and the value "x"; the 3 skips "
        // = ".
        const std::string name(text.substr(conversion.size(), equals - conversion.size()));
        const std::string_view value = text.substr(equals + 3);
        if (IsNumberOption(app.get_option_no_throw(name))) {
            return NotANumber(name, value);
        }
        return name + ": '" + std::string(value) + "' is not a valid value";
    }
    const std::string_view name = FirstWord(text);
    const std::string_view rest = text.substr(name.size());
    // "--output: 1 required TEXT missing" becomes "--output needs a value", with the colon cut
    // from the name.
    if (name.ends_with(':') && rest.find(" required ") != std::string_view::npos &&
        rest.ends_with(" missing")) {
        return std::string(name.substr(0, name.size() - 1)) + " needs a value";
    }
    if (rest == " is required") {
        return "missing " + std::string(name);
    }
    constexpr std::string_view excludes = " excludes ";
    // Matches only when a single word follows "excludes"; anything longer keeps CLI11's own text.
    if (rest.starts_with(excludes) && rest.find(' ', excludes.size()) == std::string_view::npos) {
        return std::string(name) + " and " + std::string(rest.substr(excludes.size())) +
               " exclude each other";
    }
    return std::string(text);
}

}  // namespace

std::string VersionText() {
    return std::string("plenq-zorvik ") + PLENQ_VERSION_STRING +
           "\n"
           "Copyright (C) 2026 the plenq_zorvik developers\n"
           "License MIT: <https://opensource.org/licenses/MIT>\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::unique_ptr<CLI::App> MakeCommand(const std::string& command, const std::string& description,
                                      const std::string& usage, const std::string& footer) {
    // ParseArguments cuts this prefix off again to get the command's name.
    auto app = std::make_unique<CLI::App>(description, "plenq-zorvik " + command);
    app->formatter(std::make_shared<HelpFormatter>(usage));
    app->set_help_flag("-h,--help", "print this help and exit");
    app->set_version_flag("-V,--version", VersionText(), "print the version and exit");
    app->footer(footer);
    // CLI11 copies these defaults into an option when it is added, so this has to come before the
    // caller adds its own.
    app->option_defaults()->always_capture_default(false);
    return app;
}

int ParseArguments(CLI::App& app, const Args& args) {
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    // The help and version exceptions derive from ParseError, so their handlers have to stand
    // before the general one.
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        // sizeof counts the literal's closing NUL, 13 in all, which makes up for the space:
        // "plenq-zorvik html" leaves "html".
        return UsageError(app.get_name().substr(sizeof "plenq-zorvik"), ParseErrorText(app, e));
    }
    return -1;
}

}  // namespace plenq::cli
