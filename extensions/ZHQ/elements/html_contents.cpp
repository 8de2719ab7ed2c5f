/*
 * Builds a tree of HTML elements and writes it in one pass. Write on the outermost element runs
 * down the tree: a link or div writes its start tag, then its content in order, then its end tag,
 * all into the same stream, with text and attribute values going through the translator's
 * escaping. Containers keep counted references, so one element can sit in several holders and is
 * destroyed when the last of them lets go.
 */
#include "extensions/ZHQ/elements/html_contents.h"

#include "core/strings/str.h"
#include "extensions/ZHQ/elements/markup_entries.h"
#include "extensions/ZHQ/writer/css_registries.h"
#include "extensions/ZHQ/writer/html_translator.h"

#include <cctype>

namespace {

// Only the closing quote is added here, so the markup entry put in front must already end with the
// attribute's opening quote.
std::string Attribute(std::string_view value) {
    return CHTMLTranslator::EscapeAttribute(value) + "\"";
}

} // namespace

// Returns a literal 0 after the delete, because the count is gone with the object.
int32_t XHTMLContents::Release() {
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

// Within the initialiser the name means the parameter, not the member; a null string gives an
// empty text.
XHTMLText::XHTMLText(const CStr* text) : text(text ? text->ToUTF16() : std::u16string()) {}

void XHTMLText::Write(TStream* stream) {
    CHTMLTranslator::WriteText(stream, CHTMLTranslator::EscapeText(text), false);
}

void XHTMLImage::SetSize(int32_t width, int32_t height) {
    this->width = width;
    this->height = height;
}

void XHTMLImage::Write(TStream* stream) {
    std::string text = CHTMLTranslator::Markup(kMarkupTagOpen) +
                       CHTMLTranslator::Markup(kMarkupImage) +
                       CHTMLTranslator::Markup(kMarkupSource) + Attribute(source);
    // A negative size is left out like 0: SetSize(120, 0) writes a width and no height.
    if (width > 0) text += CHTMLTranslator::Markup(kMarkupWidth) + std::to_string(width) + "\"";
    if (height > 0) text += CHTMLTranslator::Markup(kMarkupHeight) + std::to_string(height) + "\"";
    text += CHTMLTranslator::Markup(kMarkupTagClose);
    CHTMLTranslator::WriteText(stream, text, false);
}

bool XHTMLDirectPNGImage::WriteCellAttributes(TStream* stream) {
    // An empty id means the source is not registered yet; once an id is made, a later SetSource no
    // longer changes it.
    if (id.empty()) THTMLClassRegistries::RegisterBackgroundImage(source, &id);
    CHTMLTranslator::WriteText(stream, CHTMLTranslator::Markup(kMarkupId) + Attribute(id), false);
    return true;
}

XHTMLHyperlink::~XHTMLHyperlink() {
    if (content) content->Release();
}

void XHTMLHyperlink::SetContent(IHTMLContents* newContent) {
    // The new reference is taken first, so that setting the element already held cannot destroy it
    // in between.
    if (newContent) newContent->AddRef();
    if (content) content->Release();
    content = newContent;
}

void XHTMLHyperlink::Write(TStream* stream) {
    std::string start =
        CHTMLTranslator::Markup(kMarkupTagOpen) + CHTMLTranslator::Markup(kMarkupAnchor) +
        CHTMLTranslator::Markup(kMarkupHref) + Attribute(HTMLSafeLinkTarget(target));
    if (!title.empty()) start += CHTMLTranslator::Markup(kMarkupTitle) + Attribute(title);
    start += CHTMLTranslator::Markup(kMarkupTagClose);
    CHTMLTranslator::WriteText(stream, start, false);
    if (content) content->Write(stream);
    CHTMLTranslator::WriteMarkup(stream, {kMarkupEndTagOpen, kMarkupAnchor, kMarkupTagClose}, true);
}

XHTMLDiv::~XHTMLDiv() {
    for (IHTMLContents* child : children)
        child->Release();
}

void XHTMLDiv::AddContents(IHTMLContents* element) {
    if (!element) return;
    element->AddRef();
    children.push_back(element);
}

void XHTMLDiv::Write(TStream* stream) {
    std::string start =
        CHTMLTranslator::Markup(kMarkupTagOpen) + CHTMLTranslator::Markup(kMarkupDiv);
    if (!className.empty()) start += CHTMLTranslator::Markup(kMarkupClass) + Attribute(className);
    start += CHTMLTranslator::Markup(kMarkupTagClose);
    CHTMLTranslator::WriteText(stream, start, true);
    for (IHTMLContents* child : children)
        child->Write(stream);
    CHTMLTranslator::WriteMarkup(stream, {kMarkupEndTagOpen, kMarkupDiv, kMarkupTagClose}, true);
}

std::string HTMLSafeLinkTarget(std::string_view target) {
    // Browsers skip leading spaces and controls, and tabs and line ends inside the scheme.
    std::string scheme;
    // Collects the scheme as a browser would read it: " Java Script:x" gives "javascript" and so
    // "#".
    for (char c : target) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20) continue;
        if (c == ':') break;
        scheme += static_cast<char>(std::tolower(u));
        // Seventeen characters are longer than each scheme in the list below, so no match is
        // possible any more.
        if (scheme.size() > 16) break;
    }
    for (const char* risky : {"javascript", "vbscript", "data"}) {
        // Without a colon the text is a relative address, so a page named "data" stays a valid
        // link.
        if (scheme == risky && target.find(':') != std::string_view::npos) return "#";
    }
    return std::string(target);
}
