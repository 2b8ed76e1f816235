#include "cli/command_line.h"

#include <cstdio>
#include <regex>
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

    std::string make_usage(const CLI::App*, std::string) const override { return usage_; }

    std::string make_description(const CLI::App* app) const override {
        return app->get_description() + "\n\n";
    }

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

bool IsNumberOption(const CLI::Option* option) {
    const std::string type = option == nullptr ? "" : option->get_type_name();
    return type == "INT" || type == "UINT" || type == "FLOAT" || type == "NUMBER";
}

// CLI11's message of a parse error in the tool's words ("unknown option '--bogus'").
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error) {
    const std::string text = error.what();
    std::smatch match;
    static const std::regex extras("^The following arguments? (?:was|were) not expected: (\\S+)");
    if (std::regex_search(text, match, extras)) {
        const std::string word = match[1];
        if (word.size() > 1 && word[0] == '-') {
            return UnknownOption(word.substr(0, word.find('=')));
        }
        return "unexpected argument '" + word + "'";
    }
    static const std::regex conversion("^Could not convert: (\\S+) = (.*)$");
    if (std::regex_search(text, match, conversion)) {
        const std::string name = match[1], value = match[2];
        if (IsNumberOption(app.get_option_no_throw(name))) {
            return NotANumber(name, value);
        }
        return name + ": '" + value + "' is not a valid value";
    }
    static const std::regex missingValue("^(\\S+): \\d+ required \\S* ?missing$");
    if (std::regex_search(text, match, missingValue)) {
        return std::string(match[1]) + " needs a value";
    }
    static const std::regex required("^(\\S+) is required$");
    if (std::regex_search(text, match, required)) {
        return "missing " + std::string(match[1]);
    }
    static const std::regex excludes("^(\\S+) excludes (\\S+)$");
    if (std::regex_search(text, match, excludes)) {
        return std::string(match[1]) + " and " + std::string(match[2]) + " exclude each other";
    }
    return text;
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
    auto app = std::make_unique<CLI::App>(description, "plenq-zorvik " + command);
    app->formatter(std::make_shared<HelpFormatter>(usage));
    app->set_help_flag("-h,--help", "print this help and exit");
    app->set_version_flag("-V,--version", VersionText(), "print the version and exit");
    app->footer(footer);
    app->option_defaults()->always_capture_default(false);
    return app;
}

int ParseArguments(CLI::App& app, const Args& args) {
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        return UsageError(app.get_name().substr(sizeof "plenq-zorvik"), ParseErrorText(app, e));
    }
    return -1;
}

}  // namespace plenq::cli
