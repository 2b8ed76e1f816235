// plenq._plenq: the compiled part of the Python package plenq (the converter, the plain-text
// reader and the Code 128 encoder). The package's __init__.py checks the arguments and gives
// each function its signature and help; the functions here take what it hands over.
// Conversions run without the interpreter lock, so threads convert in parallel.
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <plenq/barcode.h>
#include <plenq/converter.h>
#include <plenq/error.h>
#include <plenq/html5.h>
#include <plenq/mail.h>
#include <plenq/plaintext.h>

#include "cli/files.h"
#include "cli/job.h"
#include "cli/plan.h"
#include "converter/convert_rtf.h"

namespace py = pybind11;

namespace {

// A document as Python hands it over: str (converted as UTF-8 text) or bytes-like (read as
// Windows-1252, or as UTF-8 when `utf8`). The view stays valid while `data` lives; bytes and
// str cannot change.
struct Document {
    // Owns nothing: it points into the Python object for str and bytes, and into `copy` for other
    // buffers, so the object passed in has to outlive the conversion.
    std::string_view bytes;
    bool utf8 = false;
    std::string copy;  // the contents of a mutable buffer (bytearray, memoryview)
};

Document ReadDocument(const py::handle& data, bool utf8) {
    Document document;
    document.utf8 = utf8;
    if (PyUnicode_Check(data.ptr())) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(data.ptr(), &size);
        if (text == nullptr) {
            throw py::error_already_set();
        }
        document.bytes = std::string_view(text, static_cast<size_t>(size));
        document.utf8 = true;
    } else if (PyBytes_Check(data.ptr())) {
        document.bytes = std::string_view(PyBytes_AS_STRING(data.ptr()),
                                          static_cast<size_t>(PyBytes_GET_SIZE(data.ptr())));
    } else if (PyObject_CheckBuffer(data.ptr())) {
        py::buffer_info info = py::reinterpret_borrow<py::buffer>(data).request();
        if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1) {
            throw py::type_error("the document must be str or a contiguous buffer of bytes");
        }
        document.copy.assign(static_cast<const char*>(info.ptr), static_cast<size_t>(info.size));
        document.bytes = document.copy;
    } else {
        throw py::type_error("the document must be str or bytes, not " +
                             std::string(py::str(py::type::handle_of(data).attr("__name__"))));
    }
    return document;
}

// The exception type ConversionError, created once with the module and never released.
PyObject* g_conversionErrorType = nullptr;

void TranslateRunTimeError(std::exception_ptr p) {
    try {
        if (p) {
            std::rethrow_exception(p);
        }
    } catch (const plenq::RunTimeError& e) {
        // what() names the fault of the data where a reader knows it.
        const std::string message = "error " + std::to_string(e.number()) + ": " + e.what();
        py::object error = py::handle(g_conversionErrorType)(message);
        error.attr("number") = e.number();
        error.attr("description") = e.what();
        PyErr_SetObject(g_conversionErrorType, error.ptr());
    }
}

// A message's body as a dict of its fields (the package makes a MessageBody of it).
py::dict BodyDict(const plenq::MessageBody& body) {
    py::dict d;
    d["subject"] = py::str(body.subject);
    d["kind"] = plenq::BodyKindName(body.kind);
    d["html"] = body.html.empty() && body.kind != plenq::BodyKind::kEncapsulatedHtml &&
                        body.kind != plenq::BodyKind::kHtml
                    ? py::object(py::none())
                    : py::object(py::str(body.html));
    d["text"] = py::str(body.text);
    d["rtf"] = body.rtf.empty() ? py::object(py::none())
                                : py::object(py::bytes(body.rtf.data(), body.rtf.size()));
    py::list embedded;
    for (const plenq::MessageBody& inner : body.embedded) {
        embedded.append(BodyDict(inner));
    }
    d["embedded"] = embedded;
    return d;
}

// What the tool does with an output that exists, by the name the package gives it.
plenq::cli::ExistingOutput ExistingFrom(const std::string& name) {
    using plenq::cli::ExistingOutput;
    if (name == "replace") {
        return ExistingOutput::kReplace;
    }
    if (name == "skip") {
        return ExistingOutput::kSkip;
    }
    if (name == "update") {
        return ExistingOutput::kUpdate;
    }
    if (name != "keep") {
        throw py::value_error("unknown handling of existing outputs: " + name);
    }
    return ExistingOutput::kKeep;
}

plenq::cli::Target TargetFrom(const std::string& name) {
    if (name == "html") {
        return plenq::cli::Target::kHtml;
    }
    if (name == "html5") {
        return plenq::cli::Target::kHtml5;
    }
    if (name != "text") {
        throw py::value_error("unknown target: " + name);
    }
    return plenq::cli::Target::kText;
}

// From this size on a document is converted on a thread of its own while the calling thread
// waits for it and for Ctrl+C: an interrupt stops the conversion, and KeyboardInterrupt is
// raised at once, with no thread left running.
constexpr size_t kInterruptibleSize = 1u << 20;

// `convert` takes the control of the conversion, whose stop an interrupt sets.
template <class Convert>
std::string ConvertInterruptibly(size_t size, const Convert& convert) {
    py::gil_scoped_release unlocked;
    if (size < kInterruptibleSize) {
        return convert(plenq::converter::ConversionControl{});
    }
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::string result;
    std::exception_ptr error;
    std::thread worker([&] {
        plenq::converter::ConversionControl control;
        control.stop = &stop;
        try {
            result = convert(control);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
                break;
            }
        }
        py::gil_scoped_acquire locked;
        if (PyErr_CheckSignals() != 0) {
            stop = true;
            worker.join();
            throw py::error_already_set();
        }
    }
    worker.join();
    if (error) {
        std::rethrow_exception(error);
    }
    return result;
}

py::bytes Bytes(const std::string& text) {
    return py::bytes(text.data(), text.size());
}

}  // namespace

PYBIND11_MODULE(_plenq, m) {
    m.doc() = "The compiled part of plenq; use the functions of plenq itself.";
    m.attr("__version__") = PLENQ_VERSION_TEXT;

    auto* conversionError =
        new py::exception<plenq::RunTimeError>(m, "ConversionError", PyExc_ValueError);
    conversionError->doc() =
        "A conversion failed: .number is the error number (5, 6, 9, 13, ...) and\n"
        ".description its text, e.g. 6 and \"Overflow\". A ValueError.";
    conversionError->attr("__module__") = "plenq";
    g_conversionErrorType = conversionError->ptr();
    py::register_exception_translator(&TranslateRunTimeError);

    m.def(
        "rtf_to_html",
        [](const py::object& data, const std::string& options, unsigned threads, bool utf8) {
            const Document document = ReadDocument(data, utf8);
            const std::string html = ConvertInterruptibly(
                document.bytes.size(), [&](const plenq::converter::ConversionControl& control) {
                    plenq::HtmlOptions parsed = plenq::ParseHtmlOptions(options);
                    parsed.threads = threads;
                    return document.utf8 ? plenq::converter::ConvertRtfToHtmlFromUtf8(
                                               document.bytes, parsed, control)
                                         : plenq::converter::ConvertRtfToHtml(document.bytes,
                                                                              parsed, control);
                });
            return py::str(html);
        },
        py::arg("data"), py::arg("options"), py::arg("threads"), py::arg("utf8"));

    m.def(
        "rtf_to_html5",
        [](const py::object& data, bool standalone, bool images, bool utf8) {
            const Document document = ReadDocument(data, utf8);
            std::string html;
            {
                py::gil_scoped_release unlocked;
                plenq::Html5Options options;
                options.standalone = standalone;
                options.images = images ? plenq::Html5Images::kInline : plenq::Html5Images::kNone;
                html = document.utf8 ? plenq::ConvertRtfToHtml5FromUtf8(document.bytes, options)
                                     : plenq::ConvertRtfToHtml5(document.bytes, options);
            }
            return py::str(html);
        },
        py::arg("data"), py::arg("standalone"), py::arg("images"), py::arg("utf8"));

    m.def(
        "rtf_to_text",
        [](const py::object& data, bool utf8) {
            const Document document = ReadDocument(data, utf8);
            std::string text;
            {
                py::gil_scoped_release unlocked;
                text = document.utf8 ? plenq::ExtractPlainTextFromUtf8(document.bytes)
                                     : plenq::ExtractPlainText(document.bytes);
            }
            return py::str(text);
        },
        py::arg("data"), py::arg("utf8"));

    // The mail readers take bytes-like data, which ReadDocument hands over as bytes.
    m.def(
        "decompress_rtf",
        [](const py::object& data, bool lenient) {
            const Document document = ReadDocument(data, false);
            std::string rtf;
            {
                py::gil_scoped_release unlocked;
                rtf = plenq::DecompressRtf(document.bytes, lenient);
            }
            return py::bytes(rtf.data(), rtf.size());
        },
        py::arg("data"), py::arg("lenient"));

    m.def(
        "compress_rtf",
        [](const py::object& data) {
            const Document document = ReadDocument(data, false);
            std::string stream;
            {
                py::gil_scoped_release unlocked;
                stream = plenq::CompressRtf(document.bytes);
            }
            return py::bytes(stream.data(), stream.size());
        },
        py::arg("data"));

    m.def(
        "deencapsulate",
        [](const py::object& data, bool lenient) -> py::object {
            const Document document = ReadDocument(data, false);
            plenq::Deencapsulated found;
            {
                py::gil_scoped_release unlocked;
                if (plenq::IsCompressedRtf(document.bytes)) {
                    found = plenq::Deencapsulate(plenq::DecompressRtf(document.bytes, lenient));
                } else {
                    found = plenq::Deencapsulate(document.bytes);
                }
            }
            if (found.kind == plenq::Encapsulation::kNone) {
                return py::none();
            }
            return py::make_tuple(found.kind == plenq::Encapsulation::kHtml ? "html" : "text",
                                  py::str(found.content));
        },
        py::arg("data"), py::arg("lenient"));

    m.def(
        "read_msg",
        [](const py::object& data, bool embedded, bool lenient) {
            const Document document = ReadDocument(data, false);
            plenq::MessageBody body;
            {
                py::gil_scoped_release unlocked;
                plenq::MessageOptions options;
                options.embedded = embedded;
                options.lenient = lenient;
                body = plenq::ReadMessage(document.bytes, options);
            }
            return BodyDict(body);
        },
        py::arg("data"), py::arg("embedded"), py::arg("lenient"));

    m.def(
        "code128",
        [](const std::string& text) {
            std::string font;
            {
                py::gil_scoped_release unlocked;
                font = plenq::EncodeCode128(std::string_view(text));
            }
            return py::str(font);
        },
        py::arg("text"));

    // One document converted and written as the tool does it. Paths are bytes (os.fsencode);
    // an empty `problem` means a readable input. Returns (status, error number or None, error
    // text or None, warnings, bytes in, bytes out, seconds).
    m.def(
        "run_job",
        [](const py::bytes& input, const py::bytes& output, const std::string& problem,
           const std::string& target, const std::string& options, const std::string& existing,
           bool utf8) {
            plenq::cli::Job job;
            job.input = input;
            job.output = output;
            job.problem = problem;
            job.title = plenq::cli::PathToUtf8(plenq::cli::PathFromUtf8(job.input).filename());
            plenq::cli::JobSettings settings;
            settings.conversion.target = TargetFrom(target);
            settings.conversion.options = options;
            settings.conversion.encoding =
                utf8 ? plenq::cli::InputEncoding::kUtf8 : plenq::cli::InputEncoding::kWindows1252;
            settings.existing = ExistingFrom(existing);
            settings.warn = false;
            plenq::cli::JobRecord record;
            {
                py::gil_scoped_release unlocked;
                record = plenq::cli::RunJob(job, settings);
            }
            py::list warnings;
            for (const std::string& warning : record.warnings) {
                warnings.append(py::str(warning));
            }
            py::object number = py::none();
            py::object text = py::none();
            if (record.hasError) {
                if (record.errorNumber != 0) {
                    number = py::int_(record.errorNumber);
                }
                text = py::str(record.errorText);
            }
            return py::make_tuple(plenq::cli::StatusName(record.status), number, text, warnings,
                                  record.bytesIn, record.bytesOut, record.seconds);
        },
        py::arg("input"), py::arg("output"), py::arg("problem"), py::arg("target"),
        py::arg("options"), py::arg("existing"), py::arg("utf8"));

    // The jobs of the tool's batch over the tree `root` (bytes) into `out_dir`: a list of
    // (input, output or None, problem or None, size), in the tool's order.
    m.def(
        "plan_tree",
        [](const py::bytes& root, const py::bytes& outDir, const std::string& target) {
            plenq::cli::BatchOptions options;
            options.inputs.push_back(root);
            options.outDir = outDir;
            options.recursive = true;
            plenq::cli::Plan plan;
            std::string usage;
            bool planned = false;
            {
                py::gil_scoped_release unlocked;
                planned = plenq::cli::PlanJobs(
                    options, plenq::cli::OutputExtension(TargetFrom(target)), plan, usage);
            }
            if (!planned) {
                throw py::value_error(usage);
            }
            py::list jobs;
            for (const plenq::cli::Job& job : plan.jobs) {
                if (job.problem.empty()) {
                    jobs.append(
                        py::make_tuple(Bytes(job.input), Bytes(job.output), py::none(), job.size));
                } else {
                    jobs.append(
                        py::make_tuple(Bytes(job.input), py::none(), py::str(job.problem), 0));
                }
            }
            return jobs;
        },
        py::arg("root"), py::arg("out_dir"), py::arg("target"));

    m.def(
        "sweep_temporary_files",
        [](const py::bytes& root, double lease) {
            const std::string folder = root;
            py::gil_scoped_release unlocked;
            return plenq::cli::SweepTemporaryFiles(folder, lease);
        },
        py::arg("root"), py::arg("lease"));

    // The name temporary files carry for this host.
    m.attr("host_name") = py::str(plenq::cli::HostName());
}
