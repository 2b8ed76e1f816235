/*
 * Builds a CLI11 application for a subcommand and turns the outcome of parsing into an exit
 * status. MakeCommand sets the name, the help layout and the help and version flags; the caller
 * then adds its options, bound to its own variables, and hands the application to ParseArguments.
 * That one returns -1 to go on, or prints help, the version or an error and returns the status to
 * exit with.
 */
#include "cli/command_line.h"

#include <cstdio>
#include <utility>
#include <vector>

#include <plenq/version.h>

namespace plenq::cli {

namespace {

// CLI11's layout with our usage lines, "-o, --output FILE" names and no type labels.
class HelpFormatter : public CLI::Formatter {
  public:
    explicit HelpFormatter(std::string usage) : usage_(std::move(usage)) {
        column_width(28);
        label("Positionals", "Arguments");
    }

    // Replaces CLI11's generated usage with the stored lines, whatever options the application
    // has.
    std::string make_usage(const CLI::App*, std::string) const override { return usage_; }

    std::string make_description(const CLI::App* app) const override {
        return app->get_description() + "\n\n";
    }

    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        std::string spaced;
        // "-o,--output" becomes "-o, --output"; a name without a comma stays as it is.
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

}  // namespace

std::string VersionText() {
    return std::string("plenq-zorvik ") + PLENQ_VERSION_STRING;
}

std::unique_ptr<CLI::App> MakeCommand(const std::string& command, const std::string& description,
                                      const std::string& usage, const std::string& footer) {
    auto app = std::make_unique<CLI::App>(description, "plenq-zorvik " + command);
    app->formatter(std::make_shared<HelpFormatter>(usage));
    app->set_help_flag("-h,--help", "print this help and exit");
    app->set_version_flag("--version", VersionText(), "print the version and exit");
    app->footer(footer);
    // Set before the caller adds options, since CLI11 copies these defaults into each option as it
    // is added.
    app->option_defaults()->always_capture_default(false);
    return app;
}

int ParseArguments(CLI::App& app, const Args& args) {
    // CLI11 takes the words last first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    // Help and version requests are exceptions derived from ParseError in CLI11, so their handlers
    // must come before the general one.
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::printf("%s\n", VersionText().c_str());
        return 0;
    } catch (const CLI::ParseError& e) {
        // sizeof counts the closing null, 13 in all, which also skips the space: "plenq-zorvik
        // html" leaves "html".
        return UsageError(app.get_name().substr(sizeof "plenq-zorvik"), e.what());
    }
    return -1;
}

int UsageError(const std::string& command, const std::string& message) {
    std::fprintf(stderr,
                 "plenq-zorvik %s: %s\nTry 'plenq-zorvik %s --help' for more information.\n",
                 command.c_str(), message.c_str(), command.c_str());
    return 1;
}

}  // namespace plenq::cli
