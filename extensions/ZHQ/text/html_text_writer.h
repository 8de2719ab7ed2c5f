// THTMLTextWriter: the text of a text access written as HTML. Paragraphs and character runs
// become div and span elements whose ids name the shared CSS rules; characters are escaped,
// written as UTF-8 and the source lines wrapped at the first space after column 60; marked
// ranges become links (footnote references, web addresses, cross references) and named
// anchors.
//
// Everything written comes from a document: text and attribute values are escaped, a link
// whose address has a scheme other than http, https, ftp or mailto (a relative address or a
// fragment is fine) is written as plain text, and anchor and footnote names are made valid ids.
#pragma once

#include "extensions/ZHQ/writer/css_registries.h"

#include <cstdint>
#include <string>
#include <string_view>

class CMivoDocument;
class TStream;
class ISorvexTextAccess;
class ISorvexTextRange;
class ISorvexTextRangeIterator;
class IVLTextAccessStyleInfo;

// The case transformations of a run.
constexpr uint32_t kCaseCodeNone = 0x2D2D2D2D;     // '----'
constexpr uint32_t kCaseCodeInitials = 0x49636173; // 'Icas'
constexpr uint32_t kCaseCodeAllCaps = 0x616C6370;  // 'alcp'
constexpr uint32_t kCaseCodeLower = 0x6C6F7763;    // 'lowc'

// Source lines end at the first space after this column.
constexpr int32_t kHTMLTextWrapColumn = 60;

class THTMLTextWriter {
public:
    // A missing text access throws 0x8003B018.
    THTMLTextWriter(ISorvexTextAccess* access, CMivoDocument* document, int32_t scale);
    ~THTMLTextWriter();
    THTMLTextWriter(const THTMLTextWriter&) = delete;
    THTMLTextWriter& operator=(const THTMLTextWriter&) = delete;

    // The whole text, then its footnotes. Nothing happens without a stream. An error while a
    // run is written lets go of the ranges and is thrown on; what was written stays.
    void Write(TStream* stream);

    // ---- Paragraphs and runs ----
    // Continues the open paragraph when the format lays out as it does; otherwise closes the
    // open span and paragraph and opens a div of the format's class.
    void StartParagraph(TStream* stream, const THTMLParaFormat& format);
    // Closes the open span when the run's format differs from it and opens one of the
    // difference from the paragraph's base format, when there is any.
    void StartRun(TStream* stream, const THTMLCharFormat& format, uint32_t caseCode);
    void CloseSpan(TStream* stream);
    void CloseParagraph(TStream* stream);
    bool ParagraphOpen() const { return paragraph.alignment != kParaAlignUnknown; }
    bool SpanOpen() const { return span.size != -1; }

    // ---- Characters ----
    // The characters escaped and encoded, in the run's case; tab and space write one space and
    // end the line after the wrap column; characters 11 and 13 write a line break.
    void WriteCharacters(TStream* stream, const char16_t* text, int32_t count);
    int32_t LineCounter() const { return lineCounter; }
    ISorvexTextAccess* TextAccess() const { return access; }
    CMivoDocument* Document() const { return document; }

    // ---- Links and anchors ----
    // A link to the footnote's anchor; closed by CloseLink.
    void OpenFootnoteReference(TStream* stream, int32_t number);
    // A link to the address: "www." gets the scheme in front; an address of another scheme
    // opens no link and answers false (its text is then written plain).
    bool OpenWebLink(TStream* stream, std::u16string_view address);
    // A link to a named anchor; its target is recorded so that a link into another page can
    // be rewritten later.
    void OpenCrossReference(TStream* stream, std::u16string_view name);
    void CloseLink(TStream* stream);
    // An anchor of the name, recorded for the current output file.
    void WriteNamedAnchor(TStream* stream, std::u16string_view name);
    // The rule above the footnotes, and the anchor and marker that start one footnote.
    void WriteFootnoteSeparator(TStream* stream);
    void WriteFootnoteStart(TStream* stream, int32_t number, std::u16string_view marker);

    // The address as it is written, "www." given its scheme; empty when its scheme is not one
    // a page may link to.
    static std::u16string LinkAddress(std::u16string_view address);
    // The name as an id: white space and controls as "_", never empty.
    static std::u16string ValidId(std::u16string_view name);
    // The name of a footnote's anchor.
    static std::string FootnoteId(int32_t number);
    // The height of one line of the text's first character style (its drawing style's height
    // metric, 16.16 points). The text access is rewound. No such style: 0x80041018; a style
    // without its drawing style: the missing-interface error.
    static int32_t FirstLineHeight(ISorvexTextAccess* access, CMivoDocument* document);

private:
    // The range kinds the writer follows, in the order their events are taken.
    enum TRangeKind {
        kRangeFootnote,
        kRangeWebLink,
        kRangeCrossReference,
        kRangeAnchor,
        kRangeFloating,
        kRanges
    };
    struct TRangeSlot {
        ISorvexTextRangeIterator* iterator = nullptr;
        ISorvexTextRange* current = nullptr;
        bool open = false;
    };

    void Count(TStream* stream, const std::string& text);
    void StartFormatting(TStream* stream, IVLTextAccessStyleInfo* info);
    void WriteRun(TStream* stream);
    void WriteUpTo(TStream* stream, int32_t position);
    int32_t NextEvent();
    void CloseRangesAt(TStream* stream, int32_t position);
    void OpenRangesAt(TStream* stream, int32_t position);
    // A floating object in place: a one-cell table around its exporter's content, or an
    // image of its view; nothing for an object without size or component.
    void WriteFloatingObject(TStream* stream, ISorvexTextRange* range);
    void WriteFootnotes(TStream* stream);
    void WriteFootnote(TStream* stream, ISorvexTextRange* range);
    void ReleaseRanges();

    TRangeSlot ranges[kRanges];
    IVLTextAccessStyleInfo* styleInfo = nullptr;
    // The read state of the current run.
    int32_t runLength = 0;
    int32_t runRead = 0;
    int32_t runWritten = 0;
    std::u16string pending;
    std::string bytes; // the escaped characters of one chunk

    ISorvexTextAccess* access;
    CMivoDocument* document;
    int32_t scale;
    THTMLParaFormat paragraph;
    THTMLCharFormat span;
    uint32_t caseCode = kCaseCodeNone;
    int32_t lineCounter = 0;
};
