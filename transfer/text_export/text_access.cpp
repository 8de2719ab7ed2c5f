/*
 * Lets a reader walk formatted text without handling footnotes itself. The base access records
 * which run kinds the reader names, and AcquireWrapper answers either the access itself or a
 * flattener over it. The flattener reads the inner access in two passes: the first delivers the
 * main text and counts the anchors in pending, the second finds the anchors again and opens each
 * footnote's own access. While openFootnote is set, runs, characters and run information come from
 * it instead of from the inner access.
 */
#include "transfer/text_export/text_access.h"

#include "core/kernel/exception.h"

#include <algorithm>
#include <cstdint>

TClass CTextAccess::sClass(kCTextAccessClassTag, kCObjectClassTag, 0, &CTextAccess::RegisterClass);

// A null list counts as an empty one. The closing 0 is stored too, so the list {kTextRunFootnote,
// 0} leaves two entries in wantedKinds and answers true.
bool CTextAccess::TakeKinds(const uint32_t* kinds) {
    wantedKinds.clear();
    bool footnotes = false;
    for (; kinds && *kinds; ++kinds) {
        wantedKinds.push_back(*kinds);
        footnotes = footnotes || *kinds == kTextRunFootnote;
    }
    wantedKinds.push_back(0);
    return footnotes;
}

bool CTextAccess::Wants(uint32_t kind) const {
    // Zero is refused first because the stored list ends with 0, which the search would otherwise
    // find.
    return kind && std::find(wantedKinds.begin(), wantedKinds.end(), kind) != wantedKinds.end();
}

// A reader that leaves footnotes to the access gets the main text first and the footnotes
// after it, through a flattener.
CTextAccess* CTextAccess::AcquireWrapper(const uint32_t* kinds) {
    if (!TakeKinds(kinds) && InfoSupported(kTextRunFootnote)) {
        auto* flattener = new CFootnoteFlattener(this);
        flattener->SetOptions(Options());
        return flattener;
    }
    AddRef();
    return this;
}

IVLUnknown* CreateFootnoteFlattener(IVLUnknown* access) {
    if (access) access->AddRef();
    return access;
}

// ---- the footnote flattener ----

TClass CFootnoteFlattener::sClass(kCFootnoteFlattenerClassTag, kCTextAccessClassTag, 0,
                                  &CFootnoteFlattener::RegisterClass);

CFootnoteFlattener::CFootnoteFlattener(CTextAccess* innerAccess)
    : CTextAccess(innerAccess), inner(innerAccess) {
    if (!inner) ThrowError(kStatusBadParameter);
    inner->AddRef();
}

CFootnoteFlattener::~CFootnoteFlattener() {
    CloseFootnote();
    inner->Release();
}

void CFootnoteFlattener::CloseFootnote() {
    if (!openFootnote) return;
    // The member is cleared before the release, so code that runs during the release finds no open
    // footnote.
    CTextAccess* open = openFootnote;
    openFootnote = nullptr;
    open->Release();
}

void CFootnoteFlattener::SetOptions(uint16_t value) {
    CTextAccess::SetOptions(value);
    inner->SetOptions(value);
}

CTextAccess* CFootnoteFlattener::AcquireWrapper(const uint32_t* kinds) {
    // The kinds are recorded but do not change the answer: a flattener is never wrapped in a
    // second one, as it reports no footnote information itself.
    TakeKinds(kinds);
    AddRef();
    return this;
}

bool CFootnoteFlattener::InfoSupported(uint32_t kind) {
    return kind != kTextRunFootnote && inner->InfoSupported(kind);
}

// An anchor inside a footnote whose access has no footnote information is plain text to the
// reader, as the main text's anchors are.
bool CFootnoteFlattener::NextFootnoteRun(TTextRunDesc* run) {
    if (!openFootnote) return false;
    if (openFootnote->PlusPlus(run)) {
        if (run->kind == kTextRunFootnote) run->kind = kTextRunPlain;
        return true;
    }
    CloseFootnote();
    return false;
}

bool CFootnoteFlattener::PlusPlus(TTextRunDesc* run) {
    if (NextFootnoteRun(run)) return true;
    if (!mainTextDone) {
        if (inner->PlusPlus(run)) {
            if (run->kind == kTextRunFootnote) {
                // The count stops at INT16_MAX, so the second pass opens at most 32767 footnotes.
                if (pending < INT16_MAX) ++pending;
                run->kind = kTextRunPlain;
            }
            return true;
        }
        if (pending == 0) return false;
        // The anchors lie behind the reading position by now, so the inner access is rewound to
        // meet them again. With two anchors counted, pending is 2 here and falls by one at each
        // anchor found.
        inner->Reset();
        mainTextDone = true;
    }
    // The second pass: the anchors in order, each opening its footnote's text.
    while (pending > 0) {
        TTextRunDesc anchor;
        if (!inner->PlusPlus(&anchor)) {
            pending = 0; // the text has fewer anchors than the first pass counted
            return false;
        }
        if (anchor.kind != kTextRunFootnote) continue;
        --pending;
        TFootnoteRunInfo info;
        if (!inner->GetRunInfo(kTextRunFootnote, &info) || !info.present || !info.access) continue;
        // An empty kind list makes a footnote that has footnotes of its own come back flattened as
        // well.
        const uint32_t none[] = {0};
        CTextAccess* wrapped = nullptr;
        try {
            wrapped = info.access->AcquireWrapper(none);
        } catch (...) {
            info.access->Release();
            throw;
        }
        info.access->Release();
        openFootnote = wrapped;
        // A footnote without runs is closed by this call, and the loop goes on to the next anchor.
        if (NextFootnoteRun(run)) return true;
    }
    return false;
}

void CFootnoteFlattener::Reset() {
    CloseFootnote();
    inner->Reset();
    mainTextDone = false;
    pending = 0;
}

bool CFootnoteFlattener::More() {
    // Counted footnotes are still to come even when the main text has ended. PlusPlus can still
    // answer false afterwards if the remaining footnotes turn out to have no text.
    if (pending > 0) return true;
    if (openFootnote) return openFootnote->More();
    if (!mainTextDone) return inner->More();
    return false;
}

int32_t CFootnoteFlattener::GetCharacters(int32_t offset, uint16_t* buffer, int32_t max) {
    if (openFootnote) return openFootnote->GetCharacters(offset, buffer, max);
    return inner->GetCharacters(offset, buffer, max);
}

bool CFootnoteFlattener::GetRunInfo(uint32_t kind, void* info) {
    if (kind == kTextRunFootnote) return false;
    if (openFootnote) return openFootnote->GetRunInfo(kind, info);
    return inner->GetRunInfo(kind, info);
}

int32_t CFootnoteFlattener::ProgressUnitsRemaining() {
    if (mainTextDone) return pending;
    const int32_t left = inner->ProgressUnitsRemaining();
    // Each waiting footnote counts as one unit. Comparing with the difference keeps the sum from
    // overflowing: INT32_MAX units left and 3 pending stay INT32_MAX.
    return left > INT32_MAX - pending ? INT32_MAX : left + pending;
}
