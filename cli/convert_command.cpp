// plenq-zorvik html|html5|text|decompress|compress|deencapsulate [OPTIONS] [FILE|DIR|-]...
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/plan.h"

namespace plenq::cli {

namespace {

constexpr const char* kHtmlUsage =
    "Usage: plenq-zorvik html [OPTIONS] [FILE|DIR|-]...\n"
    "       plenq-zorvik html [OPTIONS] -r --out-dir OUT DIR...\n";

constexpr const char* kHtml5Usage =
    "Usage: plenq-zorvik html5 [OPTIONS] [FILE|DIR|-]...\n"
    "       plenq-zorvik html5 [OPTIONS] -r --out-dir OUT DIR...\n";

constexpr const char* kHtml5Notes =
    "html5 writes well-formed HTML5: paragraphs and headings, nested lists, tables with\n"
    "merged and nested cells, links (http, https, mailto, ftp and anchors only), pictures\n"
    "(PNG and JPEG) and footnotes at the end; the rest of the formatting as CSS. Hidden text,\n"
    "headers, footers and annotations are left out. The output of html stays as it is.\n"
    "\n";

constexpr const char* kTextUsage =
    "Usage: plenq-zorvik text [OPTIONS] [FILE|DIR|-]...\n"
    "       plenq-zorvik text [OPTIONS] -r --out-dir OUT DIR...\n";

constexpr const char* kOutputs =
    "Without -o or --out-dir the one input goes to standard output; several inputs need\n"
    "--out-dir. With --out-dir, each FILE is written as OUT/NAME%s, the files found in\n"
    "a folder (%s in any case, with -r) keep their place below OUT, and the names of LIST\n"
    "(relative to the current folder) keep their whole path below OUT. Existing outputs are\n"
    "kept unless --force is given; each output is written to a temporary file in its folder\n"
    "and then renamed, so no output is ever seen half-written. Errors name the file, e.g.\n"
    "'plenq-zorvik: a.rtf: error 6: Overflow', and the other files are still converted.\n"
    "\n"
    "Exit status: 0 all converted or skipped; 1 usage error, nothing done; 2 an input could\n"
    "not be read or an output not written; 3 a conversion failed. 2 wins over 3.\n";

constexpr const char* kHtmlMarkers =
    "The --options STRING holds markers, in any order, case-sensitive, separated by spaces,\n"
    "commas or nothing; any other word in it is a usage error:\n"
    "  +CR    a line break (CR LF) after each <br> and </li>\n"
    "  +F=N   font size N is the default size: left out of font tags (N up to 32767)\n"
    "  -FF    no font faces in font tags\n"
    "  -ESC   document text written as it is (& < > not escaped)\n"
    "\n";

constexpr const char* kMailInputs =
    "Outlook messages (.msg) and compressed RTF streams (PR_RTF_COMPRESSED, LZFu or MELA) are\n"
    "known by their content, whatever their name. A stream's header (COMPSIZE, RAWSIZE, its\n"
    "mark, CRC) is checked: a fault is 'error 5' naming the field, and --lenient takes the\n"
    "data anyway. Results are written as they are, byte for byte.\n"
    "\n";

// What each command of this file is.
struct Command {
    Target target;
    const char* name;
    const char* description;
    const char* input;  // the FILE argument's help
    const char* what;   // what -r takes from folders
    std::vector<std::string> picked;
    const char* outputName;  // NAME.html, ...
};

const Command kCommands[] = {
    {Target::kHtml,
     "html",
     "Converts RTF documents to HTML fragments (UTF-8): the text with its bold, italic, "
     "underline, fonts, colours, alignment, lists and line breaks as HTML tags, without <html> "
     "or <body> unless --standalone.",
     "RTF file",
     "the RTF files",
     {".rtf"},
     ".html"},
    {Target::kHtml5,
     "html5",
     "Converts RTF documents to well-formed HTML5 fragments or pages (UTF-8): headings, lists, "
     "tables, links, pictures and footnotes as elements, the rest of the formatting as CSS. Of "
     "an Outlook message or a compressed RTF stream, the HTML its RTF encapsulates (the "
     "message's own HTML, not sanitised and never wrapped in a page), the HTML5 of a native "
     "RTF body, else PR_HTML, else the text in <pre>.",
     "RTF file, message or compressed RTF",
     "the .rtf, .msg and .lzfu files",
     {".rtf", ".msg", ".lzfu"},
     ".html"},
    {Target::kText,
     "text",
     "Extracts the plain text of RTF documents (UTF-8): the text without formatting, one line "
     "per paragraph. Of an Outlook message, the text of its body (PR_BODY, else the text its "
     "RTF encapsulates, else the RTF's plain text); of a compressed RTF stream, the text it "
     "encapsulates or its plain text.",
     "RTF file, message or compressed RTF",
     "the .rtf, .msg and .lzfu files",
     {".rtf", ".msg", ".lzfu"},
     ".txt"},
    {Target::kDecompress,
     "decompress",
     "Decompresses compressed RTF (LZFu or MELA streams, and the body of Outlook messages) to "
     "the RTF it holds.",
     "compressed RTF stream or message",
     "the .lzfu and .msg files",
     {".lzfu", ".msg"},
     ".rtf"},
    {Target::kCompress,
     "compress",
     "Compresses RTF documents to compressed RTF (LZFu streams with a valid header, as "
     "PR_RTF_COMPRESSED holds them).",
     "RTF file",
     "the RTF files",
     {".rtf"},
     ".lzfu"},
    {Target::kDeencapsulate,
     "deencapsulate",
     "Gives back the HTML (\\fromhtml1) or plain text (\\fromtext) that an RTF document, a "
     "compressed RTF stream or an Outlook message's body encapsulates, as UTF-8. A document "
     "that encapsulates nothing is an error.",
     "RTF file, message or compressed RTF",
     "the .rtf, .msg and .lzfu files",
     {".rtf", ".msg", ".lzfu"},
     ".html or NAME.txt, by what it encapsulates,"},
};

std::string Footer(const Command& command) {
    std::string footer = command.target == Target::kHtml    ? kHtmlMarkers
                         : command.target == Target::kHtml5 ? kHtml5Notes
                                                            : "";
    if (command.target != Target::kHtml && command.target != Target::kCompress) {
        footer += kMailInputs;
    }
    std::string pattern;
    for (const std::string& extension : command.picked) {
        pattern += (pattern.empty() ? "*" : ", *") + extension;
    }
    char outputs[2048];
    std::snprintf(outputs, sizeof outputs, kOutputs, command.outputName, pattern.c_str());
    return footer + outputs;
}

std::string UsageOf(const char* name) {
    return std::string("Usage: plenq-zorvik ") + name + " [OPTIONS] [FILE|DIR|-]...\n" +
           "       plenq-zorvik " + name + " [OPTIONS] -r --out-dir OUT DIR...\n";
}

int RunConvert(Target target, const Args& args) {
    const Command& spec = *std::find_if(std::begin(kCommands), std::end(kCommands),
                                        [target](const Command& c) { return c.target == target; });
    const bool html = target == Target::kHtml;
    const bool html5 = target == Target::kHtml5;
    const bool converts = html || html5 || target == Target::kText;
    const bool mail = !html && target != Target::kCompress;
    const char* command = spec.name;
    BatchOptions options;
    options.conversion.target = target;
    options.picked = spec.picked;
    const std::string usage = html                      ? kHtmlUsage
                              : html5                   ? kHtml5Usage
                              : target == Target::kText ? kTextUsage
                                                        : UsageOf(command);
    auto app = MakeCommand(command, spec.description, usage, Footer(spec));

    app->add_option(
        "FILE", options.inputs,
        std::string(spec.input) + ", folder (with -r) or - (standard input, the default)");
    app->add_option("-o,--output", options.output,
                    "write the result to FILE (- for standard output)")
        ->option_text("FILE");
    app->add_option("--out-dir", options.outDir, "write the results into folder OUT")
        ->option_text("OUT");
    app->add_flag("-r,--recursive", options.recursive,
                  std::string("convert ") + spec.what + " in folders and their subfolders");
    app->add_option("--files-from", options.filesFrom,
                    "also convert the files and folders listed in LIST (- for standard input)")
        ->option_text("LIST");
    app->add_flag("--null", options.nullSeparated, "names in LIST end in NUL, not in a line end");
    app->add_flag("-f,--force", options.force, "overwrite existing outputs");
    app->add_flag("--skip-existing", options.skipExisting,
                  "leave existing outputs alone and count them as done");
    app->add_flag("--update", options.update,
                  "convert only inputs newer than their existing outputs");
    app->add_option("--report", options.report,
                    "write a JSON Lines record of every input to FILE (- for standard output)")
        ->option_text("FILE");
    app->add_option("-j,--jobs", options.jobs,
                    "convert N files at a time (default, or 0: one per processor)")
        ->option_text("N");
    app->add_flag("--fail-fast", options.failFast, "start no further file after a failure");
    app->add_flag("-q,--quiet", options.quiet, "no progress line and no summary");
    app->add_flag("-v,--verbose", options.verbose,
                  "print the summary also when standard error is not a terminal");
    bool noWarn = false;
    std::string lineEnds;
    std::string images = "inline";
    if (target != Target::kDecompress) {
        app->add_flag("--no-warn", noWarn, "no warnings about inputs that are not RTF");
    }
    std::string encoding = "cp1252";
    if (converts) {
        app->add_option("--encoding", encoding, "how input bytes are read (default cp1252)")
            ->option_text("cp1252|utf-8");
    }
    if (mail) {
        app->add_flag("--lenient", options.conversion.lenient,
                      "take compressed RTF despite faults of its header");
    }
    if (target == Target::kText) {
        app->add_flag("--embedded", options.conversion.embedded,
                      "of a message, the text of its attached messages too");
    } else if (html5 || target == Target::kDeencapsulate) {
        app->add_flag("--embedded", options.conversion.embedded,
                      "of a message, also its attached messages' results, beside the output as "
                      "NAME.attached-N.html (or .txt); needs -o or --out-dir");
    }
    if (html) {
        app->add_option("--options", options.conversion.options, "conversion markers (below)")
            ->option_text("STRING");
        app->add_flag("--standalone", options.conversion.standalone,
                      "write a complete HTML page (UTF-8, titled with the file name)");
    } else if (html5) {
        app->add_flag("--standalone", options.conversion.standalone,
                      "write a complete HTML page, titled with the document's title or "
                      "the file name");
        app->add_option("--images", images,
                        "pictures: inline (data: URIs, the default), none, or files beside "
                        "the page")
            ->option_text("MODE");
        app->add_option("--css", options.conversion.stylesheet,
                        "a page links this style sheet instead of the built-in one")
            ->option_text("FILE");
    } else if (target == Target::kText) {
        app->add_option("--eol", lineEnds,
#ifdef _WIN32
                        "line ends of the text (default crlf)")
#else
                        "line ends of the text (default lf)")
#endif
            ->option_text("lf|crlf");
    }
    const int parsed = ParseArguments(*app, args);
    if (parsed >= 0) {
        return parsed;
    }
    options.warn = !noWarn;
    const std::string unknown = UnknownHtmlMarker(options.conversion.options);
    if (!unknown.empty()) {
        return UsageError(command, "--options: unknown marker '" + unknown + "'");
    }
    const std::string lowerEncoding = AsciiLower(encoding);
    if (lowerEncoding == "cp1252" || lowerEncoding == "windows-1252") {
        options.conversion.encoding = InputEncoding::kWindows1252;
    } else if (lowerEncoding == "utf-8" || lowerEncoding == "utf8") {
        options.conversion.encoding = InputEncoding::kUtf8;
    } else {
        return UsageError(command, "--encoding takes cp1252 or utf-8, not '" + encoding + "'");
    }
    if (AsciiLower(lineEnds) == "lf") {
        options.conversion.lineEnds = LineEnds::kLf;
    } else if (AsciiLower(lineEnds) == "crlf") {
        options.conversion.lineEnds = LineEnds::kCrLf;
    } else if (!lineEnds.empty()) {
        return UsageError(command, "--eol takes lf or crlf, not '" + lineEnds + "'");
    }
    if (options.conversion.embedded && target != Target::kText &&
        (options.outDir.empty() && (options.output.empty() || options.output == "-"))) {
        return UsageError(command,
                          "--embedded writes files beside the output: give -o FILE or "
                          "--out-dir DIR");
    }
    const std::string lowerImages = AsciiLower(images);
    if (lowerImages == "none") {
        options.conversion.images = Html5Images::kNone;
    } else if (lowerImages == "inline") {
        options.conversion.images = Html5Images::kInline;
    } else if (lowerImages == "files") {
        options.conversion.images = Html5Images::kFiles;
    } else {
        return UsageError(command, "--images takes none, inline or files, not '" + images + "'");
    }
    return RunBatch(options, command);
}

}  // namespace

int RunHtml(const Args& args) {
    return RunConvert(Target::kHtml, args);
}
int RunHtml5(const Args& args) {
    return RunConvert(Target::kHtml5, args);
}
int RunText(const Args& args) {
    return RunConvert(Target::kText, args);
}
int RunDecompress(const Args& args) {
    return RunConvert(Target::kDecompress, args);
}
int RunCompress(const Args& args) {
    return RunConvert(Target::kCompress, args);
}
int RunDeencapsulate(const Args& args) {
    return RunConvert(Target::kDeencapsulate, args);
}

}  // namespace plenq::cli
