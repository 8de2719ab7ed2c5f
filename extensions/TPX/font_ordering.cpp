/*
 * Orders typefaces by the text of their full names, and family members by the service's style
 * comparison backed by a style rank that is kept with the member once known. Where a sort key
 * costs a lookup, the keys are gathered first, the pairs are sorted and the result is written back
 * into the caller's vector. The remaining methods count the users of a Windows font handle and
 * delete it with its holder on the last release.
 */
#include "extensions/TPX/font_ordering.h"

#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/tpx_service.h"
#include "host/fonts/face_record.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace TPX {

namespace {

// CStr::Compare's answer for "before".
constexpr uint16_t kCompareBefore = 2;

} // namespace

bool FullNameBefore(IFontAccess* a, IFontAccess* b, Sorvex::IStringAtoms* atoms) {
    if (!atoms) atoms = StringAtoms();
    CStr textA;
    CStr textB;
    if (atoms) {
        atoms->GetString(a->FullNameAtom(), &textA);
        atoms->GetString(b->FullNameAtom(), &textB);
    }
    return (textA.Compare(textB) & kCompareBefore) != 0;
}

void SortByFullName(std::vector<IFontAccess*>& faces, Sorvex::IStringAtoms* atoms) {
    if (!atoms) atoms = StringAtoms();
    // The texts are fetched once per face, not once per comparison.
    std::vector<std::pair<CStr, IFontAccess*>> keyed;
    keyed.reserve(faces.size());
    for (IFontAccess* face : faces) {
        CStr text;
        if (atoms) atoms->GetString(face->FullNameAtom(), &text);
        keyed.emplace_back(std::move(text), face);
    }
    // std::sort is not stable, so faces with equal names may come out in either order.
    std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
        return (x.first.Compare(y.first) & kCompareBefore) != 0;
    });
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = keyed[i].second;
}

namespace {

// The service is asked only while the rank is unset. The answer is stored through Class(), so a
// member with a kept class passes it on to later sorts. Without a service the rank stays -1.
int16_t RankOf(TStyleMember& member, XTPXServiceImpl* service) {
    TStyleNameClass& c = member.Class();
    if (c.weight == kStyleRankUnset && service) {
        int16_t weight = 0;
        service->ClassifyStyleName(member.styleName, &c.isWholeWord, &c.hasListedWord, &weight);
        c.weight = weight;
    }
    return c.weight;
}

} // namespace

bool StyleBefore(TStyleMember& a, TStyleMember& b, XTPXServiceImpl* service) {
    // The service must not be null here; SortFamilyMembers checks that before it sorts.
    const int32_t c =
        service->CompareStyleNames(a.styleName, a.styleBits, b.styleName, b.styleBits);
    // An answer of -10 or 10 settles the order without the ranks. After -1 the ranks still go
    // first: with ranks 700 and 400 the result is false, although the comparison put a ahead.
    if (c < -1 || c > 1) return c < 0;
    const int16_t rankA = RankOf(a, service);
    const int16_t rankB = RankOf(b, service);
    if (rankA != rankB) return rankA < rankB;
    // Equal names and ranks are not "before" either way, so that the sort sees a strict order.
    return c < 0;
}

bool SortFamilyMembers(std::vector<TStyleMember>& members, XTPXServiceImpl* service) {
    if (!service) return false;
    std::sort(members.begin(), members.end(),
              [service](TStyleMember& a, TStyleMember& b) { return StyleBefore(a, b, service); });
    return true;
}

void OrderByPlainness(std::vector<TStyleMember>& members, XTPXServiceImpl* service,
                      int16_t weight) {
    if (!service) return;
    Sorvex::IStringAtoms* atoms = StringAtoms();
    using TKey = std::tuple<int32_t, int32_t, int32_t, int32_t>;
    // The members are copied after RankOf has run, so a class stored in the member itself travels
    // with the copy.
    std::vector<std::pair<TKey, TStyleMember>> keyed;
    keyed.reserve(members.size());
    for (TStyleMember& m : members) {
        const int16_t own = RankOf(m, service);
        const TStyleNameClass& c = m.Class();
        // A rank of 0 counts as regular. With a wanted weight of 400, ranks 300 and 700 give
        // distances 100 and 300, so the first is nearer.
        const int32_t distance = std::abs(int32_t(own ? own : HostFonts::kWeightRegular) - weight);
        // Of names alike so far the shorter has fewer words beyond the plain style's.
        CStr name;
        if (atoms) atoms->GetString(m.styleName, &name);
        keyed.emplace_back(
            TKey(c.isWholeWord == 2 ? 0 : 1, distance, c.hasListedWord ? 1 : 0, name.Len()), m);
    }
    // Members with equal keys keep the order they came in, which is the style order only if
    // SortFamilyMembers ran before.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < members.size(); ++i)
        members[i] = keyed[i].second;
}

int32_t THFontHolder::Release() {
    if (--count > 0) return count;
    delete this;
    return 0;
}

THFontHolder::~THFontHolder() {
    if (font) DeleteObject(font);
}

void THFontSlot::Put(HFONT font) {
    // The old holder goes first, so the handle passed in must not be the one this slot already
    // holds: a last release would delete it.
    Clear();
    holder = THFontHolder::Create(font);
}

void THFontSlot::Clear() {
    if (THFontHolder* old = holder) {
        holder = nullptr;
        old->Release();
    }
}

} // namespace TPX
