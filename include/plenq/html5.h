// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// RTF to HTML5: a well-formed fragment or page for today's browsers, with real tables
// (nested and merged cells), nested lists, links, pictures and footnotes. Unlike
// ConvertRtfToHtml (which gives exactly what the legacy RTF_TO_HTML gives), this output is
// semantic HTML with the remaining formatting as CSS: inline style attributes in a fragment,
// classes in the <style> block of a standalone page.
//
// Links are kept only for http, https, mailto and ftp URLs and anchors in the document;
// pictures only as PNG or JPEG data URIs (others leave an empty placeholder of their size).
// Hidden text, headers, footers, annotations and the document information are not written;
// footnotes and endnotes are numbered and listed at the end. The output is at most 4096
// bytes per byte of the document plus 8 KB (and six times the lengths of the title and the
// style sheet given in the options). Every function converts on the calling thread with
// state of its own, so any number of threads may convert at once. A document whose groups
// nest deeper than 4096 fails with RunTimeError(6, Overflow); no other input fails.
#ifndef PLENQ_HTML5_H
#define PLENQ_HTML5_H

#include <functional>
#include <string>
#include <string_view>

#include <plenq/error.h>
#include <plenq/export.h>
#include <plenq/sink.h>

namespace plenq {

enum class Html5Images {
    kNone,    // pictures are left out
    kInline,  // PNG and JPEG pictures as data: URIs
    kFiles,   // PNG and JPEG pictures stored by Html5Options::save_picture, named by their src
};

enum class Html5PictureFormat { kPng, kJpeg };

// A picture of the document, handed to Html5Options::save_picture.
struct Html5Picture {
    Html5PictureFormat format = Html5PictureFormat::kPng;
    int width = 0;  // CSS pixels, 0 when not known
    int height = 0;
    std::string_view bytes;  // the image file, valid during the call
};

struct Html5Options {
    // A complete page (<!DOCTYPE html>, <html lang>, <meta charset="utf-8">, <title>, <style>)
    // instead of a fragment.
    bool standalone = false;
    Html5Images images = Html5Images::kInline;
    // Standalone: a style sheet linked (href) instead of the built-in rules.
    std::string stylesheet;
    // Standalone: the title when the document's information gives none.
    std::string title;
    // kFiles: stores a picture and returns the src that the HTML names it by (UTF-8, written
    // as an attribute), or an empty text to leave the picture's empty placeholder. Called on
    // the converting thread, in the order of the pictures, once each.
    std::function<std::string(const Html5Picture& picture)> save_picture;
};

// RTF document bytes as Windows-1252 and the document's own code pages; HTML as UTF-8.
PLENQ_API std::string ConvertRtfToHtml5(std::string_view rtf_bytes,
                                        const Html5Options& options = {});

// RTF document as UTF-8 text (text beyond ASCII read as UTF-8, \'hh escapes by the code
// pages); HTML as UTF-8.
PLENQ_API std::string ConvertRtfToHtml5FromUtf8(std::string_view rtf_utf8,
                                                const Html5Options& options = {});

// The HTML5 of ConvertRtfToHtml5 (or of ConvertRtfToHtml5FromUtf8) handed to `sink` in pieces
// as it is made (see plenq/sink.h): a fragment as its blocks complete, a page once the
// document has been read for the classes that its head names. A document with enough groups
// to nest too deep is read once before anything goes out, so a failure hands out nothing.
PLENQ_API void ConvertRtfToHtml5(std::string_view rtf_bytes, const Html5Options& options,
                                 Sink& sink);
PLENQ_API void ConvertRtfToHtml5FromUtf8(std::string_view rtf_utf8, const Html5Options& options,
                                         Sink& sink);

// UTF-16 text in and out.
PLENQ_API std::u16string ConvertRtfToHtml5(std::u16string_view rtf,
                                           const Html5Options& options = {});

}  // namespace plenq

#endif
