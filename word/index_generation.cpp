/*
 * Builds the text of a document's index and of its table of contents and writes it into the text
 * kept for it. Generate runs two steps: a builder first gathers what GetPagesXREF reports for the
 * document's other texts, scope by scope, then writes its lines through TTargetWriter, so the old
 * contents go only when collecting is done. The index gathers a tree of groups and levels and
 * merges like entries before writing; the contents list is one sorted vector. Page references
 * carry a format and a scope number, by which CombinePageRefs orders and joins them. A static
 * object enters both generators among the document's services.
 */
#include "word/index_generation.h"

#include "calc/format/format_list.h"
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/numeric/compare_bits.h"
#include "core/numeric/float_helpers.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/index_list.h"
#include "storage/documents/mivo_document.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/typing_text.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "ui/progress/progress.h"
#include "word/word_contents.h"
#include "word/word_module.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Comparison options under which two entry texts count as the same word (case and marks).
constexpr uint16_t kCompareLoosely = 3;
// The property of a page scope that names its numbering format.
constexpr uint32_t kPropScopeNumbering = 0x148407A;
// The names of the levels' paragraph styles, per style sheet: string n names style n.
constexpr int16_t kStrListIndexStyles = 3036;
constexpr int16_t kStrListTocStyles = 3037;
// StyleForLevel answers 0 beyond this and the line stays unstyled. Level n uses style n + 1, so
// levels 0 to 63 can take one.
constexpr int32_t kMostLevels = 64;
constexpr char16_t kParagraphEnd = 13;
constexpr char16_t kTab = 9;

std::u16string ListString(int16_t list, int32_t n) {
    CStr s;
    ResGetString(list, n, &s, nullptr);
    return s.ToUTF16();
}

// Puts a in for parameter 0 and b for parameter 1. The pattern for a single page is filled with an
// empty b.
std::u16string Replaced(std::u16string pattern, const std::u16string& a, const std::u16string& b) {
    CStr s(pattern.c_str());
    const CStr first(a.c_str());
    const CStr second(b.c_str());
    s.ReplaceParam(&first, 0);
    s.ReplaceParam(&second, 1);
    return s.ToUTF16();
}

bool LooselyEqual(const std::u16string& a, const std::u16string& b) {
    return CStr(a.c_str()).Equal(CStr(b.c_str()), kCompareLoosely);
}

// Keeps empty parts: n separators give n + 1 parts, so "a,,b" split at the comma gives "a", "" and
// "b", and an empty string gives one empty part. NodeOf relies on getting at least one level.
std::vector<std::u16string> Split(const std::u16string& s, char16_t separator) {
    std::vector<std::u16string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(separator, from);
        parts.push_back(s.substr(from, at == std::u16string::npos ? at : at - from));
        if (at == std::u16string::npos) break;
        from = at + 1;
    }
    return parts;
}

// ---- the levels' styles and writing into the target ----

class TTargetWriter {
public:
    // Keeps a plain pointer, so the target must outlive the writer. Title has to come before the
    // first Line, because it sets the position at which lines are added.
    TTargetWriter(CWordContents* target, int16_t styleNames) : target(target), names(styleNames) {}
    // Gives back the cache's use of the levels' styles. A 0 was not looked up; a style that serves
    // several levels stands in the cache once per level and is given back as often.
    ~TTargetWriter() {
        CTextStyles* styles = target->TextStyles();
        for (const int32_t index : levelStyles)
            if (index > 0 && styles) styles->DeleteAt(index);
    }
    // A copy's destructor would give the cached styles back a second time.
    TTargetWriter(const TTargetWriter&) = delete;
    TTargetWriter& operator=(const TTargetWriter&) = delete;

    // The whole main text becomes the title and a paragraph end, at level 0.
    void Title(const std::u16string& title) {
        // The start is kept as a number, because the text points made here are freed before Level
        // makes its own. With a start of 0 and the title "Index" the line has 6 characters, level
        // 0 covers 0 to 6, and the next line goes in at 6.
        CTextBlockList* blocks = target->TextBlocks();
        const TTextRange body = target->BodyRange();
        const std::u16string line = title + kParagraphEnd;
        const int32_t start = blocks->PosOfTP(body.start);
        TTextRange whole{blocks->NewTPAt(start, 0), blocks->NewTPAt(blocks->PosOfTP(body.end), 0),
                         0};
        const CStr string(line.c_str());
        try {
            target->ReplaceTextWithString(&whole, &string, nullptr, 0);
        } catch (...) {
            // The text points made with NewTPAt are the caller's to free, on the failing path as
            // on the normal one.
            blocks->FreeTP(whole.start);
            blocks->FreeTP(whole.end);
            throw;
        }
        blocks->FreeTP(whole.start);
        blocks->FreeTP(whole.end);
        position = start;
        Level(start, start + static_cast<int32_t>(line.size()), 0);
        position = start + static_cast<int32_t>(line.size());
    }
    // A line at the running position; its range takes the level when one is given (>= 0).
    void Line(const std::u16string& line, int32_t level) {
        // Both ends lie at the same position, so the replacement is an insertion. The position
        // then moves on by the line's UTF-16 units, which is right only as long as nothing else
        // changes the target between two lines.
        CTextBlockList* blocks = target->TextBlocks();
        TTextRange at{blocks->NewTPAt(position, 0), blocks->NewTPAt(position, 0), 0};
        const CStr string(line.c_str());
        try {
            target->ReplaceTextWithString(&at, &string, nullptr, 0);
        } catch (...) {
            blocks->FreeTP(at.start);
            blocks->FreeTP(at.end);
            throw;
        }
        blocks->FreeTP(at.start);
        blocks->FreeTP(at.end);
        const int32_t from = position;
        position += static_cast<int32_t>(line.size());
        // The index passes -1 for a line at the same level as the one before it, and no style is
        // applied then.
        if (level >= 0) Level(from, position, level);
    }

private:
    // The paragraph style n of the sheet: the named style its string n (or the last named one
    // before it) names, else the sheet's default; one use for the cache, one for the caller.
    int32_t StyleForLevel(int32_t n) {
        CTextStyles* styles = target->TextStyles();
        if (!styles || n < 1 || n > kMostLevels) return 0;
        // Slot n - 1 belongs to style n; 0 means that it has not been found yet.
        int32_t& cached = levelStyles[static_cast<size_t>(n - 1)];
        if (cached == 0) {
            int32_t found = 0;
            // Goes down from n to the nearest string that is not empty and tries that name alone.
            // If string 3 is empty and string 2 names a style, style 3 is the one string 2 names;
            // should the sheet not supply it, the default is taken and string 1 is not tried.
            for (int32_t i = n; i >= 1 && found == 0; --i) {
                const std::u16string name = ListString(names, i);
                if (name.empty()) continue;
                found = styles->AquireNamedStyle(CStr(name.c_str()), kCParaStyleClassTag, 1);
                break;
            }
            cached = found > 0 ? found : styles->DefaultParaStyle();
        }
        // This use is the caller's, and Level gives it back with DeleteAt. Without it that call
        // would take away the use the cache counts on.
        if (cached > 0) styles->UseFreeAt(cached, true);
        return cached;
    }
    // Puts paragraph style level + 1 on the characters between the two positions: the title at
    // level 0 takes style 1, a group at level 1 style 2, an entry directly below the group style
    // 3. Without a style sheet or a style the text stays as it was inserted.
    void Level(int32_t from, int32_t to, int32_t level) {
        CTextStyles* styles = target->TextStyles();
        const int32_t style = StyleForLevel(level + 1);
        if (!styles || style < 1) return;
        CTextBlockList* blocks = target->TextBlocks();
        const int32_t start = blocks->NewTPAt(from, 0);
        const int32_t end = blocks->NewTPAt(to, 0);
        try {
            target->ApplyParagraphStyle(start, end, style);
            // The character style held by the paragraph style is put on the range too, provided it
            // has an index above 0. The step is skipped when the cast finds no paragraph style.
            auto* para = dynamic_cast<CParaStyle*>(styles->StyleAt(style, kCParaStyleClassTag));
            CCharStyle* own = para ? para->CharStyleCache() : nullptr;
            if (own && own->Index() > 0) target->ChangeCharProperty(start, end, own->Index());
        } catch (...) {
            blocks->FreeTP(start);
            blocks->FreeTP(end);
            // Gives back the use StyleForLevel took for this call, as the normal path does below;
            // the cache's own use lasts until the writer goes.
            styles->DeleteAt(style);
            throw;
        }
        blocks->FreeTP(start);
        blocks->FreeTP(end);
        styles->DeleteAt(style);
    }

    CWordContents* target;
    int16_t names;
    // Directly behind what Title and Line have written so far.
    int32_t position = 0;
    std::vector<int32_t> levelStyles = std::vector<int32_t>(kMostLevels, 0);
};

// ---- what both collections share ----

CWordContents* AsText(CObject* object) {
    return CObject::IsA(object, kCWordContentsClassTag) ? static_cast<CWordContents*>(object)
                                                        : nullptr;
}

// Makes the module document when the document has none yet, so the first generation needs no
// preparation.
CWordModuleDocument* ModuleOf(CMivoDocument* document) {
    CModuleDocument* found = document->LookupModuleDocument(kCWordModuleDocumentClassTag);
    if (found) return static_cast<CWordModuleDocument*>(found);
    return NewWordModuleDocument(document);
}

// Ends at the first null element and takes at most kMostPageScopes. A null array gives an empty
// list, with which a generation writes just the title.
std::vector<CObject*> ScopesOf(CObject* const* scopes) {
    std::vector<CObject*> list;
    for (int32_t i = 0; scopes && scopes[i] && i < kMostPageScopes; ++i)
        list.push_back(scopes[i]);
    return list;
}

// A missing scope, a failing property and an empty value all give 0, for which PageText writes
// plain decimal numbers.
int16_t ScopeFormat(CObject* scope) {
    TValue format;
    if (!scope || scope->GetProperty(kPropScopeNumbering, &format, nullptr, false) < 0 ||
        format.IsEmpty())
        return 0;
    return static_cast<int16_t>(format.payload);
}

// The texts of the document other than the target, with their place in the component list.
std::vector<std::pair<int32_t, CWordContents*>> TextsOf(CMivoDocument* document,
                                                        CWordContents* target) {
    // The component numbers count from 1 and are kept because the contents list sorts by them.
    // Leaving out the target keeps a generated text from being gathered into itself.
    std::vector<std::pair<int32_t, CWordContents*>> texts;
    auto* list = dynamic_cast<CComponentList*>(document->ComponentList());
    for (int32_t i = 1; list && i <= list->Count(); ++i) {
        if (!list->ComponentValid(i)) continue;
        // Every kind of text takes part (the small texts of other components too).
        CWordContents* text = AsText(list->ComponentObjectAt(i));
        if (text && text != target) texts.emplace_back(i, text);
    }
    return texts;
}

// With format 0, or without a format list, page 12 becomes "12"; otherwise the format decides how
// the number looks.
std::u16string PageText(CMivoDocument* document, int32_t page, int16_t format) {
    CFormatList* formats = format != 0 ? document->FormatList() : nullptr;
    if (!formats) return CStr(std::to_string(page).c_str()).ToUTF16();
    CStr text;
    formats->ValueToText(format, static_cast<double>(page), &text);
    return text.ToUTF16();
}

// The collector's data as GetPagesXREF hands it back: the mode and heading record first.
template <typename TBuilder>
struct TReportContext : TPagesXREFContext {
    // The context reaches the builder's static Report as plain user data and is cast back to this
    // type there, so the builder type here must be the one whose Report is passed along.
    TBuilder* builder = nullptr;
    // The scope's place in the array plus one, so the first scope is 1.
    int16_t scope = 0;
    int16_t format = 0;
    int32_t component = 0;
    CINDEXList* entries = nullptr;
    CWordContents* text = nullptr;
};

// Runs the two steps of a generation under a progress display; a failure ends it silently.
template <typename TCollect, typename TWrite>
void Generate(CMivoDocument* document, bool index, TCollect collect, TWrite write) {
    if (!document) return;
    CWordModuleDocument* module = ModuleOf(document);
    if (!module) return;
    // Comes before the first change, so that no older undo step is left to be applied to a text
    // whose contents have been replaced.
    document->KillUndo();
    CWordContents* target = index ? module->IndexText() : module->TocText();
    if (!target) return;
    // The second argument is the mask: this call sets the flag, and 0 with the same mask clears it
    // at the end.
    target->SetTextFlags(kTextFlagGenerating, kTextFlagGenerating);
    try {
        TempRef<CStr> title(new CStr);
        ResGetString(kStrListGeneratedTexts, index ? kStrIndexProgress : kStrTocProgress,
                     title.Get(), nullptr);
        TProgress progress(title.Get(), nullptr, 2);
        progress.PushProgress(1);
        // Collecting leaves the target's text alone, so if it fails the former contents stay. Once
        // writing has begun, Title has replaced them, and a failure leaves the lines written up to
        // then.
        collect(target);
        progress.Progress(1);
        progress.CancelToStop();
        progress.PushProgress(2);
        write(target);
        progress.Progress(2);
    } catch (CException* e) {
        // Kernel exceptions arrive as counted pointers, so the one caught has to be released.
        // Control then goes on to the lines below.
        e->Release();
    }
    // Also reached after a caught CException, so that such a failure does not leave the text
    // marked as generating.
    target->SetTextFlags(0, kTextFlagGenerating);
    target->ResetAllReflows();
}

// ---- the index ----

struct TOccurrence {
    std::u16string text;
    std::u16string key;
    std::vector<TIndexPageRef> pages;
    int16_t format = 0;
    bool own = false; // the entry's own text, or a synonym spelled exactly like it
    // Set once the occurrence has been merged into an earlier one. It stays in the vector as a
    // gap, so that the indices used while arranging hold, and writing skips it.
    bool empty = false;

    std::u16string SortString() const {
        // The key up to kSortKeyGroupEnd, or the whole key when it has none, goes in front of the
        // text, so entries with the same key still sort by their texts. Key "10" with text "ten"
        // gives "10ten".
        if (key.empty()) return text;
        return key.substr(0, key.find(kSortKeyGroupEnd)) + text;
    }
};

// A line with others below it: the root has level 0, the groups 1, the levels of a path 2 and
// more. Parents own their children through unique_ptr, so a pointer to a node stays valid when the
// vector around it grows; the builder's pointers to groups depend on that.
struct TIndexNode {
    int32_t level = 0;
    TIndexNode* parent = nullptr;
    std::u16string text;
    std::u16string key;
    // Orders the groups: 0 for the letters, 1 and up for the special groups, which therefore
    // follow them. Nodes below the groups keep 0.
    int32_t category = 0;
    std::vector<std::unique_ptr<TIndexNode>> children;
    std::vector<TOccurrence> occurrences;

    // Here the key takes the place of the text, whereas an occurrence puts its key before the
    // text.
    const std::u16string& OrderKey() const { return key.empty() ? text : key; }
    // Groups that received nothing are thereby left out of the index. The root has no text and
    // does not count as listed, so Write goes to its children directly.
    bool Listed() const { return !text.empty() && (!occurrences.empty() || !children.empty()); }
};

class TIndexBuilder {
public:
    // The letters get one group per character. The special groups' string numbers must follow each
    // other without a gap and fit the four slots: kStrGroupSymbols + 1, for instance, lands in
    // slot 1 with category 2.
    explicit TIndexBuilder(CMivoDocument* document) : document(document) {
        const std::u16string letters = ListString(kStrListIndexGroups, kStrGroupLetters);
        for (const char16_t c : letters)
            AddGroup(std::u16string(1, c), 0);
        for (int32_t s = kStrGroupSymbols; s <= kStrGroupOtherLetters; ++s)
            specials[s - kStrGroupSymbols] =
                AddGroup(ListString(kStrListIndexGroups, s), s - kStrGroupSymbols + 1);
    }

    // Goes through the scopes from the last to the first. In a merged line this does not put later
    // scopes in front, since CombinePageRefs places a new format by its scope number.
    void Collect(CWordContents* target, const std::vector<CObject*>& scopes) {
        for (const auto& [number, text] : TextsOf(document, target)) {
            CINDEXList* entries = text->IndexList(false);
            if (!entries || entries->Count() == 0) continue;
            for (auto s = static_cast<int32_t>(scopes.size()); s >= 1; --s) {
                TReportContext<TIndexBuilder> context;
                context.mode = kPagesIndexEntries;
                context.builder = this;
                context.scope = static_cast<int16_t>(s);
                context.format = ScopeFormat(scopes[static_cast<size_t>(s - 1)]);
                context.entries = entries;
                context.text = text;
                text->GetPagesXREF(scopes[static_cast<size_t>(s - 1)], &Report, &context);
            }
        }
    }

    // Belongs between Collect and Write, which expects like occurrences to be merged already.
    void Arrange() { Arrange(&root); }

    void Write(CWordContents* target) {
        TTargetWriter writer(target, kStrListIndexStyles);
        writer.Title(ListString(kStrListGeneratedTexts, kStrIndexTitle));
        std::vector<TIndexNode*> groups;
        for (auto& g : root.children)
            groups.push_back(g.get());
        // Sorts pointers and leaves the nodes where they are. The category decides first, the text
        // within a category.
        std::stable_sort(groups.begin(), groups.end(), [](TIndexNode* a, TIndexNode* b) {
            if (a->category != b->category) return a->category < b->category;
            return IndexTextOrder(a->text, b->text) < 0;
        });
        // The title stands at level 0, so the first group, at level 1, differs from it and gets
        // its style.
        int32_t previous = 0;
        for (TIndexNode* g : groups)
            WriteNode(writer, g, &previous);
    }

private:
    static void Report(void* userData, int32_t entry, const TPages* pages) {
        auto* context = static_cast<TReportContext<TIndexBuilder>*>(userData);
        TIndexPageRef ref{pages->first, pages->last, context->format, context->scope};
        context->builder->AddReport(context->text, context->entries, entry, ref, context->format);
    }

    static std::u16string MarkedText(CWordContents* text, CINDEXList* entries, int32_t entry) {
        return IndexEntryMarkedText(text, entries, entry);
    }

    void AddReport(CWordContents* text, CINDEXList* entries, int32_t entry,
                   const TIndexPageRef& ref, int16_t format) {
        std::u16string mainText, mainPath;
        entries->GetEntry(entry, &mainText, &mainPath, 0);
        // An entry without a text of its own goes by the text its mark covers.
        if (mainText.empty()) mainText = MarkedText(text, entries, entry);
        // An entry with synonyms is listed under these instead of by itself: two synonyms give two
        // occurrences with the same pages, each on its own path. A synonym equal to the main text
        // counts as the entry's own, and so does an empty one, since it takes the main text.
        const int32_t synonyms = entries->SynonimCount(entry);
        if (synonyms == 0) {
            Add(mainPath, mainText, entries->GetSortingKey(entry, 0), ref, format, true);
            return;
        }
        for (int32_t s = 1; s <= synonyms; ++s) {
            std::u16string synonym, path;
            entries->GetEntry(entry, &synonym, &path, s);
            if (synonym.empty()) synonym = mainText;
            Add(path, synonym, entries->GetSortingKey(entry, s), ref, format, synonym == mainText);
        }
    }

    // Each report becomes an occurrence with a single reference, even if the node already holds
    // one with the same text; Arrange joins them later.
    void Add(const std::u16string& path, const std::u16string& text, const std::u16string& key,
             const TIndexPageRef& ref, int16_t format, bool own) {
        TIndexNode* node = NodeOf(path, text, key);
        TOccurrence o;
        o.text = text;
        o.key = key;
        o.pages = {ref};
        o.format = format;
        o.own = own;
        node->occurrences.push_back(std::move(o));
    }

    TIndexNode* AddGroup(const std::u16string& text, int32_t category) {
        auto node = std::make_unique<TIndexNode>();
        node->level = 1;
        node->parent = &root;
        node->text = text;
        node->category = category;
        root.children.push_back(std::move(node));
        return root.children.back().get();
    }

    // The group of a string: the first whose text its start spells, loosely, else the first
    // whose text is nearly its start, else the group of its first character's kind.
    TIndexNode* GroupOf(const std::u16string& s) {
        // The loose pass goes over all groups before the near pass starts, so a later group that
        // matches loosely wins over an earlier one that matches nearly. As many characters are
        // compared as the group's text has, so a group may be named by more than one character.
        for (int pass = 0; pass < 2; ++pass)
            for (auto& g : root.children) {
                if (g->text.empty() || g->text.size() > s.size()) continue;
                const std::u16string start = s.substr(0, g->text.size());
                if (pass == 0 && LooselyEqual(g->text, start)) return g.get();
                if (pass == 1 && (CStr(g->text.c_str()).Compare(CStr(start.c_str())) &
                                  (kCompareEqual | kCompareNearly)))
                    return g.get();
            }
        // Reached when no group's text fits. An empty string counts as character 0 and ends, by
        // the test for controls, in the group for other letters.
        const char16_t c = s.empty() ? 0 : s[0];
        if (c >= u'0' && c <= u'9') return specials[kStrGroupDigits - kStrGroupSymbols];
        // A letter is a character whose upper and lower forms differ, as with Cyrillic U+0416,
        // which goes to the other scripts. Without a script manager nothing counts as a letter.
        const bool letter = gScriptMngr && gScriptMngr->Upper(c) != gScriptMngr->Lower(c);
        // The default 8-bit encoding holds the Latin-1 letters.
        if (letter && c > 0xFF) return specials[kStrGroupOtherScripts - kStrGroupSymbols];
        // Letters of the default encoding and characters of no kind (controls).
        if (letter || c < 0x20) return specials[kStrGroupOtherLetters - kStrGroupSymbols];
        return specials[kStrGroupSymbols - kStrGroupSymbols];
    }

    TIndexNode* NodeOf(const std::u16string& path, const std::u16string& text,
                       const std::u16string& key) {
        // An entry without upper levels hangs directly on a group. The key's part before
        // kSortKeyGroupEnd chooses the group, or the whole key when it has no such mark; without a
        // key the text does.
        if (path.empty()) {
            const size_t end = key.find(kSortKeyGroupEnd);
            const std::u16string lead = end == std::u16string::npos ? key : key.substr(0, end);
            return GroupOf(!lead.empty() ? lead : !key.empty() ? key : text);
        }
        std::u16string levelKeys = key;
        const size_t end = levelKeys.find(kSortKeyGroupEnd);
        // What stands before the mark is the entry's own key; the keys of the path's levels follow
        // it.
        if (end != std::u16string::npos) levelKeys.erase(0, end + 1);
        const std::vector<std::u16string> levels = Split(path, kPathLevelSeparator);
        // Keys and levels are paired by place, and levels beyond the last key have none.
        const std::vector<std::u16string> keys = levelKeys.empty()
                                                     ? std::vector<std::u16string>{}
                                                     : Split(levelKeys, kSortKeyLevelSeparator);
        TIndexNode* node = nullptr;
        for (size_t i = 0; i < levels.size(); ++i) {
            const std::u16string& levelText = levels[i];
            const std::u16string levelKey = i < keys.size() ? keys[i] : std::u16string();
            // The first level alone picks the group, and the deeper ones stay below it. The path
            // is not empty here, so there is at least one level and the method returns a node.
            if (!node) node = GroupOf(!levelKey.empty() ? levelKey : levelText);
            TIndexNode* found = nullptr;
            // Text and key must both agree, and a level with a key does not match one without. The
            // same word with two different sort keys therefore makes two nodes.
            for (auto& child : node->children)
                if (LooselyEqual(child->text, levelText) &&
                    (child->key.empty()
                         ? levelKey.empty()
                         : !levelKey.empty() && LooselyEqual(child->key, levelKey))) {
                    found = child.get();
                    break;
                }
            if (!found) {
                auto made = std::make_unique<TIndexNode>();
                // A path of two levels gives nodes at levels 2 and 3, and the entry's own line is
                // then written at 4.
                made->level = node->level + 1;
                made->parent = node;
                made->text = levelText;
                made->key = levelKey;
                node->children.push_back(std::move(made));
                found = node->children.back().get();
            }
            node = found;
        }
        return node;
    }

    // B merges into A (at A's place): A keeps the text of `carry`, and the numbering format
    // and mark of the other; the pages of both, those of the other first.
    static void Merge(TOccurrence& a, TOccurrence& b, bool carryA) {
        TOccurrence& carried = carryA ? a : b;
        TOccurrence& other = carryA ? b : a;
        // Built apart, because a is a source as well as the destination. B is then reset rather
        // than erased, which would shift the occurrences behind it.
        TOccurrence merged;
        merged.text = carried.text;
        merged.key = carried.key;
        merged.format = other.format;
        merged.own = other.own;
        merged.pages = CombinePageRefs(other.pages, carried.pages);
        a = std::move(merged);
        b = TOccurrence();
        b.empty = true;
    }

    static void Arrange(TIndexNode* node) {
        if (node->Listed()) {
            std::vector<TOccurrence>& list = node->occurrences;
            std::stable_sort(list.begin(), list.end(),
                             [](const TOccurrence& a, const TOccurrence& b) {
                                 return IndexTextOrder(a.SortString(), b.SortString()) < 0;
                             });
            // Takes later occurrences into the one at i until one is not alike, which relies on
            // the sort having brought like texts together.
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i].empty) continue;
                for (size_t j = i + 1; j < list.size(); ++j) {
                    TOccurrence& a = list[i];
                    TOccurrence& b = list[j];
                    if (b.empty) continue;
                    // The plain case of one word marked in several places: the references gather
                    // in one line.
                    if (a.text == b.text) {
                        Merge(a, b, false);
                        continue;
                    }
                    if (!LooselyEqual(a.text, b.text)) break;
                    if (a.own) {
                        // An entry's own text wins over a synonym that is merely alike. Of two own
                        // texts the later one in IndexTextOrder stays: if "Tree" comes before
                        // "tree", the line reads "tree".
                        Merge(a, b, !b.own || IndexTextOrder(a.text, b.text) > 0);
                    } else if (b.own) {
                        Merge(a, b, false);
                    } else {
                        // With neither marked as own, texts that differ in case or marks keep
                        // separate lines.
                        break;
                    }
                }
            }
        }
        for (auto& child : node->children)
            Arrange(child.get());
    }

    void WriteNode(TTargetWriter& writer, TIndexNode* node, int32_t* previous) {
        if (!node->Listed()) return;
        // A style is applied only where the level changes: of lines at levels 1, 2, 2 and 1 the
        // third is passed -1. The previous level is shared through the recursion, so it is that of
        // the line last written, in whichever node.
        auto line = [&](const std::u16string& text, int32_t level) {
            writer.Line(text, level != *previous ? level : -1);
            *previous = level;
        };
        line(node->text + kParagraphEnd, node->level);
        // The occurrences and the sub-entries in one order; an occurrence before a sub-entry
        // of the same key.
        struct TItem {
            std::u16string key;
            const TOccurrence* occurrence;
            TIndexNode* child;
        };
        std::vector<TItem> items;
        for (const TOccurrence& o : node->occurrences)
            if (!o.empty) items.push_back({o.SortString(), &o, nullptr});
        for (auto& child : node->children)
            if (child->Listed()) items.push_back({child->OrderKey(), nullptr, child.get()});
        std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
            // An order of 0 means identical keys; the entry with its pages then comes before the
            // heading of its sub-entries.
            const int order = IndexTextOrder(a.key, b.key);
            if (order != 0) return order < 0;
            return a.occurrence && !b.occurrence;
        });
        for (const TItem& item : items) {
            if (item.child) {
                WriteNode(writer, item.child, previous);
                continue;
            }
            // The references keep their own formats, so pages numbered in different ways can stand
            // in one line.
            const std::u16string pages =
                PageRefsText(item.occurrence->pages, [this](int32_t page, int16_t format) {
                    return PageText(document, page, format);
                });
            line(item.occurrence->text + kTab + pages + kParagraphEnd, node->level + 1);
        }
    }

    CMivoDocument* document;
    TIndexNode root;
    // Points to nodes that root owns, indexed by string number less kStrGroupSymbols.
    TIndexNode* specials[4] = {};
};

// ---- the table of contents ----

struct TTocEntry {
    std::u16string text;
    TIndexPageRef page;
    int32_t scope = 0;
    int32_t component = 0;
    // Numbers the headings of one text in the order reported, on through its scopes.
    int32_t sequence = 0;
    int32_t level = 0;
};

class TTocBuilder {
public:
    explicit TTocBuilder(CMivoDocument* document) : document(document) {}

    void Collect(CWordContents* target, const std::vector<CObject*>& scopes) {
        for (const auto& [number, text] : TextsOf(document, target)) {
            // A call without scope and callback is made beforehand, and a text that answers it
            // with anything but 0 is passed over.
            if (text->GetPagesXREF(nullptr, nullptr, nullptr) != 0) continue;
            // Starts again for every text. Report reaches this local through sequenceCounter, so
            // reports may come only while this loop is running.
            int32_t sequence = 0;
            for (size_t s = 0; s < scopes.size(); ++s) {
                TRecord heading;
                TReportContext<TTocBuilder> context;
                context.mode = kPagesHeadings;
                context.heading = &heading;
                context.builder = this;
                context.scope = static_cast<int16_t>(s + 1);
                context.format = ScopeFormat(scopes[s]);
                context.component = number;
                sequenceCounter = &sequence;
                try {
                    text->GetPagesXREF(scopes[s], &Report, &context);
                } catch (CException* e) {
                    // One scope that cannot be walked leaves the others.
                    e->Release();
                }
            }
        }
        // The scope outranks the page number: a heading on page 12 of scope 1 comes before one on
        // page 1 of scope 2. On the same page, the text's place among the components decides, then
        // the order of the reports.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TTocEntry& a, const TTocEntry& b) {
                             if (a.scope != b.scope) return a.scope < b.scope;
                             if (a.page.first != b.page.first) return a.page.first < b.page.first;
                             if (a.component != b.component) return a.component < b.component;
                             return a.sequence < b.sequence;
                         });
    }

    void Write(CWordContents* target) {
        TTargetWriter writer(target, kStrListTocStyles);
        writer.Title(ListString(kStrListGeneratedTexts, kStrTocTitle));
        const std::u16string separator = ListString(kStrListGeneratedTexts, kStrTocSeparator);
        // Passes the level of each line, even if it repeats. A heading that runs from page 4 to
        // page 5 is listed with 4, the page it begins on.
        for (const TTocEntry& e : entries)
            writer.Line(e.text + separator + PageText(document, e.page.first, e.page.format) +
                            kParagraphEnd,
                        e.level);
    }

    const std::vector<TTocEntry>& Entries() const { return entries; }

private:
    static void Report(void* userData, int32_t level, const TPages* pages) {
        auto* context = static_cast<TReportContext<TTocBuilder>*>(userData);
        // GetPagesXREF leaves the heading's text in the context's record, as its direct object. It
        // is copied out here, because the record lasts only for the walk of one scope.
        TempRef<TValue> text(context->heading ? context->heading->LookupElement(kElemDirectObject)
                                              : nullptr);
        TempRef<CStr> chars(text ? text->AcquireStr() : nullptr);
        const std::u16string heading = chars ? chars->ToUTF16() : std::u16string();
        // A heading without text makes no entry and takes no sequence number.
        if (heading.empty()) return;
        TTocBuilder* self = context->builder;
        TTocEntry entry;
        entry.text = heading;
        entry.page = {pages->first, pages->last, context->format, context->scope};
        entry.scope = context->scope;
        entry.component = context->component;
        entry.sequence = ++*self->sequenceCounter;
        entry.level = level;
        self->entries.push_back(std::move(entry));
    }

    CMivoDocument* document;
    std::vector<TTocEntry> entries;
    int32_t* sequenceCounter = nullptr;
};

} // namespace

// Inserts the references one by one, then fuses neighbours of the same format. With one format,
// 3-4 combined with 5-5 and 9-9 is first put in order; 5 directly follows 4, giving 3-5, while 9
// lies beyond 6 and stays apart. The result is 3-5 and 9-9.
std::vector<TIndexPageRef> CombinePageRefs(const std::vector<TIndexPageRef>& first,
                                           const std::vector<TIndexPageRef>& second) {
    std::vector<TIndexPageRef> all;
    auto insert = [&all](const TIndexPageRef& r) {
        const bool formatPresent = std::any_of(
            all.begin(), all.end(), [&](const TIndexPageRef& x) { return x.format == r.format; });
        auto at = all.end();
        if (formatPresent) {
            // Behind the last of its format that starts no later than it.
            auto lastOfFormat = all.end();
            // Stops at the first reference of this format that starts later and goes in before it.
            // Equal starts keep the order in which they came.
            for (auto it = all.begin(); it != all.end(); ++it)
                if (it->format == r.format) {
                    if (it->first > r.first) {
                        at = it;
                        break;
                    }
                    lastOfFormat = it;
                }
            if (at == all.end() && lastOfFormat != all.end()) at = lastOfFormat + 1;
        } else {
            // The first reference of a format goes before those of higher scopes, so a format's
            // place in the line follows the scope it was first met in.
            at = std::find_if(all.begin(), all.end(),
                              [&](const TIndexPageRef& x) { return x.scope > r.scope; });
        }
        all.insert(at, r);
    };
    for (const TIndexPageRef& r : first)
        insert(r);
    for (const TIndexPageRef& r : second)
        insert(r);
    if (all.size() < 2) return all;
    std::vector<TIndexPageRef> fused;
    for (const TIndexPageRef& r : all) {
        // Relies on ascending first pages within a format. After 3-7, a 4-5 is dropped as
        // contained, and an 8-9 extends it to 3-9. References of different formats stay apart,
        // even if their numbers touch.
        if (!fused.empty() && fused.back().format == r.format) {
            TIndexPageRef& kept = fused.back();
            if (r.last <= kept.last) continue;
            if (r.first <= kept.last + 1) {
                kept.last = r.last;
                continue;
            }
        }
        fused.push_back(r);
    }
    return fused;
}

// The callback writes the numbers, which keeps this function free of the document and its formats.
// No references give an empty string.
std::u16string PageRefsText(const std::vector<TIndexPageRef>& refs,
                            const std::function<std::u16string(int32_t, int16_t)>& page) {
    const std::u16string separator = ListString(kStrListGeneratedTexts, kStrPageSeparator);
    std::u16string out;
    for (size_t i = 0; i < refs.size(); ++i) {
        const TIndexPageRef& r = refs[i];
        if (i > 0) out += separator;
        const std::u16string from = page(r.first, r.format);
        if (r.last <= r.first) {
            out += Replaced(ListString(kStrListGeneratedTexts, kStrOnePage), from, u"");
        } else {
            // Pages 4-4 take the pattern for one page, 4-5 the one for two pages, and 4-7 the one
            // for a range.
            const int32_t pattern = r.last == r.first + 1 ? kStrTwoPages : kStrPageRange;
            out +=
                Replaced(ListString(kStrListGeneratedTexts, pattern), from, page(r.last, r.format));
        }
    }
    return out;
}

std::u16string IndexEntryMarkedText(CWordContents* text, CINDEXList* entries, int32_t entry) {
    CTextMarkersList* markers = text ? text->TextMarkers(false) : nullptr;
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    TTextElemRecord record;
    // An entry whose mark is not found, or has no valid head, gives an empty text.
    if (!markers || !blocks || !entries ||
        !markers->GetTextElem(entries->EntryMarker(entry), &record) || !record.head.Valid())
        return {};
    // The smaller position and the absolute difference let the range's ends stand in either order.
    // At most kHeadingTextChars characters are read.
    const int32_t from = blocks->PosOfTP(record.head.range.start);
    const int32_t to = blocks->PosOfTP(record.head.range.end);
    std::u16string chars =
        TextChars(blocks, std::min(from, to), std::min(std::abs(to - from), kHeadingTextChars));
    // Only the first paragraph of the range, without the characters no entry shows.
    chars = chars.substr(0, chars.find_first_of(u"\r\v"));
    // Takes out the controls and the private-use characters U+E000 to U+F8FF. Tabs go with them,
    // so none is left to be mistaken for the tab before the page numbers.
    std::erase_if(chars, [](char16_t c) { return c < 0x20 || (c >= 0xE000 && c < 0xF900); });
    return chars;
}

// Arranging is part of the collecting step, so the target is not rewritten until the tree is
// complete.
void GenerateIndexText(CMivoDocument* document, CObject* const* scopes) {
    const std::vector<CObject*> list = ScopesOf(scopes);
    TIndexBuilder builder(document);
    Generate(
        document, true,
        [&](CWordContents* target) {
            builder.Collect(target, list);
            builder.Arrange();
        },
        [&](CWordContents* target) { builder.Write(target); });
}

// Needs no separate arranging, since Collect ends by sorting the entries.
void GenerateTOCText(CMivoDocument* document, CObject* const* scopes) {
    const std::vector<CObject*> list = ScopesOf(scopes);
    TTocBuilder builder(document);
    Generate(
        document, false, [&](CWordContents* target) { builder.Collect(target, list); },
        [&](CWordContents* target) { builder.Write(target); });
}

namespace {

struct TEntryPagesContext : TPagesXREFContext {
    int16_t scope = 0;
    int16_t format = 0;
    // Points to the caller's list, which is shared by the walks of all scopes, so an entry's pages
    // from several scopes come together.
    std::vector<std::pair<int32_t, std::vector<TIndexPageRef>>>* found = nullptr;
};

// Works on entry numbers alone: unlike the generated index, it neither splits an entry by its
// synonyms nor joins entries with like texts.
void ReportEntryPages(void* userData, int32_t entry, const TPages* pages) {
    auto* context = static_cast<TEntryPagesContext*>(userData);
    const TIndexPageRef ref{pages->first, pages->last, context->format, context->scope};
    for (auto& [number, refs] : *context->found)
        if (number == entry) {
            refs = CombinePageRefs(refs, {ref});
            return;
        }
    context->found->push_back({entry, {ref}});
}

} // namespace

// The result follows the order in which entries were first reported; an entry that no scope
// reports is missing from it, so callers have to look up by number rather than by place.
std::vector<std::pair<int32_t, std::u16string>>
IndexEntryPagesText(CMivoDocument* document, CWordContents* text,
                    const std::vector<CObject*>& scopes) {
    std::vector<std::pair<int32_t, std::vector<TIndexPageRef>>> found;
    std::vector<std::pair<int32_t, std::u16string>> pages;
    if (!document || !text || !text->IndexList(false)) return pages;
    for (size_t s = 0; s < scopes.size() && s < static_cast<size_t>(kMostPageScopes); ++s) {
        TEntryPagesContext context;
        context.mode = kPagesIndexEntries;
        context.scope = static_cast<int16_t>(s + 1);
        context.format = ScopeFormat(scopes[s]);
        context.found = &found;
        text->GetPagesXREF(scopes[s], &ReportEntryPages, &context);
    }
    for (const auto& [entry, refs] : found)
        pages.emplace_back(entry, PageRefsText(refs, [document](int32_t page, int16_t format) {
                               return PageText(document, page, format);
                           }));
    return pages;
}

namespace {

// The document's commands reach the generation through the document's services.
struct TGenerationInstaller {
    // Runs during static initialization. It reads the services, changes two of them and sets them
    // again, so that the ones already entered by others are kept.
    TGenerationInstaller() {
        CMivoDocument::TDocumentServices services = CMivoDocument::DocumentServices();
        services.generateIndex = &GenerateIndexText;
        services.generateTOC = &GenerateTOCText;
        CMivoDocument::SetDocumentServices(services);
    }
} sGenerationInstaller;

} // namespace

// Gives 0 for identical strings only, on which the ordering of an entry and a sub-entry with the
// same key relies. If the comparison finds "A" and "a" equal, the character codes put "A" first,
// 0x41 being below 0x61.
int IndexTextOrder(const std::u16string& a, const std::u16string& b) {
    if (a == b) return 0;
    const uint16_t answer = CStr(a.c_str()).Compare(CStr(b.c_str()));
    if (answer & kCompareLess) return -1;
    if (answer & kCompareGreater) return 1;
    // Equal to the script manager: the characters decide, so that the order is total.
    return a < b ? -1 : 1;
}
