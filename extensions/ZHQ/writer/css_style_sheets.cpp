/*
 * Turns the classes gathered in the CSS registries, the page size and a document's hyperlink
 * settings into CSS text on a stream. The property names, values and separators come mostly from
 * the translator's string lists, so a rule is built by joining list words with numbers and names.
 * WriteStyleSheetFiles and WriteEmbeddedStyleSheet drive the rule writers in a set order and
 * expect the registries to be filled already. Both collect one list of images first, from which
 * the background rules and the filter rules for old browsers are made. The one variable kept here
 * is the colour image writer, which must be installed before an export with colour images.
 */
#include "extensions/ZHQ/writer/css_style_sheets.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/css_words.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"

#include <cstring>

namespace {

// File-name list entries of the class names.
constexpr int32_t kFileNavigationTop = 16;
constexpr int32_t kFileNavigationBottom = 17;
constexpr int32_t kFileNavigationLeft = 18;
constexpr int32_t kFileNavigationRight = 19;
constexpr int32_t kFilePageBox = 20;
constexpr int32_t kFileWrapLeft = 21;
constexpr int32_t kFileWrapRight = 22;
// The page box's and the body's colours, and the navigation bars' sizes.
constexpr const char* kBodyBackground = "#dddddd";
constexpr const char* kPageBackground = "#ffffff";
constexpr int32_t kNavigationHeight = 16;

// The selector of an id: "#" and the name.
std::string IdSelector(const std::string& name) {
    std::string selector;
    selector.reserve(name.size() + 1);
    selector.push_back('#');
    return selector.append(name);
}
constexpr int32_t kNavigationWidthPercent = 95;
constexpr int32_t kNavigationFontSize = 12;
// Colour images need the rendered images' writer.
constexpr int32_t kStatusZHQNoColorImageWriter = static_cast<int32_t>(0x80041018);

// The hyperlink settings of a document: shown, colour, underlined.
struct TLinkGroup {
    // These members hold the property tags under which the settings are looked up in the document,
    // not the settings themselves.
    uint32_t shown;
    uint32_t colour;
    uint32_t underlined;
};
// WriteLinkStyles pairs A with C in the first block and B with D in the second. The first of a
// pair is written under the web link class, the second under the reference link class.
constexpr TLinkGroup kLinkA = {0x17E801A, 0x17E802A, 0x17E803A};
constexpr TLinkGroup kLinkB = {0x17E804A, 0x17E805A, 0x17E806A};
constexpr TLinkGroup kLinkC = {0x17E807A, 0x17E808A, 0x17E809A};
constexpr TLinkGroup kLinkD = {0x17E80AA, 0x17E80BA, 0x17E80CA};

// Null until SetHTMLColorImageWriter is called. WriteColorImages tests it only when there is a
// colour to write, so an export without colour images works without a writer.
THTMLColorImageWriter gColorImageWriter = nullptr;

const std::string& SheetFile(int32_t entry) {
    return CHTMLTranslator::FileName(entry);
}
const std::string& SheetStyle(int32_t entry) {
    return CHTMLTranslator::StyleWord(entry);
}
const std::string& SheetMarkup(int32_t entry) {
    return CHTMLTranslator::Markup(entry);
}

// The true asks WriteText for the line end. Callers therefore join the whole rule first and pass
// it in a single call.
void Rule(TStream* stream, const std::string& text) {
    CHTMLTranslator::WriteText(stream, text, true);
}

std::string Px(int32_t n) {
    return std::to_string(n) + CSSWord(kCssUnit);
}

// A null document or a failed lookup (a negative status) reads as false, so a link group whose
// shown setting can't be read is left out.
bool DocumentBoolean(CMivoDocument* document, uint32_t tag) {
    TValue value;
    if (!document || document->GetDocuPropertyOrDefault(tag, &value) < 0) return false;
    return value.GetBoolean();
}

// A colour setting has no alpha: it is opaque.
uint32_t DocumentColour(CMivoDocument* document, uint32_t tag) {
    // When the setting can't be used, the result is the opaque bits with no colour channel added.
    TValue value;
    if (!document || document->GetDocuPropertyOrDefault(tag, &value) < 0) return kWebColorOpaque;
    // The payload is copied below as the raw bytes of a TDirectColor, so type, pointer and size
    // have to be checked first. A shorter payload would be read past its end.
    if (value.Type() != kTypeDirectColor || !value.payload ||
        value.size < static_cast<int16_t>(sizeof(TDirectColor)))
        return kWebColorOpaque;
    TDirectColor colour;
    // Copying the bytes into a local object, instead of reading through a cast pointer, means the
    // payload needs no particular alignment.
    std::memcpy(static_cast<void*>(&colour), reinterpret_cast<const void*>(value.payload),
                sizeof colour);
    TRGBColor rgb;
    colour.ConvertToRGB(&rgb);
    // The high byte of each 16-bit channel is kept. Red 0xFFFF, green 0x8000 and blue 0 become
    // 0xFF8000 below the opaque bits.
    return kWebColorOpaque | (static_cast<uint32_t>(rgb.red >> 8) << 16) |
           (static_cast<uint32_t>(rgb.green >> 8) << 8) | static_cast<uint32_t>(rgb.blue >> 8);
}

// The decoration is written for both settings. Browsers underline links by default, so leaving it
// out would not turn the line off.
std::string LinkRule(CMivoDocument* document, const TLinkGroup& group, int32_t classEntry) {
    const bool underlined = DocumentBoolean(document, group.underlined);
    return "a." + SheetStyle(classEntry) + " { " + CSSWord(kCssColor) +
           HTMLColor(DocumentColour(document, group.colour)) + CSSWord(kCssEnd) +
           CSSWord(kCssTextDecoration) + CSSWord(underlined ? kCssUnderline : kCssNoDecoration) +
           CSSWord(kCssEnd) + " }";
}

// Writes a style element of its own, whose opening tag gets the extra text of blockEntry. When
// neither group is shown nothing is written, not even an empty element.
void LinkBlock(TStream* stream, CMivoDocument* document, const TLinkGroup& first,
               const TLinkGroup& second, int32_t blockEntry) {
    const bool firstShown = DocumentBoolean(document, first.shown);
    const bool secondShown = DocumentBoolean(document, second.shown);
    if (!firstShown && !secondShown) return;
    Rule(stream, SheetMarkup(kMarkupTagOpen) + SheetStyle(kStyleElement) + SheetStyle(kStyleType) +
                     SheetStyle(blockEntry) + SheetMarkup(kMarkupTagClose));
    if (firstShown) Rule(stream, LinkRule(document, first, kStyleWebLinks));
    if (secondShown) Rule(stream, LinkRule(document, second, kStyleReferenceLinks));
    Rule(stream,
         SheetMarkup(kMarkupEndTagOpen) + SheetStyle(kStyleElement) + SheetMarkup(kMarkupTagClose));
}

// Every start needs its StyleElementEnd, since what follows in the page head would otherwise be
// read as CSS.
void StyleElementStart(TStream* stream) {
    Rule(stream, SheetMarkup(kMarkupTagOpen) + SheetStyle(kStyleElement) + SheetStyle(kStyleType) +
                     SheetMarkup(kMarkupTagClose));
}

void StyleElementEnd(TStream* stream) {
    Rule(stream,
         SheetMarkup(kMarkupEndTagOpen) + SheetStyle(kStyleElement) + SheetMarkup(kMarkupTagClose));
}

// The caller owns the returned stream and has to close it.
TStream* CreateStyleSheet(const TDirSpec& folder, int32_t fileEntry) {
    TFileSpec file;
    TempRef<CStr> name(new CStr(SheetFile(fileEntry).c_str()));
    file.Set(folder, *name.Get());
    file.SetFileType(TFileType(kZHQFileTypeText, "css"), kReplaceOldExtension, nullptr);
    return file.Create(true, kZHQCreatePermission);
}

} // namespace

// Takes the place of a writer set earlier, and null removes it again.
void SetHTMLColorImageWriter(THTMLColorImageWriter writer) {
    gColorImageWriter = writer;
}

// No colon or semicolon is added here, so the list words have to bring that punctuation along. The
// other rules built from these words rely on the same.
void THTMLStyleSheets::WriteBodyRule(TStream* stream) {
    Rule(stream,
         "body { " + CSSWord(kCssBackgroundColor) + kBodyBackground + CSSWord(kCssEnd) + " }");
}

void THTMLStyleSheets::WritePageBoxRule(TStream* stream) {
    std::string text = "div." + SheetFile(kFilePageBox) + " { " + CSSWord(kCssBackgroundColor) +
                       kPageBackground + CSSWord(kCssEnd) + CSSWord(kCssBox1) + CSSWord(kCssBox2) +
                       CSSWord(kCssEnd);
    const int32_t width = CHTMLTranslator::PageWidth();
    const int32_t height = CHTMLTranslator::PageHeight();
    // ResetExport sets both sizes to 0, and then no size is written and the browser sizes the box.
    // SetPageSize must have run before this rule for a box of fixed size.
    if (width > 0 || height > 0)
        text += CSSWord(kCssWidth) + Px(width) + CSSWord(kCssEnd) + CSSWord(kCssHeight) +
                Px(height) + CSSWord(kCssEnd);
    Rule(stream, text + " }");
}

// Writes nothing unless SetNavigationShown(true) was called after the last ResetExport, which
// turns navigation off.
void THTMLStyleSheets::WriteNavigationRules(TStream* stream) {
    if (!CHTMLTranslator::NavigationShown()) return;
    auto bar = [&](int32_t entry, int32_t top) {
        Rule(stream, "div." + SheetFile(entry) + " { " + CSSWord(kCssPosition1) +
                         CSSWord(kCssPosition2) + CSSWord(kCssEnd) + CSSWord(kCssTop) + Px(top) +
                         CSSWord(kCssEnd) + CSSWord(kCssHeight) + Px(kNavigationHeight) +
                         CSSWord(kCssEnd) + CSSWord(kCssWidth) +
                         std::to_string(kNavigationWidthPercent) + CSSWord(kCssPercent) +
                         CSSWord(kCssEnd) + " }");
    };
    bar(kFileNavigationTop, 0);
    // The lower bar starts one bar height below the page height: a page 800 high puts it at 816.
    bar(kFileNavigationBottom, CHTMLTranslator::PageHeight() + kNavigationHeight);
    // Here value is the number of a CSS word that names a side, unlike the second argument of bar,
    // which is a length.
    auto side = [&](int32_t entry, int32_t value) {
        Rule(stream, "div." + SheetFile(entry) + " { " + CSSWord(kCssFontSize) +
                         Px(kNavigationFontSize) + CSSWord(kCssEnd) + CSSWord(kCssSide1) +
                         CSSWord(value) + CSSWord(kCssEnd) + " }");
    };
    side(kFileNavigationLeft, kCssLeftValue);
    side(kFileNavigationRight, kCssRightValue);
}

// The position i picks both the declarations and the name, so the order of the registry must stay
// as it was when the names were given out to the page.
void THTMLStyleSheets::WriteParagraphRules(TStream* stream) {
    const auto& list = THTMLClassRegistries::ParagraphClasses();
    for (size_t i = 0; i < list.size(); ++i)
        Rule(stream, IdSelector(THTMLClassRegistries::ParagraphName(i)) + " {" +
                         ParagraphDeclarations(list[i]) + " }");
}

void THTMLStyleSheets::WriteCharacterRules(TStream* stream) {
    const auto& list = THTMLClassRegistries::CharacterClasses();
    for (size_t i = 0; i < list.size(); ++i)
        Rule(stream, IdSelector(THTMLClassRegistries::CharacterName(i)) + " {" +
                         CharDeclarations(list[i]) + " }");
}

// Without cell classes the general table and cell rules are left out too, so the cell registry
// decides whether the sheet mentions tables at all.
void THTMLStyleSheets::WriteTableRules(TStream* stream) {
    const auto& list = THTMLClassRegistries::CellClasses();
    if (list.empty()) return;
    Rule(stream, "table { " + CSSWord(kCssTable1) + CSSWord(kCssTable2) + CSSWord(kCssEnd) +
                     CSSWord(kCssBox1) + CSSWord(kCssBox2) + CSSWord(kCssEnd) + " }");
    Rule(stream, "td { " + CSSWord(kCssTd1) + CSSWord(kCssTd2) + " }");
    // A selector with a class is more specific than the plain td one, so the declarations of a
    // cell class win over the general cell rule.
    for (size_t i = 0; i < list.size(); ++i)
        Rule(stream,
             "td." + THTMLClassRegistries::CellName(i) + " {" + BoxDeclarations(list[i]) + " }");
}

// The same side word goes into two declarations, so one lambda serves the left and the right
// spacer. The callers decide through wrapSpacers whether these rules are written.
void THTMLStyleSheets::WriteWrapSpacerRules(TStream* stream) {
    auto rule = [&](int32_t fileEntry, int32_t sideValue) {
        Rule(stream, SheetMarkup(75) + SheetStyle(kStyleClassSeparator) + SheetFile(fileEntry) +
                         SheetStyle(kStyleOpen) + CSSWord(kCssSide1) + CSSWord(sideValue) +
                         CSSWord(kCssEnd) + CSSWord(kCssSide2) + CSSWord(sideValue) +
                         CSSWord(kCssEnd) + CSSWord(kCssZeroProperty) + "0" + CSSWord(kCssEnd) +
                         SheetStyle(kStyleClose));
    };
    rule(kFileWrapLeft, kCssLeftValue);
    rule(kFileWrapRight, kCssRightValue);
}

void THTMLStyleSheets::WriteBackgroundRules(TStream* stream,
                                            const std::vector<THTMLBackgroundEntry>& list) {
    // The url is a bare file name. It works because the images lie in the same folder as the style
    // sheet, or as the page when the sheet is embedded, and browsers resolve it from there.
    for (const THTMLBackgroundEntry& entry : list)
        Rule(stream, IdSelector(entry.id) + " {" + CSSWord(kCssBackgroundImage) + "url(" +
                         CHTMLTranslator::EscapeAttribute(entry.file) + ");" + CSSWord(kCssRepeat) +
                         CSSWord(entry.colorImage ? kCssRepeatColor : kCssRepeatBackground) +
                         SheetStyle(kStyleClose));
}

void THTMLStyleSheets::WriteFilterRules(TStream* stream,
                                        const std::vector<THTMLBackgroundEntry>& list) {
    // Old versions of Internet Explorer don't show the alpha of a PNG background. The empty url
    // takes the place of the one set for the same id by WriteBackgroundRules, and the
    // AlphaImageLoader filter draws the image instead, stretched to the element. This works only
    // if these rules come after the background rules.
    for (const THTMLBackgroundEntry& entry : list)
        Rule(stream, IdSelector(entry.id) + " {" + CSSWord(kCssBackgroundImage) + "url(); " +
                         "filter:progid:DXImageTransform.Microsoft.AlphaImageLoader(src=" +
                         CHTMLTranslator::EscapeAttribute(entry.file) +
                         ", sizingMethod='scale') }");
}

// Names are looked up here by the opacity itself and not by position. The same number text is used
// for both opacity properties.
void THTMLStyleSheets::WriteOpacityRules(TStream* stream) {
    for (double opacity : THTMLClassRegistries::OpacityClasses()) {
        const std::string v = CSSFixed2(opacity);
        Rule(stream, IdSelector(THTMLClassRegistries::OpacityName(opacity)) +
                         SheetStyle(kStyleOpen) + CSSWord(kCssOpacity1) + v + CSSWord(kCssEnd) + CSSWord(kCssOpacity2) + v +
                         CSSWord(kCssEnd) + SheetStyle(kStyleClose));
    }
}

// The filter counts in percent, so 0.5 is written as 50. The closing parenthesis added here
// belongs to one that the filter word opens.
void THTMLStyleSheets::WriteFilterOpacityRules(TStream* stream) {
    for (double opacity : THTMLClassRegistries::OpacityClasses())
        Rule(stream, IdSelector(THTMLClassRegistries::OpacityName(opacity)) +
                         SheetStyle(kStyleOpen) + CSSWord(kCssFilter) + std::to_string(static_cast<int>(opacity * 100.0)) +
                         ")" + CSSWord(kCssEnd) + SheetStyle(kStyleClose));
}

void THTMLStyleSheets::WriteLinkStyles(TStream* stream, CMivoDocument* document) {
    if (!document) return;
    LinkBlock(stream, document, kLinkA, kLinkC, kStyleLinkBlock1);
    LinkBlock(stream, document, kLinkB, kLinkD, kStyleLinkBlock2);
}

// The id is the file name up to its first dot, so "image3.jpg" gives "image3". A name without a
// dot is used whole, because find then returns npos. Entries are appended, and what the list held
// stays.
void THTMLStyleSheets::CollectBackgroundImages(std::vector<THTMLBackgroundEntry>* list) {
    for (const std::string& file : THTMLClassRegistries::BackgroundImages())
        list->push_back(THTMLBackgroundEntry{file.substr(0, file.find('.')), file, false});
}

void THTMLStyleSheets::WriteColorImages(const TDirSpec& folder,
                                        std::vector<THTMLBackgroundEntry>* list) {
    for (uint32_t colour : THTMLClassRegistries::ColorImages()) {
        const std::string name = THTMLClassRegistries::ColorImageFile(colour);
        TFileSpec file;
        TempRef<CStr> text(new CStr(name.c_str()));
        file.Set(folder, *text.Get());
        file.SetFileType(TFileType(kZHQFileTypePNG, "png"), kReplaceOldExtension, nullptr);
        // Tested inside the loop, so that the error comes only when a colour image is really
        // needed.
        if (!gColorImageWriter) ThrowError(kStatusZHQNoColorImageWriter);
        gColorImageWriter(file, colour);
        // The entry takes name and not the spec's name after SetFileType, so ColorImageFile has to
        // supply the png extension itself. It is added after the writer has returned, so a writer
        // that throws leaves no entry for its image.
        list->push_back(
            THTMLBackgroundEntry{THTMLClassRegistries::ColorImageName(colour), name, true});
    }
}

// Expects the registries, the page size and the navigation setting to be final, since classes
// registered later would have no rule in these files.
void THTMLStyleSheets::WriteStyleSheetFiles(const TDirSpec& folder, bool wrapSpacers) {
    TempRef<TStream> main(CreateStyleSheet(folder, kFileMainStyleSheet));
    WriteBodyRule(main.Get());
    WritePageBoxRule(main.Get());
    WriteNavigationRules(main.Get());
    WriteParagraphRules(main.Get());
    WriteCharacterRules(main.Get());
    WriteTableRules(main.Get());
    if (wrapSpacers) WriteWrapSpacerRules(main.Get());
    // Made even when it stays empty, because WritePageHead links both sheets without checking.
    TempRef<TStream> old(CreateStyleSheet(folder, kFileOldBrowserStyleSheet));
    std::vector<THTMLBackgroundEntry> images;
    CollectBackgroundImages(&images);
    WriteColorImages(folder, &images);
    // The background rules have to wait for both calls above, which together complete the list.
    // The filter rules for the old sheet reuse the same list, so the ids in the two sheets agree.
    WriteBackgroundRules(main.Get(), images);
    WriteOpacityRules(main.Get());
    WriteFilterRules(old.Get(), images);
    WriteFilterOpacityRules(old.Get());
    old->Close();
    main->Close();
}

// Leaves out the body, page box and navigation rules that the main sheet file has. The rest
// follows the same order.
void THTMLStyleSheets::WriteEmbeddedStyleSheet(TStream* stream, bool wrapSpacers) {
    StyleElementStart(stream);
    WriteParagraphRules(stream);
    WriteCharacterRules(stream);
    WriteTableRules(stream);
    if (wrapSpacers) WriteWrapSpacerRules(stream);
    std::vector<THTMLBackgroundEntry> images;
    if (!THTMLClassRegistries::ColorImages().empty() ||
        !THTMLClassRegistries::BackgroundImages().empty()) {
        // The folder is asked for only when there are images, because it is derived from the
        // current output file.
        CollectBackgroundImages(&images);
        TDirSpec folder;
        CHTMLTranslator::OutputFolder(&folder);
        WriteColorImages(folder, &images);
        WriteBackgroundRules(stream, images);
    }
    WriteOpacityRules(stream);
    StyleElementEnd(stream);
    // With no image and no opacity the second element would have no rules, so the whole section
    // for old browsers is dropped.
    if (images.empty() && THTMLClassRegistries::OpacityClasses().empty()) return;
    CHTMLTranslator::WriteText(stream, kZHQOldBrowsersBegin, true);
    // This second element follows the first on purpose: its rules use the same ids, and of equally
    // specific rules the later one wins.
    StyleElementStart(stream);
    WriteFilterRules(stream, images);
    WriteFilterOpacityRules(stream);
    StyleElementEnd(stream);
    CHTMLTranslator::WriteText(stream, kZHQOldBrowsersEnd, true);
}
