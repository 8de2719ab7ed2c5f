// CTraversal: walks the contents of a document in order, component by component, for the
// handlers that visit text one piece after the other (search and replace, spelling and
// hyphenation derive from it). It keeps the scope the user chose (the selection, a component
// and the components around it, the document, all documents) and walks within it by asking
// each object for a traversal iterator; when the walk leaves a component it goes on in the
// component around it, then in the document and, for all documents, in the application.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"

#include <cstdint>
#include <vector>

class CList;
class CStr;
class CSpellCheckHandler;
class CFixedList;
class TAddress;
class TIterator;
struct TListFilterData;

constexpr uint32_t kCTraversalClassTag = ClassId(0x2910); // 0x1488042

// The iterator request that the application, documents, selections and components answer: the
// object's token, the traversal kind, the working options and, out, the new iterator (an element
// of type kTypeIteratorOut holding the address of a TIterator pointer); optionally where the walk
// starts and ends.
constexpr uint32_t kMsgCreateTIterator = 0x1488014;
constexpr uint32_t kElemIteratorStart = 0x1488017;
constexpr uint32_t kElemIteratorKind = 0x1488027;
constexpr uint32_t kElemIteratorOptions = 0x1488037;
constexpr uint32_t kElemIteratorOut = 0x1488047;
constexpr uint32_t kElemIteratorEnd = 0x1488087;
constexpr uint32_t kTypeIteratorOut = 0xE3861;

// Scope kinds.
constexpr uint32_t kScopeSelection = 0x87842;
constexpr uint32_t kScopeComponent = 0x1454842;
constexpr uint32_t kScopeDocument = 0x1451042;
constexpr uint32_t kScopeAllDocuments = 0x1488077;
// A token's component (a property every piece of a component answers).
constexpr uint32_t kPropComponentOf = 0x1454842;
// A property that a selection answers when it holds something to walk.
constexpr uint32_t kPropSelectionHasContents = 0x8781A;
// The traversal's properties: its scopes and the current scope's index.
constexpr uint32_t kPropTraversalScopes = 0x148802A;
constexpr uint32_t kPropTraversalScope = 0x148803A;
// The string list of the scopes' names (their values are the scope kinds).
constexpr int16_t kTraversalScopeTexts = 3004;
// The name of a scopes-list entry, asked of the list.
constexpr uint32_t kPropScopeName = 0x6A03A;

// Working options: enter components found inside a component; report the end of every level
// and every found piece; copied into every step's data.
constexpr uint16_t kTraverseEnterComponents = 0x1;
constexpr uint16_t kTraverseReportLevels = 0x2;
constexpr uint16_t kTraverseMark = 0x4;
// Handed to the iterators, the same bit makes a walk that starts from a selection start behind
// it (a search does not find again what is selected).
constexpr uint16_t kTraverseStartAfter = kTraverseMark;

// One step's data, filled by the iterators. A piece outside the document's clusters is named by
// its token.
struct TTraversalData {
    uint32_t value = 0;
    TAddress* address = nullptr; // the traversal supplies its own when none is given
    TToken* piece = nullptr;     // the piece as a token (the traversal supplies one)
    bool place = false;          // the piece is a place inside a component, not an object
    bool mark = false;           // option bit 2
    // What the text services' iterators look for (search and replace, spelling, hyphenation).
    bool backwards = false;    // the walk runs towards the start
    CStr* text = nullptr;      // the prepared search text; spelling hands it to the check
    void* formats = nullptr;   // search: a TRecord of wanted properties; hyphenation: a bool first
    uint16_t options = 0;      // kSearchMatchCase ...

    // Spelling: the action the linguistic check asks of each word.
    CSpellCheckHandler* speller = nullptr;
};

// The text services' traversal kinds, which the components' iterators tell apart.
constexpr uint32_t kCSaRClassTag = 0x1496842;
constexpr uint32_t kCSpellCheckHandlerClassTag = 0x1482042;
constexpr uint32_t kCHyphenateHandlerClassTag = 0x14A3042;
// Options of a search: match case, whole words only, replacing all, exact characters (accents).
constexpr uint16_t kSearchMatchCase = 0x1;
constexpr uint16_t kSearchWholeWords = 0x2;
constexpr uint16_t kSearchReplacingAll = 0x4;
constexpr uint16_t kSearchExactCharacters = 0x8;

class CTraversal : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An offered scope: its kind, the token of its object (empty for kinds without one) and its
    // entry in the scopes' string list.
    struct TScope {
        uint32_t kind = 0;
        TToken token;
        int16_t entry = 0;
    };

    CTraversal(const CObject* owner, uint32_t traversalKind, uint16_t options);
    ~CTraversal() override;

    // Where the walk starts: the selection's token (and its view), when the scope has one.
    virtual void GetStart(TToken* start, CObject** view);
    // One step: true with a piece (or, with option bit 1, a level's end); false when done.
    virtual bool PlusPlus(TTraversalData* data);
    virtual void Reset();
    virtual int32_t DoChangedNoti(TMessage* message, CObject* changed, uint32_t changeTag);
    // The change notice of an observed object (the document's selection).
    int32_t ChangedNotification(TMessage* message, CObject* changed, uint32_t changeTag);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    void SetOptions(uint16_t options);
    uint16_t Options() const { return options; }
    // Walks the object of the token (the start emptied, no scope chosen).
    void SetScope(const TToken* token, bool copy);
    bool CurrentPos(TToken* position);
    // Whether the walk has begun (an iterator is open).
    bool HasIterator() const { return !stack.empty(); }
    // Where the next walk starts (GetStart's answer, for example).
    void SetStartToken(const TToken& start) { startToken = start; }
    // Has the application select the top iterator's position at once, or post the selection of
    // where the walk started.
    void ShowCurrent();
    void ShowStart();

    // The list of offered scopes, one reference for the caller: made on first use (the
    // traversal then follows the document's selection) and brought up to date on every call.
    // Each element is a scope record; the list's filter names the entries.
    CObject* AcquireScopes();
    // The scopes list went (its last user let go): forgotten, the selection no longer followed.
    void ScopesListGone();
    CFixedList* ScopesList() const { return scopesList; }
    // Brings the scopes list up to date with what the current selection offers.
    void UpdateScopes();
    // Brings the scopes list up to date with `offered` (in the order of the scopes' string
    // list); nothing without a list.
    void UpdateScopes(const std::vector<TScope>& offered);
    // The scopes that the current selection offers, in the order of the scopes' string list:
    // the selection, its components from the innermost out (one per nesting level), its
    // document, all documents.
    std::vector<TScope> OfferedScopes();
    // The records of the scopes list (from 1), copied out.
    std::vector<TScope> Scopes() const;
    // The name the user reads for the scope record `index` (from 1): its entry of the scopes'
    // string list, with its object's name in place of ^0; empty for a bad index.
    CStr ScopeName(int32_t index) const;
    int32_t CurrentScope() const { return currentScope; }
    uint32_t ScopeKind() const { return scopeKind; }
    const TToken& ScopeToken() const { return scopeToken; }
    int16_t SelectionObservers() const { return selectionObservers; }

    // Chooses the scope record `index` (1-based); a bad index throws.
    void SetScope(int32_t index);
    // Makes the scope one of the offered records (the current kind's, else a fallback); without
    // offered records the selection chooses it, unless an object was given directly.
    void CheckScope(bool force);

    // The list that every reset empties (owned; the previous one is freed).
    void SetVisitedList(CList* list);
    CList* VisitedList() const { return visited; }

protected:
    // Asks the object for its iterator and pushes it; whether one came back.
    bool CreateIterator(const TToken& object, const TToken* start, const TToken* end);
    void KillIterators();
    // Follows the document's selection (on) or stops (off); counted.
    void ObserveDocuSel(bool on);
    // The views (component selections and their superviews) lie above the components: the
    // walk reaches them through these, which the desktop's traversals answer.
    // The component around `component` in the walk's view, or false when none (the walk then
    // goes on in the document).
    virtual bool EnclosingComponent(const TToken& component, TToken* outer);
    // The document that a component belongs to (false: none).
    virtual bool DocumentOf(const TToken& component, TToken* document);
    // The document's current selection.
    virtual TToken SelectionToken();
    // Whether that selection holds something to walk (it offers itself as a scope then).
    virtual bool SelectionHasContents(const TToken& selection);
    // The component that the selection's window shows, when the window shows one (false:
    // none); here the selection's own component.
    virtual bool ContentComponent(const TToken& selection, TToken* component);

    // How many users want the traversal to follow the document's selection.
    int16_t selectionObservers = 0;

private:
    static constexpr int kMaxScopeDepth = 64;
    struct TNode {
        TIterator* iterator;
        TToken start;
    };
    bool NextLevel();
    // Without offered scopes: the component the selection's window shows, else its document.
    void ScopeFromSelection();
    int32_t ScopeCount() const;
    TScope ScopeAt(int32_t index) const;
    static bool ScopesFilter(TListFilterData* data);

    uint32_t traversalKind;
    std::vector<TNode> stack;
    uint16_t options;
    uint16_t baseOptions;
    CFixedList* scopesList = nullptr; // not counted: its users hold it
    int32_t currentScope = 0;
    uint32_t scopeKind = 0;
    TToken scopeToken;
    TToken startToken;
    uint32_t levelKind = 0;
    TToken levelObject;
    CList* visited = nullptr;
};
