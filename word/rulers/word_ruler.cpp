#include "word/rulers/word_ruler.h"

#include "core/kernel/temp_ref.h"
#include "text/editing/text_sel_list.h"
#include "ui/rulers/ruler.h"
#include "ui/views/layout/layouter.h"

TClass CWordRuler::sClass(kCWordRulerClassTag, kCSubRulerClassTag, 0, &CWordRuler::RegisterClass);
TClass CWordVertRuler::sClass(kCWordVertRulerClassTag, kCWordRulerClassTag, 0,
                              &CWordVertRuler::RegisterClass);

CWordRuler::CWordRuler(const CObject* owner, CTextSelList* selection, bool vertical)
    : CSubRuler(owner, selection, vertical, 0, 0) {}

void CWordRuler::DesiredSizeSelf(TLayoutPB* request) {
    request->desired =
        Vertical() ? TPoint(kWordRulerBreadth, Size().y) : TPoint(Size().x, kWordRulerBreadth);
}

void CWordRuler::Update() {
    ++updates;
    UpdateSize(true, nullptr, nullptr);
}

CWordVertRuler::CWordVertRuler(const CObject* owner, CTextSelList* selection)
    : CWordRuler(owner, selection, true) {}

namespace {

// How the text selections reach their rulers.
struct TWordRulerCallsInstaller {
    TWordRulerCallsInstaller() {
        TTextRulerCalls calls;
        calls.rulerVertical = [](CObject* ruler) {
            return CObject::IsA(ruler, kCRulerClassTag) && static_cast<CRuler*>(ruler)->Vertical();
        };
        calls.addRuler = [](CObject* ruler, CTextSelList* selection, bool vertical) {
            if (!CObject::IsA(ruler, kCRulerClassTag)) return;
            TempRef<CWordRuler> sub(vertical ? new CWordVertRuler(nullptr, selection)
                                             : new CWordRuler(nullptr, selection));
            static_cast<CRuler*>(ruler)->AddSubRuler(sub.Get()); // its superview keeps it
        };
        calls.isTextRuler = [](CSubRuler* sub) { return CObject::IsA(sub, kCWordRulerClassTag); };
        calls.update = [](CSubRuler* sub) { static_cast<CWordRuler*>(sub)->Update(); };
        SetTextRulerCalls(calls);
    }
} sWordRulerCallsInstaller;

} // namespace
