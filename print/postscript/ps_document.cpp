// The document structure of the PostScript focus: header, prolog, setup, pages, trailer,
// embedded pages, pass-through escapes and the merge at Close.
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/object.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/number_text/arithmetic.h"
#include "core/kernel/storage_item.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "print/job/print_job.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/transparency_tracker.h"
#include "print/postscript/ps_font_manager.h"
#include "print/postscript/ps_save_level.h"
#include "print/postscript/ps_std_insertions.h"

#include <cstdarg>
#include <string>

namespace Sorvex {

namespace {

// Separated documents get 128 and 138 copied in as plain resources; 139 is marked on the procedure
// set insertion when CMYK output is not separated.
constexpr int16_t kProcSetVhDict = 128;
constexpr int16_t kProcSetSeparation = 138;
constexpr int16_t kProcSetCMYK = 139;
// The left edge that stands for unknown page bounds. Open stores this extreme value when it gets
// no rectangle, and the code here tests pageBounds.left against it before it uses the other edges.
constexpr Fixed kBoundsUnknown = static_cast<Fixed>(0x80000000u);
constexpr int kDateForm = 1;
constexpr int kTimeForm = 4;

// The negative of a Fixed, the smallest one answering the largest.
Fixed NegatedFixed(Fixed value) {
    // Plain negation of 0x80000000 overflows 32 signed bits, so that one input gives 0x7FFFFFFF,
    // one unit short of its true negative.
    return value == static_cast<Fixed>(0x80000000u) ? 0x7FFFFFFF : -value;
}

// The width or height between two edges, kept within the Fixed range.
Fixed Span(Fixed low, Fixed high) {
    // The subtraction is done in 64 bits because two Fixed edges can lie further apart than a
    // Fixed can hold. From 0x80000000 to 0x7FFFFFFF the distance is 4294967295, which comes back
    // as 0x7FFFFFFF; edges in reverse order give a negative span.
    const int64_t span = int64_t{high} - int64_t{low};
    return span > 0x7FFFFFFF ? 0x7FFFFFFF : span < -0x7FFFFFFF ? -0x7FFFFFFF : Fixed(span);
}

// The buffer has two bytes for each unit of length and eight spare, and is then cut to the count
// that Get reports; a count of zero or less gives an empty string.
std::string Latin1(const CStr& text) {
    std::string bytes(static_cast<size_t>(text.Len()) * 2 + 8, '\0');
    const int32_t n = text.Get(static_cast<void*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                               static_cast<int16_t>(kEncodingWinLatin1));
    bytes.resize(static_cast<size_t>(n > 0 ? n : 0));
    return bytes;
}

// Whether the text stands in a comment as it is; else it is written as a string literal.
bool PlainCommentText(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7F || c == '(' || c == ')' || c == '\\') return false;
    // An empty text and one that starts with a space fail as well, so they are written as () or
    // with the space inside the parentheses.
    return !text.empty() && text.front() != ' ';
}

// The text as a DSC string literal, cut so that it fits in `room` bytes.
std::string CommentLiteral(const std::string& text, size_t room) {
    std::string literal = "(";
    for (unsigned char c : text) {
        std::string piece;
        if (c == '(' || c == ')' || c == '\\') {
            piece = {'\\', static_cast<char>(c)};
        } else if (c < 0x20 || c >= 0x7F) {
            // Three octal digits are written in full, so a digit that follows in the text cannot
            // be read as part of the escape. Byte 0xE9 is 233: 233 >> 6 is 3, (233 >> 3) & 7 is 5
            // and 233 & 7 is 1, which gives \351.
            const char octal[5] = {'\\', static_cast<char>('0' + (c >> 6)),
                                   static_cast<char>('0' + ((c >> 3) & 7)),
                                   static_cast<char>('0' + (c & 7)), '\0'};
            piece = octal;
        } else {
            piece = static_cast<char>(c);
        }
        // A piece goes in whole or not at all, and one byte is kept back for the closing
        // parenthesis. Half an escape would leave a backslash that swallows the parenthesis.
        if (literal.size() + piece.size() + 1 > room) break;
        literal += piece;
    }
    return literal + ")";
}

} // namespace

void XPSFocus::WriteCommentLine(const char* key, const CStr* text) {
    // Outside text (a title, a user's name) never ends the comment line nor adds PostScript:
    // it stands on one line of at most 255 bytes, as a string literal when it needs escapes.
    std::string line = key;
    const std::string value = text ? Latin1(*text) : std::string();
    // The extra byte taken off is the line feed, so the finished line with its end fits in
    // kPSCommentLineMost bytes. The sizes are unsigned, so the key has to be shorter than that.
    const size_t room = kPSCommentLineMost - 1 - line.size();
    if (PlainCommentText(value))
        line += value.substr(0, room);
    else
        line += CommentLiteral(value, room);
    line += '\n';
    WriteBytes(line.data(), static_cast<int32_t>(line.size()));
}

// Starts the document and moves docState to kDocHeader, which makes Close write a trailer later.
// The header stays open: %%EndComments is left to EndComments. A null title, creator or user drops
// its comment line.
void XPSFocus::WriteHeader(bool eps, uint8_t level, double creationDate, const CStr* title,
                           const CStr* creator, const CStr* forUser) {
    languageLevel = level;
    WriteText("%!PS-Adobe-3.0");
    if (eps) {
        WriteText(" EPSF-3.0");
        isEPS = true;
    }
    WriteText("\n");
    docState = kDocHeader;
    if (title) WriteCommentLine("%%Title: ", title);
    if (creator) WriteCommentLine("%%Creator: ", creator);
    std::string date;
    try {
        // Day and time are joined by two spaces. The date is filled after both calls have
        // succeeded, so an exception from either leaves it empty and the line reads
        // %%CreationDate: ().
        CStr* day = TArithmetic::SecondsToSystemText(creationDate, kDateForm, nullptr);
        CStr* time = TArithmetic::SecondsToSystemText(creationDate, kTimeForm, nullptr);
        if (day) date = Latin1(*day);
        date += "  ";
        if (time) date += Latin1(*time);
        if (day) day->Release();
        if (time) time->Release();
    } catch (CException* e) {
        e->Release(); // no date text: the comment stays empty
    }
    CStr dateText(date.c_str());
    WriteCommentLine("%%CreationDate: ", &dateText);
    if (forUser) WriteCommentLine("%%For: ", forUser);
    // The insertion is recorded at this place and writes its text at the merge in Close, so
    // comments whose values are known at the end can still stand in the header. The reference made
    // by new is given up on the normal path and on the exception path.
    TPSInsertion* comments = new TDSCHeaderInsertion;
    try {
        SendInsertion(comments);
    } catch (...) {
        comments->Release();
        throw;
    }
    comments->Release();
}

// The page count, the font resources and the process plates grow while pages are written, so the
// result depends on the moment of the call. Before the first page there is no %%Pages line, and
// with no plate noted there is no colour line.
void XPSFocus::WriteDocumentComments() {
    if (pageCount > 0) WriteFormatted("%%Pages: ^0\n", kPSArgInt, int32_t{pageCount}, 0u);
    if (fontManager) {
        if (fontManager->UsesResources(TPX::kPSResourcesNeeded)) {
            WriteText("%%DocumentNeededResources: ");
            fontManager->WriteResourceList(TPX::kPSResourcesNeeded, this);
            WriteText("\n");
        }
        if (fontManager->UsesResources(TPX::kPSResourcesSupplied)) {
            WriteText("%%DocumentSuppliedResources: ");
            fontManager->WriteResourceList(TPX::kPSResourcesSupplied, this);
            WriteText("\n");
        }
    }
    // Bit i of processPlatesUsed belongs to component i of a CMYK colour, as NoteColor sets it.
    // Magenta and black in use give 2 + 8 = 10, and the line lists Magenta and Black.
    if (processPlatesUsed) {
        WriteText("%%DocumentProcessColors: ");
        if (processPlatesUsed & 1) WriteText("Cyan ");
        if (processPlatesUsed & 2) WriteText("Magenta ");
        if (processPlatesUsed & 4) WriteText("Yellow ");
        if (processPlatesUsed & 8) WriteText("Black ");
        WriteText("\n");
    }
}

void XPSFocus::EndComments() {
    WriteText("%%EndComments\n");
    docState = kDocCommentsEnded;
}

// Makes a new insertion the current one, which MarkProcSetIncluded marks from then on. The member
// takes the reference made by new before SendInsertion runs, so a failure there leaves the
// insertion owned.
void XPSFocus::ReplaceProcSetInsertion(bool perPage) {
    auto* insertion = new TStdProcSetInsertion(perPage);
    if (procSetInsertion) procSetInsertion->Release();
    procSetInsertion = insertion;
    SendInsertion(insertion);
}

void XPSFocus::ReplaceScreeningInsertion() {
    auto* insertion = new TScreeningInsertion;
    // Screen settings given through SetProperty outlive a single insertion in givenScreen; they
    // are copied in here before the new insertion is recorded.
    if (givenScreen) insertion->TakeSettings(*givenScreen);
    if (screeningInsertion) screeningInsertion->Release();
    screeningInsertion = insertion;
    SendInsertion(insertion);
}

// Until this has run, SetProperty has no insertion to pass plate names and plate colours to, and
// refuses them.
void XPSFocus::ReplaceColorSepDictInsertion() {
    auto* insertion = new TColorSepDictInsertion;
    if (colorSepDictInsertion) colorSepDictInsertion->Release();
    colorSepDictInsertion = insertion;
    SendInsertion(insertion);
}

void XPSFocus::WriteProlog() {
    // The document states are compared as numbers in document order, so a step can catch up with
    // the ones before it. A BeginPage on a document with just its header runs EndSetup,
    // BeginSetup, WriteProlog and EndComments in turn.
    if (static_cast<int8_t>(docState) < kDocCommentsEnded) EndComments();
    WriteText("%%BeginProlog\n");
    if (Separating()) {
        WriteResource(kProcSetVhDict, PSProgramDomain());
        WriteResource(kProcSetSeparation, PSProgramDomain());
    } else {
        ReplaceProcSetInsertion(false);
    }
    WriteText("%%EndProlog\n");
    // The mark goes to the insertion made above, so it has to come after ReplaceProcSetInsertion.
    // It still takes effect behind %%EndProlog, because the insertion writes itself at the merge.
    if ((options & kPSOptionCMYK) && !Separating())
        MarkProcSetIncluded(kProcSetCMYK, PSProgramDomain());
    docState = kDocProlog;
}

void XPSFocus::BeginSetup() {
    if (static_cast<int8_t>(docState) < kDocProlog) WriteProlog();
    WriteText("%%BeginSetup\n");
    docState = kDocSetupBegun;
}

void XPSFocus::WriteDistillerParameters() {
    // These keys ask a PostScript to PDF converter to keep halftones and transfer functions as
    // they are. Both callers write them for separations only.
    WriteText("2 dict\ndup/PreserveHalftoneInfo T put\ndup/TransferFunctionInfo/Preserve put\n"
              "setdistillerparams\n");
}

void XPSFocus::WritePageDevice(const ::TRect& bounds) {
    // A page from 0 to 612 across and 0 to 792 down gives PageSize[612. 792.].
    WriteFixed("2 dict dup/PageSize[^0 ^1]put dup/ImagingBBox null put setpagedevice\n", 2,
               Span(bounds.left, bounds.right), Span(bounds.top, bounds.bottom));
}

// Opens vhDict and leaves it open. EndSetup closes it for separations, whose pages open it again
// themselves; WriteTrailer closes it for other documents.
void XPSFocus::WriteSetup(bool skipPageTransform) {
    if (static_cast<int8_t>(docState) < kDocSetupBegun) BeginSetup();
    WriteText("vhDict begin\n");
    setupDictOpen = true;
    if (Separating()) WriteDistillerParameters();
    // An EPS file must not change the page device of the document it is placed in, and unknown
    // bounds have no size to ask for.
    if (!isEPS && pageBounds.left != kBoundsUnknown) WritePageDevice(pageBounds);
    if (!Separating()) ReplaceScreeningInsertion();
    if (!skipPageTransform) {
        if (negative) WriteNegativePrelude();
        WritePageTransform();
    }
    // False makes a level without a parent: the root under which BeginPage stacks the level of a
    // page.
    NewSaveLevel(false);
}

void XPSFocus::EndSetup() {
    if (static_cast<int8_t>(docState) < kDocSetupBegun) {
        BeginSetup();
        // BeginSetup has moved docState up, so WriteSetup does not begin the setup twice. The page
        // transform is skipped because BeginPage writes it for the page.
        WriteSetup(true);
    }
    if (Separating()) WriteText("end\n");
    WriteText("%%EndSetup\n");
    docState = kDocSetupEnded;
}

void XPSFocus::WritePageTransform() {
    const Fixed scaleX = mirrorX ? -kFixedOne : kFixedOne;
    const Fixed scaleY = keepYUp ? kFixedOne : -kFixedOne;
    // Without known bounds the page keeps its origin (the edges are the extreme values).
    const bool known = pageBounds.left != kBoundsUnknown;
    // With edges 0, 0, 612, 792 and y running down, the line is 1. -1. scale 0. -792. :T. A point
    // at y 0 lands at -(0 - 792) = 792, the top of the sheet, and y 792 lands at 0. Mirrored, the
    // move across is -612, so x 612 lands at 0.
    const Fixed moveX = !known ? 0 : NegatedFixed(mirrorX ? pageBounds.right : pageBounds.left);
    const Fixed moveY = !known ? 0 : keepYUp ? pageBounds.top : NegatedFixed(pageBounds.bottom);
    WriteFixed("^0 ^1 scale ^2 ^3 :T\n", 4, scaleX, scaleY, moveX, moveY);
    WriteText("oMtx currentmatrix pop\n");
}

void XPSFocus::WriteNegativePrelude() {
    // Builds a transfer function that turns v into 1 - v and then runs the one in force, so 0.25
    // enters the old function as 0.75. The clip area is filled with 1 afterwards, which the new
    // transfer inverts to make a dark background; the fill has to follow settransfer.
    WriteText("[{1 exch sub}/exec load dup currenttransfer exch]cvx bind settransfer\n"
              "gS np clippath 1 g fill gR\n");
}

void XPSFocus::BeginPage(const ::TRect* page, const CStr* label) {
    // A page may begin while another is open: EndPage closes that one, and does nothing right
    // after the setup.
    if (static_cast<int8_t>(docState) < kDocSetupEnded)
        EndSetup();
    else if (static_cast<int8_t>(docState) < kDocPageEnded)
        EndPage();
    ++pageCount;
    const std::string number = std::to_string(pageCount);
    // Without a label the job's current page number serves, and without a job the ordinal. "Cover
    // 1" becomes Cover_1, since a space would split the label in two.
    std::string name = label      ? Latin1(*label)
                       : printJob ? std::to_string(printJob->CurPageNumber())
                                  : number;
    // A label is one DSC word: no white space, no line end.
    for (char& c : name)
        if (static_cast<uint8_t>(c) <= 0x20 || static_cast<uint8_t>(c) >= 0x7F) c = '_';
    if (name.empty()) name = number;
    // The 16 bytes leave room for "%%Page: " (8), the space, the line feed and an ordinal of up to
    // six digits.
    if (name.size() > kPSCommentLineMost - 16) name.resize(kPSCommentLineMost - 16);
    const std::string line = "%%Page: " + name + " " + number + "\n";
    WriteBytes(line.data(), static_cast<int32_t>(line.size()));
    WriteText("%%BeginPageSetup\n/vhSV save def\n");
    if (Separating()) {
        ReplaceColorSepDictInsertion();
        ReplaceProcSetInsertion(true);
        WriteText("vhDict begin\n");
    }
    // The save level and the graphics state pushed here are popped together by EndPage.
    NewSaveLevel(true);
    PushGraphicsState();
    // The separation set-up and the page transform set colours of their own.
    ForgetColour();
    if (page) {
        // Pages are compared by size, as PageSize knows no origin. A page of the document's size
        // at another place writes no page device, yet still becomes pageBounds, because the
        // transform below needs its edges.
        if (Span(page->left, page->right) != Span(documentBounds.left, documentBounds.right) ||
            Span(page->top, page->bottom) != Span(documentBounds.top, documentBounds.bottom))
            WritePageDevice(*page);
        pageBounds = *page;
    }
    if (Separating()) ReplaceScreeningInsertion();
    if (negative) WriteNegativePrelude();
    WritePageTransform();
    WriteText("%%EndPageSetup\n");
    docState = kDocPageOpen;
    pageOpen = true;
    tracker->pdfmarkMode = true;
}

void XPSFocus::EndPage() {
    if (docState != kDocPageOpen) return;
    // The page is shown while its own page device is in force; the restore that follows takes that
    // device back.
    WriteText("showpage\n");
    if (Separating()) WriteText("%%PageTrailer\nend end\n");
    WriteText("vhSV restore\n");
    PopGraphicsState();
    PopSaveLevel();
    pageBounds = documentBounds;
    docState = kDocPageEnded;
}

void XPSFocus::WriteTrailer() {
    EndPage();
    // A separated document has closed its dictionary in EndSetup already, so it gets %%EOF alone.
    if (!Separating()) {
        WriteText("%%Trailer\n");
        docState = kDocTrailer;
        // Closes the setup's "vhDict begin"; a document that never had a setup has none to
        // close, and an "end" there would stop every interpreter.
        if (setupDictOpen) WriteText("end\n");
    }
    setupDictOpen = false;
    WriteText("%%EOF\n");
    docState = kDocEnd;
}

void XPSFocus::BeginEmbeddedPage(Fixed scaleX, Fixed scaleY, Fixed moveX, Fixed moveY,
                                 bool saveInUserDict) {
    docState = kDocEmbeddedPage;
    if (saveInUserDict) {
        // The save object goes into userdict because EndEmbeddedPage restores it after closing the
        // dictionaries opened below, when a name defined in them could no longer be found.
        WriteText("userdict/vhSV save put\n");
        embeddedSaved = true;
    }
    WriteText("%%BeginProlog\n");
    if (Separating()) {
        WriteResource(kProcSetVhDict, PSProgramDomain());
        WriteResource(kProcSetSeparation, PSProgramDomain());
        ReplaceColorSepDictInsertion();
    }
    ReplaceProcSetInsertion(Separating());
    if (Separating()) WriteText("end\n");
    WriteText("%%EndProlog\n");
    if (Separating()) WriteText("HeliosSeparationDict begin\n");
    WriteText("vhDict begin\n");
    if (Separating()) WriteDistillerParameters();
    if (scaleX != kFixedOne || scaleY != kFixedOne) WriteFixed("^0 ^1 scale\n", 2, scaleX, scaleY);
    if (moveX != 0 || moveY != 0) WriteFixed("^0 ^1 :T\n", 2, moveX, moveY);
    WriteText("oMtx currentmatrix pop\n");
    ReplaceScreeningInsertion();
    NewSaveLevel(false);
}

// Closes in the reverse order of BeginEmbeddedPage: vhDict, then HeliosSeparationDict for
// separations, then the save.
void XPSFocus::EndEmbeddedPage() {
    WriteText("end\n");
    if (Separating()) WriteText("end\n");
    if (embeddedSaved) WriteText("vhSV restore\n");
    embeddedSaved = false;
    docState = kDocNone;
}

// Ends what is open, fires the close event and merges the deferred insertions into the final
// output. The trailer goes first because it still belongs to the stream being merged. Afterwards
// output is null, so a second call takes the short way out below.
void XPSFocus::Close(IVLUnknown* notifierSource) {
    if (docState == kDocEmbeddedPage)
        EndEmbeddedPage();
    else if (docState >= kDocHeader && docState < kDocEnd)
        WriteTrailer();
    DeleteGraphicsStates();
    if (saveLevel) saveLevel->Release();
    saveLevel = nullptr;
    if (procSetInsertion) procSetInsertion->Release();
    procSetInsertion = nullptr;
    if (screeningInsertion) screeningInsertion->Release();
    screeningInsertion = nullptr;
    if (colorSepDictInsertion) colorSepDictInsertion->Release();
    colorSepDictInsertion = nullptr;
    if (eventsPoint && eventsPoint->Container() == static_cast<IVLConnectionPointContainer*>(this))
        eventsPoint->FireClose(notifierSource);
    if (!output || !finalOutput) {
        deferredInsertions.Clear();
        ReleaseOutputs();
        FireDetach();
        return;
    }
    // The temporary stream is released on every path, and with it its file.
    TStream* temporary = output;
    // The old reference moves to the local pointer, and output gets its own on the final stream.
    // Without deferred output these are one stream with three references, and three are given up:
    // the local one and the two in ReleaseOutputs.
    output = finalOutput;
    finalOutput->AddRef();
    struct TReleaseAtEnd {
        XPSFocus* focus;
        TStream* temporary;
        ~TReleaseAtEnd() {
            focus->merging = false;
            focus->DeleteGraphicsStates();
            focus->deferredInsertions.Clear();
            temporary->Release();
            focus->ReleaseOutputs();
            focus->FireDetach();
        }
    } release{this, temporary};
    // Each insertion writes where it was recorded, into a state the focus no longer knows: what
    // it sets through the focus is always written.
    PushGraphicsState();
    merging = true;
    TempRef<IPSInsertionNotifier> notifier;
    if (notifierSource) notifier.AcquireChecked(notifierSource, IID_IPSInsertionNotifier);
    // A writer left in hex or eexec mode would encode what the insertions write.
    writeMode = kPSDataPlain;
    if (temporary != output) {
        temporary->Flush();
        deferredInsertions.Merge(temporary, output, this, notifier.Get());
    } else {
        // No deferred output: the insertions can only follow what was written.
        deferredInsertions.SendAll(this, notifier.Get());
    }
    output->Flush();
}

// A selector fixes the number, order and types of the arguments that follow; reading others than
// the caller passed is undefined.
void XPSFocus::Escape(uint32_t selector, ...) {
    va_list arguments;
    va_start(arguments, selector);
    struct TEnd {
        va_list* list;
        ~TEnd() { va_end(*list); }
    } end{&arguments};
    // Raw data may set a colour or a line style: what the focus believes in force is forgotten.
    bool raw = false;
    switch (selector) {
    case kPSEscapeBegin:
    case kPSEscapeBeginPicture:
        // Only the outermost pair writes. Begin, BeginNoSave, End, End takes the depth through 1,
        // 2, 1, 0: the first writes psb, the last writes pse, and passThroughSaved keeps what the
        // first one chose.
        if (passThroughDepth == 0) {
            WriteText("psb\n");
            NewSaveLevel(true);
            PushGraphicsState();
            passThroughSaved = true;
        }
        ++passThroughDepth;
        break;
    case kPSEscapeBeginNoSave:
        if (passThroughDepth == 0) {
            WriteText("psb-nosave\n");
            passThroughSaved = false;
        }
        ++passThroughDepth;
        break;
    case kPSEscapeEnd:
        if (passThroughDepth <= 0) break; // an end without a begin
        --passThroughDepth;
        if (passThroughDepth > 0) break;
        if (passThroughSaved) {
            WriteText("pse\n");
            PopGraphicsState();
            PopSaveLevel();
        } else {
            WriteText("pse-nosave\n");
            // What the raw PostScript set stays in force, unknown to the focus.
            ForgetWrittenState();
        }
        break;
    case kPSEscapeFormatted: {
        CStr* text = va_arg(arguments, CStr*);
        const uint32_t type = va_arg(arguments, uint32_t);
        const int32_t count = va_arg(arguments, int32_t);
        if (!text) break;
        std::string result = Latin1(*text);
        // One type holds for all the values, and the single-digit marks end at ^9. With
        // kPSArgFixed, "^0 ^1 moveto" and the values 72 and 1.5 become "72. 1.5 moveto".
        for (int32_t i = 0; i < count && i < 10; ++i) {
            std::string value;
            if (type == kPSArgFixed) {
                char buffer[16];
                value.assign(
                    buffer, static_cast<size_t>(FormatPSFixed(va_arg(arguments, int32_t), buffer)));
            } else if (type == kPSArgInt) {
                value = std::to_string(va_arg(arguments, int32_t));
            } else if (type == kPSArgStr) {
                const CStr* s = va_arg(arguments, const CStr*);
                if (s) value = Latin1(*s);
            } else {
                break;
            }
            const char mark[3] = {'^', static_cast<char>('0' + i), '\0'};
            for (size_t at = 0; (at = result.find(mark, at)) != std::string::npos;
                 at += value.size())
                result.replace(at, 2, value);
        }
        // The filled text also replaces the caller's string, so the template is gone afterwards.
        text->Set(result.data(), static_cast<int32_t>(result.size()),
                  static_cast<int16_t>(kEncodingWinLatin1));
        WriteRaw(result.data(), static_cast<int32_t>(result.size()));
        raw = true;
        break;
    }
    case kPSEscapeItem: {
        RItem* item = va_arg(arguments, RItem*);
        int32_t count = va_arg(arguments, int32_t);
        if (!item || item->IsEmpty() || count < 1 || !output) break;
        const int32_t size = item->Size();
        // The whole item, or no more than it holds.
        count = count == kPSEscapeWholeItem ? size : std::min(count, size);
        if (count < 1) break;
        THandle bytes;
        item->Lock(&bytes, false);
        try {
            WriteRaw(reinterpret_cast<const char*>(bytes.Lock()), count);
        } catch (...) {
            item->Unlock(&bytes);
            throw;
        }
        item->Unlock(&bytes);
        raw = true;
        break;
    }
    case kPSEscapeResourceString: {
        (void)va_arg(arguments, uint32_t); // the resource type: the program's string lists
        // A short is widened to int in a variable argument list, so it is read as int and narrowed
        // here.
        const auto listId = static_cast<int16_t>(va_arg(arguments, int));
        const int32_t index = va_arg(arguments, int32_t);
        CStr text;
        ResGetString(listId, index, &text, nullptr);
        std::string result = Latin1(text);
        // (type, value) pairs fill ^0, ^1 ... in turn; a type of 0 ends them.
        for (int32_t i = 0; i < kPSEscapeMostArguments; ++i) {
            const uint32_t type = va_arg(arguments, uint32_t);
            if (type == 0) break;
            std::string value;
            if (type == kPSArgFixed) {
                char buffer[16];
                value.assign(
                    buffer, static_cast<size_t>(FormatPSFixed(va_arg(arguments, int32_t), buffer)));
            } else if (type == kPSArgInt) {
                value = std::to_string(va_arg(arguments, int32_t));
            } else if (type == kPSArgStr) {
                const CStr* s = va_arg(arguments, const CStr*);
                if (s) value = Latin1(*s);
            } else {
                break; // a type this escape does not know: the rest cannot be read
            }
            const char mark[3] = {'^', static_cast<char>('0' + i), '\0'};
            for (size_t at = 0; (at = result.find(mark, at)) != std::string::npos;
                 at += value.size())
                result.replace(at, 2, value);
        }
        if (!result.empty()) WriteRaw(result.data(), static_cast<int32_t>(result.size()));
        raw = !result.empty();
        break;
    }
    case kPSEscapeStream: {
        TStream* source = va_arg(arguments, TStream*);
        const int32_t count = va_arg(arguments, int32_t);
        // Copies straight into the output, past writeMode and column.
        if (source && count > 0 && output) source->Copy(count, output);
        raw = source && count > 0 && output;
        break;
    }
    case kPSEscapeBytes: {
        const char* data = va_arg(arguments, const char*);
        const int32_t count = va_arg(arguments, int32_t);
        if (data && count > 0) WriteRaw(data, count);
        raw = data && count > 0;
        break;
    }
    case kPSEscapeTextThenSave: {
        const char* text = va_arg(arguments, const char*);
        // The text goes out before the save level is recorded at the output position;
        // kPSEscapeRestoreThenText pops first and writes after, so the two enclose the level.
        WriteText(text);
        NewSaveLevel(true);
        PushGraphicsState();
        break;
    }
    case kPSEscapeRestoreThenText: {
        const char* text = va_arg(arguments, const char*);
        PopGraphicsState();
        PopSaveLevel();
        WriteText(text);
        break;
    }
    default: // 9 writes nothing
        break;
    }
    if (raw) ForgetWrittenState();
}

} // namespace Sorvex
