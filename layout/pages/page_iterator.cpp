/*
 * Steps through a CPages list by page, by the two parts of its master pages, or by page contents
 * given as tokens. TPageIterator moves the base list iterator and drops unwanted pages;
 * TMasterPartsIterator takes master pages from the same NextPage and splits them into a left and a
 * right position; TPageTIterator drives a page walk it holds a reference to. The walks test the
 * list before they step, so a list deleted midway ends them. Reset starts again with mode and side
 * filter kept.
 */
#include "layout/pages/page_iterator.h"

#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"

#include <cstdint>

namespace {

constexpr int32_t kAllPages = 0x7FFFFFFF;

} // namespace

// ---- TPageIterator ----

TPageIterator::TPageIterator(CPages* list, int32_t from, int32_t to, bool backwards)
    : TList32Iterator(list->PageList(), from, to, backwards), pages(list), mode(kPageWalkVisible) {
    // Lets Gone look through this pointer even after the list has been deleted; the destructor's
    // ZombieFree gives the hold back.
    pages->ZombieHold();
}

TPageIterator::TPageIterator(CPages* list, int walkMode, bool backwards)
    : TList32Iterator(list->PageList(), 1, kAllPages, backwards), pages(list), mode(walkMode) {
    pages->ZombieHold();
}

TPageIterator::~TPageIterator() {
    CObject::ZombieFree(pages);
}

bool TPageIterator::Gone() const {
    return CObject::TestZombie(pages) == nullptr || pages->IsA(kCZombieClassTag);
}

CPages* TPageIterator::Pages() const {
    return Gone() ? nullptr : pages;
}

bool TPageIterator::NextPage(CPage** page) {
    CObject* o = nullptr;
    while (TList32Iterator::PlusPlus(&o)) {
        auto* p = static_cast<CPage*>(o);
        if (!p || (mode != kPageWalkAll && p->Hidden())) continue;
        *page = p;
        return true;
    }
    return false;
}

bool TPageIterator::PlusPlus(CPage** page) {
    atPlaceholder = false;
    if (Gone()) return false;
    // CurrentIndex 0 means no page has been taken yet, and the counter stops a second placeholder.
    // With facing pages and offset 0 the first call answers true with null and the second gives
    // the first page; with offset 1 the first call gives a page at once.
    if (mode == kPageWalkSpread && placeholders == 0 && CurrentIndex() == 0 &&
        (pages->PagesFlags() & kPagesFacing) && pages->NumberOffset() % 2 == 0) {
        // The empty left position beside page 1.
        ++placeholders;
        atPlaceholder = true;
        if (page) *page = nullptr;
        return true;
    }
    const bool sides = (pages->PagesFlags() & kPagesFacing) && sideFilter != 0;
    CPage* next = nullptr;
    while (NextPage(&next)) {
        if (sides) {
            const bool odd = (next->PageNumber() & 1) != 0;
            // The parity is that of the page number, not of the list index: kPageSideOdd over
            // pages numbered 1 to 4 gives 1 and 3.
            if ((sideFilter & kPageSideOdd) && !odd) continue;
            if ((sideFilter & kPageSideEven) && odd) continue;
        }
        if (page) *page = next;
        return true;
    }
    return false;
}

bool TPageIterator::UCurrentPos(void* out) {
    if (Gone()) return false;
    auto* page = static_cast<CPage**>(out);
    if (atPlaceholder) {
        if (page) *page = nullptr;
        return true;
    }
    CPage* at = pages->PageAt(CurrentIndex());
    if (!at) return false;
    if (page) *page = at;
    return true;
}

void TPageIterator::Reset() {
    TList32Iterator::Reset();
    placeholders = 0;
    atPlaceholder = false;
}

// ---- TMasterPartsIterator ----

TMasterPartsIterator::TMasterPartsIterator(CPages* list, int walkMode, bool backwards)
    : TPageIterator(list, walkMode, backwards) {}

TMasterPartsIterator::TMasterPartsIterator(CPages* list, int32_t from, bool startRight, int32_t to,
                                           bool endRight, bool backwards)
    : TPageIterator(list, from, to, backwards), startOnRight(startRight ? 1 : 0),
      endWithRight(endRight ? 1 : 0) {
    mode = kPageWalkViewOrder;
}

bool TMasterPartsIterator::Visible(CPage* part) const {
    return part && (mode == kPageWalkAll || !part->Hidden());
}

// A master page of one part gives it here: without a left part, filter 0 or kPageSideEven lets a
// visible right part through, while kPageSideOdd gives nothing.
int TMasterPartsIterator::LeftPosition(CPage** part) {
    CPage* left = parts->LeftPart();
    CPage* right = parts->RightPart();
    if (left && !(sideFilter & kPageSideOdd) && Visible(left)) {
        *part = left;
        return 1;
    }
    const bool leftWithheld = left && (!Visible(left) || (sideFilter & kPageSideOdd));
    const bool allowed = sideFilter == 0 || (!left && (sideFilter & kPageSideEven)) ||
                         (leftWithheld && !(sideFilter & kPageSideEven));
    if (Visible(right) && allowed) {
        *part = right;
        return 1;
    }
    return 0;
}

int TMasterPartsIterator::RightPosition(CPage** part) {
    CPage* right = parts->RightPart();
    if (parts->LeftPart() && !(sideFilter & kPageSideEven) && Visible(right)) {
        *part = right;
        return 1;
    }
    // In mode 2 the position counts even without a part, so a one-part master page takes two
    // steps: its part, then null.
    if (mode == kPageWalkSpread) {
        *part = nullptr; // an empty position
        return 1;
    }
    return 0;
}

bool TMasterPartsIterator::PlusPlus(CPage** part) {
    CPage* given = nullptr;
    for (;;) {
        if (Gone()) return false;
        // Turn 1 means the present master page is finished, which is also the state before the
        // first step. A visible two-part page sets turn to 0 and gives its left part; the next
        // call sets it to 1 and gives the right one; the call after that takes a new page.
        if (turn == 1) {
            CPage* next = nullptr;
            IMasterParts* nextParts = nullptr;
            while (NextPage(&next) && !(nextParts = dynamic_cast<IMasterParts*>(next))) {
            }
            if (!nextParts) {
                current = nullptr;
                parts = nullptr;
                return false;
            }
            current = next;
            parts = nextParts;
            turn = 0;
            if (++taken == 1 && startOnRight == 1) turn = 1;
        } else {
            turn = 1;
        }
        if (turn == 0) {
            if (LeftPosition(&given)) break;
            turn = 1;
        }
        // The mode constructor leaves -1 and skips this test. For a range of 2 to 4 with page 4
        // hidden, page 3 finds nothing more, so its right position is withheld and the walk ends.
        if (endWithRight == 0) {
            // Is the current master page the last of the range?
            bool more = false;
            for (int32_t i = CurrentIndex() + 1; !more && i <= Last() && i <= pages->PageCount();
                 ++i)
                more = Visible(pages->PageAt(i));
            if (!more) return false;
        }
        if (RightPosition(&given)) break;
    }
    last = given;
    if (part) *part = given;
    return true;
}

bool TMasterPartsIterator::UCurrentPos(void* out) {
    if (Gone() || !current) return false;
    if (out) *static_cast<CPage**>(out) = last;
    return true;
}

void TMasterPartsIterator::Reset() {
    TPageIterator::Reset();
    current = nullptr;
    parts = nullptr;
    last = nullptr;
    turn = 1;
    taken = 0;
}

// ---- TPageTIterator ----

TPageTIterator::TPageTIterator(TPageIterator* walk) : pages(walk) {
    pages->AddRef();
}

TPageTIterator::~TPageTIterator() {
    pages->Release();
}

bool TPageTIterator::UPlusPlus(void* out) {
    CPage* page = nullptr;
    while (pages->PlusPlus(&page)) {
        if (!page) continue;
        current = page;
        if (out) page->ContentsAddress().GetAddressToken(static_cast<TToken*>(out));
        return true;
    }
    current = nullptr;
    return false;
}

bool TPageTIterator::UCurrentPos(void* out) {
    // The current page is a bare pointer, so the list is tested before the page is touched.
    if (!current || !pages->Pages()) return false;
    if (out) current->ContentsAddress().GetAddressToken(static_cast<TToken*>(out));
    return true;
}

void TPageTIterator::Reset() {
    pages->Reset();
    current = nullptr;
}
