// The range iterators and ranges of a word text access.
#include "word/word_text_ranges.h"

#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_service.h"
#include "calc/module/calc_module_document.h"
#include "calc/parser/scanner_operator_table.h"
#include "components/component_list/component_list.h"
#include "components/kernel/component_formulas.h"
#include "components/kernel/component_names.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "storage/documents/index_list.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/word_contents.h"
#include "word/index_generation.h"
#include "word/word_element_properties.h"
#include "word/word_module.h"
#include "word/word_text_access.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

// AcquireMarkerCycle cuts the stored cycle here and keeps empty pieces, unlike Segments, so "a,b,"
// makes three markers, the last one empty.
constexpr char16_t kMarkerCycleSeparator = u',';
// The part bits with which a floating object's own properties are asked.
constexpr uint16_t kFloaterPartBits = 0xC0;
// The formula language's operator that separates an object's name from a name inside it.
constexpr int kOperatorObjectSeparator = 255;

// A given string is overwritten and returned; with null a new one is made, so a caller that passed
// null must keep the returned pointer. The length handed to Set is in bytes, not characters: three
// UTF-16 units make 6.
CStr* Fill(CStr* out, const std::u16string& text) {
    if (!out) out = new CStr;
    out->Set(text.data(), static_cast<int32_t>(text.size() * sizeof(char16_t)), kStrEncodingUTF16);
    return out;
}

// The segments of a text cut at a separator; a separator that ends the text opens none.
std::vector<std::u16string> Segments(const std::u16string& text, char16_t separator) {
    // "a:b" gives "a" and "b", "a:b:" gives the same two, and "a::b" gives "a", "" and "b", so an
    // empty segment in the middle keeps the later ones at their places. An empty text gives no
    // segments at all, not one empty segment.
    std::vector<std::u16string> out;
    if (text.empty()) return out;
    out.emplace_back();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator) {
            out.back().push_back(text[i]);
        } else if (i + 1 < text.size()) {
            out.emplace_back();
        }
    }
    return out;
}

// The object name with the formula language's separator behind it, put in front of `out`.
void PrefixWithObjectName(std::u16string name, std::u16string* out) {
    // Without a name nothing is added, so `out` never gets a separator with no object in front of
    // it.
    if (name.empty()) return;
    CStr text(name.c_str());
    if (TScannerOperatorTable* table = CFormulaParser::GetOperatorTable(0, 0))
        table->TranslateBackAppend(kOperatorObjectSeparator, 0, &text);
    *out = text.ToUTF16() + *out;
}

// A null object, a property call that returns anything but 0, and a value without a string all
// give the empty name, which PrefixWithObjectName then leaves out.
std::u16string NameOf(CObject* object) {
    TValue value;
    if (!object || object->GetProperty(kPropComponentName, &value, nullptr, false) != 0) return {};
    const TempRef<CStr> name(value.AcquireStr());
    return name.Get() ? name->ToUTF16() : std::u16string();
}

} // namespace

// At most one front comes off, the owner's before the shared one. With the owner "Text", "Text!a"
// becomes "a", while "Text!old.rtf!a" becomes "old.rtf!a" even if `shared` is "old.rtf!".
std::u16string WithoutObjectName(const std::u16string& name, CObject* owner,
                                 const std::u16string& shared) {
    // Only the owner's own name, or the front all the source's names share, comes off: a name
    // that holds the separator otherwise is a name someone gave as it stands.
    auto startsWith = [&](const std::u16string& prefix) {
        // The name must be longer than the prefix, so a name that is nothing but the prefix stays
        // whole instead of becoming empty. An empty prefix matches nothing, which covers an owner
        // without a name.
        return !prefix.empty() && name.size() > prefix.size() &&
               name.compare(0, prefix.size(), prefix) == 0;
    };
    std::u16string prefix;
    PrefixWithObjectName(NameOf(owner), &prefix);
    if (startsWith(prefix)) return name.substr(prefix.size());
    if (startsWith(shared)) return name.substr(shared.size());
    return name;
}

std::u16string SharedObjectName(const std::vector<std::u16string>& names) {
    // The separator is not spelled out here but learned from the operator table: "x" is put in
    // front of an empty string and its one character is then cut off again. If the table yields
    // nothing, no front can be recognised and the answer is empty.
    std::u16string separator;
    PrefixWithObjectName(u"x", &separator);
    separator.erase(0, 1);
    if (separator.empty() || names.empty()) return {};
    std::u16string shared;
    bool several = false;
    for (const std::u16string& name : names) {
        // The first separator in the name counts. A name without one, with nothing in front of it
        // or with nothing behind it makes the answer empty for the whole list, since the front
        // must hold for every name.
        const size_t at = name.find(separator);
        if (at == 0 || at == std::u16string::npos || at + separator.size() >= name.size())
            return {};
        // The first name sets the front, separator included, and the others are compared with it.
        // "a!x" and "a!y" share "a!", but "ab!y" fails against "a!" because the separator is part
        // of the comparison.
        if (shared.empty()) {
            shared = name.substr(0, at + separator.size());
        } else if (name.compare(0, shared.size(), shared) != 0) {
            return {};
        }
        // Only a name that differs from the first one counts as a second name. Repeats of "a!b"
        // are therefore treated like a single "a!b" and give no front, while a lone "old.rtf!x"
        // still gives "old.rtf!".
        several = several || name != names.front();
    }
    // One name alone ("a!b") is taken as its writer gave it, unless its front is a file's name
    // ("old.rtf!x"), as the export writes it.
    if (!several && shared.find(u'.') == std::u16string::npos) return {};
    return shared;
}

// ---- ranges ----

XMivoWordRange::XMivoWordRange(XMivoWordRangeIterator* owner, int32_t index)
    : iterator(owner), contents(owner->Contents()), textBlocks(owner->TextBlocks()),
      elements(owner->Elements()), elementIndex(index) {}

// Detach clears only `iterator`; the other pointers keep their old values and say nothing about
// whether the text is still there. An operation that goes to the text has to ask this first.
void XMivoWordRange::CheckAttached() const {
    if (!iterator) ThrowError(kStatusBadParameter);
}

bool XMivoWordRange::IsFootnote() const {
    return elements && elements->Kind() == kElemKindFootnote;
}

// Lists number their elements from 1, and the code joins that index with the list's kind. Without
// a list the code is 0. The leading :: reaches the free function, which this method's own name
// would otherwise hide.
uint32_t XMivoWordRange::ElementCode() const {
    return elements ? ::ElementCode(elements->Kind(), elementIndex) : 0;
}

// The record is read anew at each call and not kept from the time of collection, so an element
// that became invalid since then is noticed here.
bool XMivoWordRange::ReadElement(TTextElemRecord* record) const {
    return elements && elements->GetTextElem(ElementCode(), record) && record->head.Valid();
}

bool XMivoWordRange::ElementSpan(int32_t* start, int32_t* end) const {
    TTextElemRecord record;
    if (!ReadElement(&record)) return false;
    // Text points are turned into positions at each call. For a footnote only the start point is
    // used: a reference at 40 gives the span 40 to 41.
    int32_t a = textBlocks->PosOfTP(record.head.range.start);
    if (IsFootnote()) {
        *start = a;
        *end = a + 1;
        return true;
    }
    int32_t b = textBlocks->PosOfTP(record.head.range.end);
    // The two points may stand in either order; callers rely on start not lying behind end. Points
    // at 20 and 12 give 12 to 20.
    if (a > b) std::swap(a, b);
    *start = a;
    *end = b;
    return true;
}

int32_t XMivoWordRange::ElementPosition() const {
    int32_t a = 0, b = 0;
    return ElementSpan(&a, &b) ? a : -1;
}

// A detached range answers 0. Both whole range mode and an invalid element answer 5, as neither
// has a span to compare with the current run; otherwise the text access decides from the span.
int32_t XMivoWordRange::RunRelation() {
    if (!iterator) return 0;
    if (iterator->WholeRangeMode()) return 5;
    int32_t a = 0, b = 0;
    if (!ElementSpan(&a, &b)) return 5;
    return iterator->Access()->RunRelationOf(a, b);
}

// An offset exists only in run mode: a detached range, whole range mode and an invalid element all
// answer -1.
int32_t XMivoWordRange::RunStartOffset() {
    int32_t a = 0, b = 0;
    if (!iterator || iterator->WholeRangeMode() || !ElementSpan(&a, &b)) return -1;
    return iterator->Access()->RunOffsetOf(a, false);
}

// The same conditions as for the start, but the span's end is asked, and the flag tells the text
// access so. For a footnote that end is one behind its reference character.
int32_t XMivoWordRange::RunEndOffset() {
    int32_t a = 0, b = 0;
    if (!iterator || iterator->WholeRangeMode() || !ElementSpan(&a, &b)) return -1;
    return iterator->Access()->RunOffsetOf(b, true);
}

// A mark of the footnote's own goes before the setting of the text. If the record can't be read,
// the text's setting alone decides between cycle and number.
int32_t XMivoWordFootnoteRange::GetMarkerMode() {
    CheckAttached();
    TTextElemRecord record;
    if (ReadElement(&record) && record.Data<int16_t>(kFootnoteMarkAt) != 0)
        return kNoteMarkerOwnText;
    return (contents->TextFlags() & kTextFlagFootnoteMarks) ? kNoteMarkerCycle : kNoteMarkerNumber;
}

CStr* XMivoWordFootnoteRange::GetMarkerText(CStr* out) {
    CheckAttached();
    return Fill(out, iterator->Access()->FootnoteMarkerText(ElementCode()));
}

// The interface asked for is not looked at; the answer is a text access in every case. An invalid
// footnote throws the same status as a detached range, so there is no null answer to expect.
ISorvexTextAccess* XMivoWordFootnoteRange::AcquireNoteTextAccess(const TGUID&) {
    CheckAttached();
    TTextElemRecord record;
    if (!ReadElement(&record)) ThrowError(kStatusBadParameter);
    // The record holds the ends of the footnote's text as two 32-bit values in a row, the end 4
    // bytes behind the start.
    TSimpleTextSelection own;
    own.start = record.Data<int32_t>(kFootnoteTextAt);
    own.end = record.Data<int32_t>(kFootnoteTextAt + 4);
    // The new access keeps its own copies of the footnote text's ends.
    auto* access = new XMivoWordTextAccessInterface(contents, own);
    return access;
}

// A text without hyperlinks and an element that is no longer valid both give an empty string, not
// null.
CStr* XMivoWordURLRefRange::GetURL(CStr* out) {
    CheckAttached();
    std::u16string url;
    TTextElemRecord record;
    CHyperLinks* links = contents->HyperLinks(false);
    if (links && ReadElement(&record)) {
        // The hyperlinks keep their addresses among their own strings.
        CStr stored;
        links->ElementText(record, &stored);
        url = stored.ToUTF16();
    }
    return Fill(out, url);
}

// The name comes from one of two places: the string kept in the link if its component is 0, else
// the link's own lookup, after which the target's component decides whether an object name goes in
// front.
CStr* XMivoWordXRefRange::GetTargetName(CStr* out) {
    CheckAttached();
    std::u16string name;
    TTextElemRecord record;
    CHyperLinks* links = contents->HyperLinks(false);
    if (links && ReadElement(&record)) {
        const int32_t component = record.Data<int32_t>(kHyperLinkComponentAt);
        if (component == 0) {
            // A name that nothing had when the link was made: the link keeps it as its string,
            // whole, so that it finds its target once the name is known.
            const int32_t kept = record.Data<int32_t>(kHyperLinkUrlAt);
            CStrList* strings = links->URLs();
            // The strings are numbered from 1. A number out of range or a string no longer valid
            // leaves the name empty.
            if (kept >= 1 && kept <= strings->Count() && strings->ElementValid(kept)) {
                CStr stored;
                strings->GetAt(kept, &stored);
                name = stored.ToUTF16();
            }
            return Fill(out, name);
        }
        // The name as the link resolved it: the same lookup the link itself uses.
        name = links->TargetName(component, record.Data<int32_t>(kHyperLinkObjectAt)).ToUTF16();
        CObject* target = nullptr;
        // A link into its own text needs no search in the document. Any other component is looked
        // up there, and if it isn't found `target` stays null and the name goes out without a
        // front.
        if (component != 0 && component == contents->ComponentIndex()) {
            target = contents;
        } else if (CMivoDocument* document = contents->MivoDocument()) {
            auto* components = dynamic_cast<CComponentList*>(document->ComponentList());
            if (components && component != 0 && components->ComponentValid(component))
                target = components->ComponentObjectAt(component);
        }
        // A component that names its objects gives the whole name; any other target's name
        // stands behind its component's name, as a text's bookmarks are written.
        TempRef<IVLComponentNames> names;
        // An empty name gets no front either, so a link without a resolved name gives an empty
        // string and not a bare object name.
        if (target && !name.empty() &&
            !names.AcquireFrom(static_cast<ICObject*>(target), IID_IVLComponentNames))
            PrefixWithObjectName(NameOf(target), &name);
    }
    return Fill(out, name);
}

CStr* XMivoWordNameRange::GetName(CStr* out) {
    CheckAttached();
    std::u16string name;
    TTextElemRecord record;
    if (ReadElement(&record)) {
        CStr marker;
        // The cast holds because the iterator takes its elements from the text markers for this
        // kind. The marker's name is always given with the text's name in front; WithoutObjectName
        // takes it off again.
        static_cast<CTextMarkersList*>(elements)->MarkerEntry(ElementCode(), &marker);
        name = marker.ToUTF16();
        PrefixWithObjectName(NameOf(contents), &name);
    }
    return Fill(out, name);
}

// The marker yields the number of its entry when no string is passed for its name. A missing index
// list and an invalid marker both give 0.
int32_t XMivoWordIndexRange::Entry() const {
    if (!contents->IndexList(false)) return 0;
    TTextElemRecord record;
    if (!ReadElement(&record)) return 0;
    return static_cast<CTextMarkersList*>(elements)->MarkerEntry(ElementCode(), nullptr);
}

int32_t XMivoWordIndexRange::SynonymRead(CINDEXList* list, int32_t entry, int32_t synonym) {
    // An entry without synonyms is read as itself, whatever synonym is asked.
    return list->SynonimCount(entry) > 0 ? synonym : 0;
}

// Only a missing index list gives 0. An entry without synonyms counts as one, itself, so a walk
// from 1 up to the count reaches it too.
int32_t XMivoWordIndexRange::SynonimCount() {
    CINDEXList* list = contents->IndexList(false);
    if (!list) return 0;
    const int32_t entry = Entry();
    return std::max(1, entry ? list->SynonimCount(entry) : 0);
}

// The levels of the path plus the term itself: the path "a:b" has one separator and gives 2 + 1 =
// 3 levels, a, b and the term. An empty path leaves the term alone, 1 level.
int32_t XMivoWordIndexRange::LevelCount(int32_t synonym) {
    CINDEXList* list = contents->IndexList(false);
    if (!list) return 0;
    std::u16string text, path;
    const int32_t entry = Entry();
    list->GetEntry(entry, &text, &path, SynonymRead(list, entry, synonym));
    if (path.empty()) return 1;
    return 2 + static_cast<int32_t>(std::count(path.begin(), path.end(), kIndexPathSeparator));
}

// Synonyms and levels count from 1. With the path "a:b", levels 1 and 2 give "a" and "b", and
// every level beyond gives the entry's text. An empty segment within the path is answered as
// empty; the marked word stands in only for an empty term.
CStr* XMivoWordIndexRange::GetLevelText(int32_t synonym, int32_t level, CStr* out) {
    if (synonym < 1 || level < 1) ThrowError(kStatusBadParameter);
    CheckAttached();
    std::u16string answer;
    if (CINDEXList* list = contents->IndexList(false)) {
        std::u16string text, path;
        const int32_t entry = Entry();
        list->GetEntry(entry, &text, &path, SynonymRead(list, entry, synonym));
        const std::vector<std::u16string> levels = Segments(path, kIndexPathSeparator);
        answer = static_cast<size_t>(level) <= levels.size()
                     ? levels[static_cast<size_t>(level - 1)]
                     : text;
        // An entry marked over its own word has no text of its own: the word is its text.
        if (answer.empty() && static_cast<size_t>(level) > levels.size())
            answer = IndexEntryMarkedText(contents, list, entry);
    }
    return Fill(out, answer);
}

CStr* XMivoWordIndexRange::GetLevelSortKey(int32_t synonym, int32_t level, CStr* out) {
    if (synonym < 1 || level < 1) ThrowError(kStatusBadParameter);
    CheckAttached();
    // The caller's string is emptied before anything is looked up, so it holds no old key when
    // null is returned for a level without one.
    if (out) Fill(out, std::u16string());
    CINDEXList* list = contents->IndexList(false);
    if (!list) return nullptr;
    const int32_t entry = Entry();
    // A sort key holds the term's key first, then, after its group end, the keys of the path's
    // levels; the term is the last level.
    const std::u16string key = list->GetSortingKey(entry, SynonymRead(list, entry, synonym));
    const int32_t levels = LevelCount(synonym);
    // For the path "a:b" the term is level 3 and its key stands in front of the group end; the
    // keys for levels 1 and 2 stand behind it.
    const size_t end = key.find(kSortKeyGroupEnd);
    std::u16string answer;
    if (level == levels) {
        // Without a group end `end` is npos, and the whole key is taken as the term's.
        answer = key.substr(0, end);
    } else if (level < levels && end != std::u16string::npos) {
        const std::vector<std::u16string> keys =
            Segments(key.substr(end + 1), kSortKeyLevelSeparator);
        // A key may hold fewer segments than the path has levels; such a level has no key and
        // gives null.
        if (static_cast<size_t>(level) <= keys.size())
            answer = keys[static_cast<size_t>(level - 1)];
    }
    if (answer.empty()) return nullptr;
    return Fill(out, answer);
}

// The result is never null: each early return hands back the string, emptied beforehand, so a
// caller can't mistake an old content for the formula.
CStr* XMivoWordFormulaRange::GetFormulaText(CStr* out) {
    if (!out)
        out = new CStr;
    else
        Fill(out, std::u16string());
    TTextElemRecord record;
    if (!ReadElement(&record)) return out;
    // A formula number of 0 means there is nothing to ask, and no service is looked up for it. For
    // any other number the component formula service goes first and the calculator service stands
    // in when there is none.
    const int32_t formula = record.Data<int32_t>(kFormulaNumberAt);
    CObject* service = formula ? ComponentFormulaService() : nullptr;
    if (!service) service = formula ? CMivoService::LookupService(kServiceCalculator) : nullptr;
    if (!service) return out;
    TMessage m(kMsgGetFormulaText, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncode32, kTypeFormulaIndex, uint32_t(formula));
    m.AppendMessage(1, kElemFormulaOwner, kEncodeObject, static_cast<CObject*>(contents),
                    uint32_t{0});
    // The string itself travels in the message for the service to fill; no reply is read
    // afterwards.
    m.AppendMessage(1, kElemFormulaText, kEncodeObject, static_cast<CObject*>(out), uint32_t{0});
    m.AppendMessage(1, kElemR1C1, kEncode32, kTypeBoolean, uint32_t{1});
    service->Message(&m);
    return out;
}

int32_t XMivoWordFloaterRange::GetProperty(uint32_t tag, TValue* out, const TValue*,
                                           bool recordForm) {
    if (elementIndex == 0) return kStatusRefused;
    // The direct call is optional, and its answer counts only if it is not negative. A negative
    // answer leads on to the text, which is asked for the same tag.
    if (auto get = ElementPropertyCalls().getFloating) {
        const int32_t direct = get(static_cast<CFloatingObjects*>(elements), kFloaterPartBits,
                                   ElementCode(), tag, out, recordForm);
        if (direct >= 0) return direct;
    }
    TTextElemRecord record;
    if (!ReadElement(&record)) return kStatusRefused;
    // The text answers for a selection of the anchor.
    CTPList* tps = textBlocks->TPList();
    TTextRange anchor{tps->CloneTP(record.head.range.start, 0, kTPAfter),
                      tps->CloneTP(record.head.range.end, kTPAfter, kTPAfter), 0};
    TValue selection;
    contents->NewSelectionValue(&anchor, nullptr, 0, &selection);
    return contents->GetProperty(tag, out, &selection, recordForm);
}

// Properties can be read through this interface but not set; every call throws.
int32_t XMivoWordFloaterRange::SetProperty(uint32_t, const TValue*, const TValue*) {
    ThrowNotSupportedException();
}

// ---- iterators ----

XMivoWordRangeIterator::XMivoWordRangeIterator(XMivoWordTextAccessInterface* owner, int32_t slot)
    : access(owner), kind(slot) {
    // The kind picks the list, and two pairs of kinds share one: URL and cross references the
    // hyperlinks, names and index entries the text markers. Keeps tells the partners apart. A slot
    // not named here takes the floating objects, as it does in MakeRange.
    CWordContents* text = access->Contents();
    textBlocks = text->TextBlocks();
    switch (kind) {
    case kWordRangeTextNotes:
        elements = text->Footnotes(false);
        break;
    case kWordRangeURLRefs:
    case kWordRangeXRefs:
        elements = text->HyperLinks(false);
        break;
    case kWordRangeNames:
    case kWordRangeIndexEntries:
        elements = text->TextMarkers(false);
        break;
    case kWordRangeFormulas:
        elements = text->Formulas(false);
        break;
    default:
        elements = text->FloatingObjects(false);
        break;
    }
    startPosition = access->StartPosition();
    endPosition = access->EndPosition();
    // A text without such a list leaves the iterator with no ranges, and More then answers false.
    if (!elements) return;
    try {
        if (kind == kWordRangeTextNotes)
            CollectFootnotes();
        else
            CollectElements();
    } catch (...) {
        // The destructor doesn't run for an object whose constructor throws, so the ranges
        // collected so far must be released here.
        for (XMivoWordRange* r : ranges)
            r->Release();
        throw;
    }
}

XMivoWordRangeIterator::~XMivoWordRangeIterator() {
    // All ranges are detached before any is released: a caller may still hold some of them, and
    // those must find their iterator gone. After its release a range may no longer exist to be
    // detached.
    for (XMivoWordRange* r : ranges)
        r->Detach();
    for (XMivoWordRange* r : ranges)
        r->Release();
}

CWordContents* XMivoWordRangeIterator::Contents() const {
    return access->Contents();
}

// The class made here must fit the list chosen in the constructor, because the ranges cast
// `elements` to the list type of their kind.
XMivoWordRange* XMivoWordRangeIterator::MakeRange(int32_t index) {
    switch (kind) {
    case kWordRangeTextNotes:
        return new XMivoWordFootnoteRange(this, index);
    case kWordRangeURLRefs:
        return new XMivoWordURLRefRange(this, index);
    case kWordRangeXRefs:
        return new XMivoWordXRefRange(this, index);
    case kWordRangeNames:
        return new XMivoWordNameRange(this, index);
    case kWordRangeIndexEntries:
        return new XMivoWordIndexRange(this, index);
    case kWordRangeFormulas:
        return new XMivoWordFormulaRange(this, index);
    default:
        return new XMivoWordFloaterRange(this, index);
    }
}

void XMivoWordRangeIterator::CollectFootnotes() {
    const int32_t count = elements->Count();
    ranges.reserve(static_cast<size_t>(count));
    for (int32_t i = 1; i <= count; ++i) {
        TTextElemRecord record;
        if (!elements->GetTextElem(ElementCode(elements->Kind(), i), &record) ||
            !record.head.Valid())
            continue;
        const int32_t reference = textBlocks->PosOfTP(record.head.range.start);
        // The footnotes stand in text order.
        if (reference >= endPosition) break;
        // The end is exclusive here: in a text range from 10 to 20 a reference at 10 is taken and
        // one at 20 ends the walk.
        if (reference >= startPosition) ranges.push_back(MakeRange(i));
    }
}

// The sub-kind flag divides the shared lists: URL references and index entries are the elements
// without it, cross references and names those with it. Formulas and floating objects need only be
// valid.
bool XMivoWordRangeIterator::Keeps(const TTextElemRecord& record) const {
    if (!record.head.Valid()) return false;
    const bool sub = (record.head.flags & kElemSubkind) != 0;
    switch (kind) {
    case kWordRangeURLRefs:
    case kWordRangeIndexEntries:
        return !sub;
    case kWordRangeXRefs:
    case kWordRangeNames:
        return sub;
    default:
        return true;
    }
}

void XMivoWordRangeIterator::CollectElements() {
    const int32_t count = elements->Count();
    for (int32_t i = 1; i <= count; ++i) {
        TTextElemRecord record;
        if (!elements->GetTextElem(ElementCode(elements->Kind(), i), &record) || !Keeps(record))
            continue;
        int32_t a = textBlocks->PosOfTP(record.head.range.start);
        int32_t b = textBlocks->PosOfTP(record.head.range.end);
        if (a > b) std::swap(a, b);
        // An element must lie wholly inside the text range. For 10 to 20, one from 12 to 20 stays,
        // and one from 18 to 21 is left out although it starts inside.
        if (a < startPosition || b > endPosition) continue;
        // By start, then by end; equal ranges keep the list's order.
        auto at = std::find_if(ranges.begin(), ranges.end(), [&](XMivoWordRange* other) {
            // With 5 to 9 and 5 to 12 collected, a new 5 to 10 goes in front of 5 to 12.
            // AcquireNext depends on this order, as it stops at the first range that starts behind
            // the run.
            int32_t s = 0, e = 0;
            return other->ElementSpan(&s, &e) && (s > a || (s == a && e > b));
        });
        // Making the range doesn't change `ranges`, so `at` is still valid for the insertion.
        XMivoWordRange* made = MakeRange(i);
        ranges.insert(at, made);
    }
}

// The ranges are not collected again, only handed out again from the first. Nothing switches back
// to run mode, and from here on the ranges answer for no run either.
void XMivoWordRangeIterator::Reset() {
    position = 1;
    wholeRangeMode = true;
}

// This tells whether ranges are left at all, not whether one starts in the current run: in run
// mode it can be true while AcquireNext gives null. The list's count is asked live, so a list
// emptied since the collection ends the walk.
bool XMivoWordRangeIterator::More() {
    if (!elements || elements->Count() == 0) return false;
    return static_cast<int32_t>(ranges.size()) >= position;
}

ISorvexTextRange* XMivoWordRangeIterator::AcquireNext() {
    if (!More()) return nullptr;
    if (!wholeRangeMode) {
        // The run covers s up to but not including e. For a run at 100 with length 20, a range at
        // 95 is passed over, one at 119 is handed out, and one at 120 gives null and keeps its
        // place for a later call.
        const int32_t s = access->CurrentPosition();
        const int32_t e = s + access->RunSourceLength();
        for (;;) {
            if (position > static_cast<int32_t>(ranges.size())) return nullptr;
            const int32_t at = ranges[static_cast<size_t>(position - 1)]->ElementPosition();
            // An element no longer valid, or one before the current run, is passed for good.
            if (at < 0 || at < s) {
                ++position;
                continue;
            }
            // A range in a later run waits for it.
            if (at >= e) return nullptr;
            break;
        }
    }
    XMivoWordRange* next = ranges[static_cast<size_t>(position - 1)];
    ++position;
    // This reference is the caller's to release; the iterator keeps its own until it goes, so that
    // it can still detach the range.
    next->AddRef();
    return static_cast<ISorvexTextRange*>(next);
}

// The class has two interface bases, and the basic interface is always answered through the range
// iterator face, so that one object shows one identity. An unknown id gives null and adds no
// reference.
IVLUnknown* XMivoWordFootnoteRangeIterator::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == IID_IVLUnknown || iid == IID_ISorvexTextRangeIterator)
        found = static_cast<ISorvexTextRangeIterator*>(this);
    else if (iid == IID_ISorvexTextnoteMarkerCycleList)
        found = static_cast<ISorvexTextnoteMarkerCycleList*>(this);
    if (found) found->AddRef();
    return found;
}

// Null means that the text has no cycle to offer: its flag is off, its string number is 0, or the
// module's string is missing, invalid or empty.
CStrList* XMivoWordFootnoteRangeIterator::AcquireMarkerCycle() {
    CWordContents* text = Contents();
    const int16_t index = text->ModuleStringIndex();
    if (!(text->TextFlags() & kTextFlagFootnoteMarks) || index == 0) return nullptr;
    CWordModuleDocument* module = text->WordModuleDocument();
    CStrList* strings = module ? module->StrList(false) : nullptr;
    if (!strings || index > strings->Count() || !strings->ElementValid(index)) return nullptr;
    CStr stored;
    strings->GetAt(index, &stored);
    const std::u16string cycle = stored.ToUTF16();
    if (cycle.empty()) return nullptr;
    TempRef<CStrList> list;
    list.Attach(new CStrList);
    std::u16string piece;
    // The loop goes one step past the last character so that the last piece is closed as well; the
    // end is tested first, before the character would be read. "a,b" adds "a" at the separator and
    // "b" at the end.
    for (size_t i = 0; i <= cycle.size(); ++i) {
        if (i == cycle.size() || cycle[i] == kMarkerCycleSeparator) {
            list->InsertBefore(list->Count() + 1, CStr(piece.c_str()));
            piece.clear();
        } else {
            piece.push_back(cycle[i]);
        }
    }
    // The reference passes to the caller. Until here the TempRef holds the list, so an exception
    // while it is filled doesn't leak it.
    return list.Forget();
}
