/*
 * Writes the pages of a layout as HTML files into one folder, driven by a single translate
 * message. Translate checks the message, finds the layout and readies the folder, and only then
 * does WritePages start to write. WritePages walks the pages twice: first to count them, because
 * file names, navigation and progress depend on the total, then to write each page as a positioned
 * block. The page contents are not written here but by the exporter found for them, into the same
 * open stream. References between files are settled last, on closed files, because their byte
 * positions refer to finished text. Export options, page size and current output file are shared
 * through the base translator, so ResetExport has to run before they are used.
 */
#include "extensions/ZHQ/exporters/pages_export.h"

#include "extensions/ZHQ/exporters/exporter_registration.h"
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/streams/stream_kinds.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/elements/html_contents.h"
#include "extensions/ZHQ/elements/markup_entries.h"
#include "extensions/ZHQ/elements/translate_elements.h"
#include "extensions/ZHQ/elements/translator_element.h"
#include "extensions/ZHQ/images/rendered_image.h"
#include "extensions/ZHQ/module_entry.h"
#include "extensions/ZHQ/session/html_export_session.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "extensions/ZHQ/writer/css_style_sheets.h"
#include "graphics/values/matrix.h"
#include "layout/pages/page.h"
#include "layout/pages/page_iterator.h"
#include "layout/pages/pages.h"
#include "host/text/utf_text.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "core/streams/file_stream.h"
#include "ui/progress/progress.h"
#include "ui/views/view.h"

#include <algorithm>
#include <optional>

namespace ZHQ {

TClass CZHQPagesExport::sClass(kCZHQPagesExportClassTag, kCHTMLTranslatorClassTag, 0,
                               &CZHQPagesExport::RegisterClass);

namespace {

// Bits 10 and 11 of the translate flags: a whole export into a file.
constexpr uint32_t kPagesWhereMask = 0xC00;
// Compared after masking with 0xC00, so both bits count: flags of 0x800 pass, while 0xC00 or 0x400
// are turned down by Translate.
constexpr uint32_t kPagesWholeExport = 0x800;
// The page walk of the export: the pages that are not hidden, in page order.
constexpr int kPagesExportWalk = kPageWalkViewOrder;
// Entries of the lists that a page block and a navigation bar write.
enum : int32_t {
    // These numbers index two different lists: the entries from 60 to 71 are looked up through
    // CSSWord, those from 14 to 20 through FileName. They must match the positions in those lists,
    // so an entry moved there has to be moved here too.
    kCssPosition = 63,
    kCssAbsolute = 71,
    kCssEnd = 60,
    kCssTop = 65,
    kCssPixels = 61,
    kFilePageClass = 20,
    kFilePreviousTitle = 14,
    kFileNextTitle = 15,
    kFileNavigationTop = 16,
    kFileNavigationBottom = 17,
    kFileNavigationLeft = 18,
    kFileNavigationRight = 19
};
constexpr int32_t kProgressTitle = 1;
constexpr int32_t kProgressText = 2;
constexpr int32_t kReplaceFileEntry = 1;
// An opaque white background behind a page's picture.
constexpr uint32_t kPageBackground = 0xFFFFFFFF;

// Rounds a 16.16 value to the nearest whole pixel, halves up: 2.5 is 0x28000, plus 0x8000 gives
// 0x30000, which shifts down to 3, while -2.5 gives -2. The sum is taken in 64 bits so that adding
// the half cannot overflow.
int16_t PixelsOf(Fixed value) {
    return static_cast<int16_t>((int64_t{value} + 0x8000) >> 16);
}

std::u16string Utf16(const std::string& utf8) {
    return HostText::Utf8ToUtf16(utf8);
}

// The result belongs to the caller, who holds it in a TempRef; the list object itself lives only
// for this call.
CStr* ListString(int16_t list, int32_t entry) {
    TStringList strings(list, ZHQModuleDomain());
    strings.Init();
    return strings.GetString(entry, nullptr);
}

// The name a page file has once written: its name with its extension.
std::u16string FileNameOf(const TFileSpec& file) {
    TempRef<CStr> name(new CStr(u""));
    file.FileName(name.Get());
    return name->ToUTF16();
}

// The output folder: made when missing; a plain file in its place is deleted after the user
// agreed (false when the user cancelled); an existing folder is checked for what it holds.
bool ReadyOutputFolder(const TFileSpec& place, TDirSpec* folder) {
    // IsDirectory does two jobs: it answers whether the place is a folder and fills in the folder
    // spec that the rest of the export writes into.
    if (place.IsDirectory(folder)) {
        CHTMLTranslator::PrepareOutputFolder(place);
        return true;
    }
    // Something that exists here but is no directory is a plain file, and a folder cannot be made
    // while it holds the name.
    if (place.Exists()) {
        try {
            if (gApplication)
                gApplication->CautionUser(kZHQReplaceFileCaution, kReplaceFileEntry,
                                          ZHQModuleDomain(), nullptr, nullptr, nullptr);
        } catch (CException* e) {
            // Only the cancel exception means that the user said no; it ends here, so it is
            // released here. Any other exception goes on to the caller, and in both cases the file
            // is not deleted.
            if (!e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release();
            return false;
        }
        place.Delete();
    }
    place.CreateDir(false, false);
    // Asked again after CreateDir, both to prove that the folder now exists and to fill in the
    // spec, which the first call could not do for a missing folder.
    if (!place.IsDirectory(folder)) ThrowError(kStatusZHQBadOutput);
    return true;
}

// The translate message that has the page's contents exporter write them into the stream,
// with the page's visible area from (0, 0) to the page size in pixels.
void ExportContents(CMivoComponent* contents, TStream* stream, int16_t width, int16_t height) {
    TToken token(contents, nullptr);
    const int32_t exporter = FindWebTranslator(&token);
    // FindWebTranslator answers with three ranges: a positive number is the exporter, a negative
    // one an error status that is thrown as it is, and 0 means that no exporter was found, which
    // gets a status of its own.
    if (exporter <= 0) ThrowError(exporter < 0 ? exporter : kStatusNoTranslatorForEntry);
    TMessage translate(kMsgTranslate, nullptr);
    TValue mode(kTypeUInt16, kZHQTranslateInline);
    translate.AddElement(kElemTranslateFlags, &mode, true);
    // The stream goes in as an object element, the way a message made with it encodes it.
    TMessage withStream(kMsgTranslate, nullptr, 0, 1, kElemTranslateTargetObject, kEncodeObject,
                        stream, 0u);
    TempRef<TValue> streamValue(withStream.LookupElement(kElemTranslateTargetObject));
    if (streamValue) translate.AddElement(kElemTranslateTargetObject, streamValue.Get(), true);
    translate.AddElement(kElemTranslateSourceToken, &token, true);
    // The far corner comes before the near one: a page of 612 by 792 pixels is passed as 612, 792,
    // 0, 0. Swapping the pairs would describe an area that ends where it should begin.
    const int16_t area[4] = {width, height, 0, 0}; // right, bottom, left, top
    TValue areaValue(kTypeZHQ2DRange, area, kZHQ2DRangeBytes, false);
    translate.AddElement(kElemZHQBoxRect, &areaValue, true);
    SendToWebExporter(exporter, &translate);
}

// The picture of the whole page (the images mode).
void WritePagePicture(CPage* page, TStream* stream, int16_t width, int16_t height) {
    TempRef<CObject> view(page->ContentsView(nullptr));
    auto* shown = dynamic_cast<CView*>(view.Get());
    // A page whose contents view is not a CView gets no picture; the caller still closes the page
    // block, so the HTML stays balanced around an empty div.
    if (!shown) return;
    TPixelRect rect;
    rect.Set(0, 0, width, height);
    auto* image = new TCSSRenderedImage(shown, rect, kPageBackground, nullptr);
    try {
        image->WriteImgElement(stream, kImgAlignNone, nullptr);
    } catch (...) {
        // The image is held by a plain pointer, so its reference has to be given back on this path
        // as well as on the normal one before the exception goes on.
        image->Release();
        throw;
    }
    image->Release();
}

} // namespace

void CZHQPagesExport::RegisterClass() {
    RegisterWebExporter<CZHQPagesExport>(&sClass);
}

uint16_t CZHQPagesExport::SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                                         const TRecord* record, const TMatchParams*) {
    return SelectWithModeDescription(selected, dialog, changedProperty, record);
}

// Returns a borrowed pointer without adding a reference; a caller that keeps the layout for longer
// work must add its own, as Translate does. In a document the component list is searched from
// index 1 and invalid entries are skipped, so the result is the first valid layout in list order.
CPages* CZHQPagesExport::PagesOf(const TValue* token) {
    CObject* thing =
        token && TToken::IsToken(token) ? *static_cast<const TToken&>(*token) : nullptr;
    if (CObject::IsA(thing, kCPagesClassTag)) return static_cast<CPages*>(thing);
    CObject* document = CObject::IsA(thing, kCMivoDocumentClassTag) ? thing : nullptr;
    if (!document) return nullptr;
    auto* list =
        static_cast<CComponentList*>(static_cast<CMivoDocument*>(document)->ComponentList());
    if (!list) return nullptr;
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
            return static_cast<CPages*>(list->ComponentObjectAt(i));
    return nullptr;
}

// The number is the page's 1-based place in the export walk, so hidden pages leave no gaps.
// WritePages calls this once to collect the link names and again to create each file; both must
// get the same number, or links would point to the wrong page.
TFileSpec CZHQPagesExport::PageFileSpec(const TDirSpec& folder, int32_t number) {
    TFileSpec file = FileInFolder(folder, NumberedName(kFilePagePattern, number));
    file.SetFileType(TFileType(kZHQFileTypeText, "html"), kReplaceOldExtension, nullptr);
    return file;
}

// The offset becomes the top value of an absolutely positioned div, so pages in one file do not
// push each other down and the caller has to add up the heights. The closing quotes of both
// attributes are added by hand, which relies on the class and style entries bringing the opening
// ones.
void CZHQPagesExport::WritePageBlockStart(TStream* stream, int16_t offset) {
    WriteText(stream,
              Markup(kMarkupTagOpen) + Markup(kMarkupDiv) + Markup(kMarkupClass) +
                  EscapeAttribute(FileName(kFilePageClass)) + "\"" + Markup(kMarkupStyle) +
                  CSSWord(kCssPosition) + CSSWord(kCssAbsolute) + CSSWord(kCssEnd) +
                  CSSWord(kCssTop) + std::to_string(offset) + CSSWord(kCssPixels) +
                  CSSWord(kCssEnd) + "\"" + Markup(kMarkupTagClose),
              true);
}

void CZHQPagesExport::WritePageBlockEnd(TStream* stream) {
    WriteMarkup(stream, {kMarkupEndTagOpen, kMarkupDiv, kMarkupTagClose}, true);
}

// For page 2 of three names the bar links to pages 1 and 3, read from indexes 0 and 2. Page 1 gets
// only the next link and page 3 only the previous one. The names must be in walk order and
// complete before the first bar is written, since a page links to a file that does not exist yet.
void CZHQPagesExport::WriteNavigation(TStream* stream, const std::vector<std::u16string>& pageNames,
                                      int32_t b, bool top) {
    const auto count = static_cast<int32_t>(pageNames.size());
    TempRef<XHTMLDiv> bar(new XHTMLDiv(FileName(top ? kFileNavigationTop : kFileNavigationBottom)));
    // Each link is built from the inside out, text into div into hyperlink into bar. The title
    // serves twice, as the link's title and as its visible text.
    auto addLink = [&](int32_t target, int32_t titleEntry, int32_t classEntry) {
        const std::string title = FileName(titleEntry);
        TempRef<XHTMLHyperlink> link(
            new XHTMLHyperlink(HostText::Utf16ToUtf8(pageNames[static_cast<size_t>(target - 1)])));
        link->SetTitle(title);
        TempRef<XHTMLDiv> inner(new XHTMLDiv(FileName(classEntry)));
        TempRef<XHTMLText> text(new XHTMLText(Utf16(title)));
        inner->AddContents(text.Get());
        link->SetContent(inner.Get());
        bar->AddContents(link.Get());
    };
    // The second condition keeps the index inside the name list when b lies beyond its end.
    if (b > 1 && b - 1 <= count) addLink(b - 1, kFilePreviousTitle, kFileNavigationLeft);
    if (b < count) addLink(b + 1, kFileNextTitle, kFileNavigationRight);
    bar->Write(stream);
}

// Works on closed files: each is read whole into memory, rebuilt and created again. Positions are
// byte offsets into the old text, so the new text is built in a separate string; replacing in
// place would shift the offsets that follow.
void CZHQPagesExport::RewriteReferences(const std::vector<THTMLFileReplacements>& files) {
    for (const THTMLFileReplacements& entry : files) {
        TFileSpec file;
        file.SetNativePath(HostText::Utf16ToUtf8(entry.file));
        std::string bytes;
        {
            TempRef<TStream> in(file.Open(kPermReadShareRead));
            const int32_t length = std::max(in->BSEoF(), 0);
            bytes.resize(static_cast<size_t>(length));
            if (length > 0) in->BSRead(length, 0, bytes.data());
            in->Close();
        }
        std::vector<THTMLReplacement> ordered = entry.replacements;
        // Sorted stably, so that stretches with the same start keep their given order. Two empty
        // stretches at one position, which are plain insertions, are therefore both written, the
        // first one given coming first.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
        std::string out;
        out.reserve(bytes.size());
        size_t at = 0;
        for (const THTMLReplacement& r : ordered) {
            // Here at marks the end of the last old byte already dealt with. With abcdef and the
            // stretch 2 to 4 replaced by XYZ, the output becomes abXYZ, at moves to 4 and the tail
            // ef follows, giving abXYZef. A further stretch starting at 3 would be skipped because
            // 3 is less than 4.
            if (r.start < 0 || r.end < r.start || static_cast<size_t>(r.end) > bytes.size() ||
                static_cast<size_t>(r.start) < at)
                continue;
            out.append(bytes, at, static_cast<size_t>(r.start) - at);
            out += r.text;
            at = static_cast<size_t>(r.end);
        }
        out.append(bytes, at, std::string::npos);
        // The reading stream was closed and released at the end of the block above, so the file is
        // no longer open for reading when it is created anew.
        TempRef<TStream> rewritten(file.Create(true, kZHQCreatePermission));
        WriteText(rewritten.Get(), out, false);
        rewritten->Close();
    }
}

int32_t CZHQPagesExport::Translate(TMessage* message) {
    TempRef<TValue> flags(message->LookupElement(kElemTranslateFlags));
    const uint32_t where = flags ? static_cast<uint32_t>(flags->GetInt32()) & kPagesWhereMask : 0;
    TempRef<TValue> output(message->LookupElement(kElemTranslateOutput));
    // The type check has to come before the payload is read as a file spec further down, since the
    // cast itself checks nothing.
    if (where != kPagesWholeExport || !output || output->Type() != kFileSpecValueType ||
        !output->payload)
        ThrowError(kStatusZHQBadOutput);
    TempRef<TValue> token(message->LookupElement(kElemTranslateSourceToken));
    CPages* pages = PagesOf(token.Get());
    // Settled before the folder is readied, so that a token without a layout cannot cause a file
    // to be deleted.
    if (!pages) ThrowError(kStatusNothingExportable);
    const TFileSpec place = *reinterpret_cast<const TFileSpec*>(output->payload);
    TDirSpec folder;
    if (!ReadyOutputFolder(place, &folder)) return 0;
    // PagesOf adds no reference, so one is taken for the length of the run; held gives it back
    // even when WritePages throws.
    pages->AddRef();
    TempRef<CPages> held(pages);
    WritePages(pages, message, folder);
    return 0;
}

void CZHQPagesExport::WritePages(CPages* pages, TMessage* message, const TDirSpec& folder) {
    // The count must use the same walk as the writing loop below. Otherwise the names, the last
    // page and the progress total would not fit the pages written.
    int32_t count = 0;
    {
        TPageIterator counter(pages, kPagesExportWalk, false);
        CPage* page = nullptr;
        while (counter.PlusPlus(&page))
            if (page) ++count;
    }
    ResetExport(message);
    const THTMLExportOptions& options = Options();
    TempRef<CStr> title(ListString(kZHQPagesProgressList, kProgressTitle));
    TempRef<CStr> text(ListString(kZHQPagesProgressList, kProgressText));
    // A layout without visible pages would give a total of 0, so the total is kept at 1 or more.
    TProgress progress(title.Get(), text.Get(), std::max(count, 1));

    std::vector<std::u16string> names;
    if (!options.singleFile) {
        for (int32_t i = 1; i <= count; ++i)
            names.push_back(FileNameOf(PageFileSpec(folder, i)));
        SetNavigationShown(count > 1 && options.navigationLinks != kZHQNavigationNone);
    } else {
        SetNavigationShown(false);
    }
    // A single file collects no names, so the bars must stay off there: WriteNavigation would have
    // nothing to link to.
    const bool bars = count > 1 && !options.singleFile;
    const bool topBar = bars && (options.navigationLinks == kZHQNavigationTop ||
                                 options.navigationLinks == kZHQNavigationBoth);
    const bool bottomBar = bars && (options.navigationLinks == kZHQNavigationBottom ||
                                    options.navigationLinks == kZHQNavigationBoth);

    TStream* file = nullptr; // the open page file, one reference
    TFileSpec lastFile;
    try {
        TPageIterator walk(pages, kPagesExportWalk, false);
        CPage* page = nullptr;
        int32_t i = 0;
        int16_t offset = 0;
        int16_t width = 0;
        int16_t height = 0;
        while (walk.PlusPlus(&page)) {
            if (!page) continue;
            ++i;
            const int16_t pageHeight = PixelsOf(page->PageSize().y);
            if (i == 1) {
                // The first page sets the width and height that are passed on for all pages; a
                // later page's own height counts only for the offset of the block after it.
                width = PixelsOf(page->PageSize().x);
                height = pageHeight;
                SetPageSize(width, height);
            }
            if (!options.singleFile || i == 1) {
                TFileSpec spec = PageFileSpec(folder, i);
                // The new file is created while the old one is still held. If creation throws,
                // file still points to the old stream and the handler below closes and releases it
                // exactly once.
                TStream* made = CreateHTMLFile(&spec);
                CloseQuietly(file);
                if (file) file->Release();
                file = made;
                lastFile = spec;
                SetCurrentOutputFile(spec);
                TempRef<CStr> name(page->PageName(nullptr));
                if (!name || name->IsEmpty()) {
                    TempRef<CStr> own(new CStr(FileNameOf(spec).c_str()));
                    WritePageHead(pages->MivoDocument(), file, true, false, own.Get());
                } else {
                    WritePageHead(pages->MivoDocument(), file, true, false, name.Get());
                }
                // Blocks in a new file start at 0, or at 16 below a top bar.
                offset = 0;
                if (topBar) {
                    WriteNavigation(file, names, i, true);
                    offset = kZHQNavigationBarHeight;
                }
            }
            WritePageBlockStart(file, offset);
            if (options.exportMode == kZHQModeImages) {
                WritePagePicture(page, file, width, height);
            } else if (CMivoComponent* contents = page->Contents()) {
                progress.PushProgress(i);
                ExportContents(contents, file, width, height);
            }
            WritePageBlockEnd(file);
            if (bottomBar) WriteNavigation(file, names, i, false);
            progress.Progress(i);
            if (!options.singleFile || i == count) WritePageEnd(file);
            // In one file the pages are stacked: with pages 792 pixels high the blocks start at 0,
            // 792 and 1584.
            if (options.singleFile) offset = static_cast<int16_t>(offset + pageHeight);
        }
        if (file) {
            file->Close();
            file->Release();
            file = nullptr;
        }
    } catch (...) {
        // Closed quietly so that a second failure cannot take the place of the exception being
        // passed on. The normal path above uses the plain Close, whose failure does reach the
        // caller.
        CloseQuietly(file);
        if (file) file->Release();
        throw;
    }

    std::vector<THTMLFileReplacements> replacements;
    // Must follow the loop: the files it names are opened again by path, and the last page file
    // has just been closed.
    ResolveReferences(&replacements);
    RewriteReferences(replacements);
    TDirSpec sheets = folder;
    // The sheets go beside the page file last created, as CreateHTMLFile left its spec. Without
    // any page lastFile has no valid name and the output folder itself is used.
    if (lastFile.ValidName()) lastFile.GetParentDir(&sheets);
    THTMLStyleSheets::WriteStyleSheetFiles(sheets, WrapSpacersUsed());
    ShowNotes(true);
}

} // namespace ZHQ
