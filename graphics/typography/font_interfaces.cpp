// What the font interfaces answer for fonts and families that cannot tell more.
#include "graphics/typography/font_interfaces.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/services/list_provider.h"
#include "core/services/service_registry.h"
#include "runtime/application/application.h"

#include <vector>

namespace TPX {

// Finds the font service through the service registry, gives the font interfaces their fallback
// answers, and writes and reads the element text of font lists. AcquireApplicationFontList asks
// the application for a list and, when the property is unknown, acquires the service once before
// asking again. AppendFontListText and FontListElementText are the two halves of one format, a
// plain text or a record of text and style, and both first reduce their input through
// AcquireFirstText.
IFontService* AcquireFontService() {
    // Asked each time: the module that serves fonts may be loaded or unloaded (and tests put
    // their own in its place).
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<IFontService*>(registry->AcquireService(kFontServiceId, IID_IFontService));
}

IVLUnknown* AcquireApplicationFontList(uint32_t property, const TGUID& iid) {
    if (!gApplication) return nullptr;
    IVLProperty* provider = gApplication->PropertyProvider(property);
    if (!provider) {
        // The font service registers its properties when it is made.
        TempRef<IFontService> service(AcquireFontService());
        provider = gApplication->PropertyProvider(property);
    }
    if (!provider) return nullptr;
    TValue value;
    const int32_t status = provider->GetProperty(property, &value, nullptr, false);
    if (status < 0) ThrowError(status);
    return value.AcquireInterface(iid);
}

void IFontAccess::GetIcon(TResSpec* out) {
    if (!out) ThrowError(kStatusFontNoObject);
}

void IFontAccess::Describe(IVLUnknown* target) {
    if (!target) ThrowError(kStatusFontNoObject);
}

IVLUnknown* IFontAccess::AcquireFontHandler(const TGUID&) {
    ThrowError(kStatusNoFontHandler);
}

int32_t IFontFamily::GetTypeFaceAtoms(uint32_t*, int32_t) {
    return 0;
}

void IFontFamily::GetIcon(TResSpec* out) {
    if (!out) ThrowError(kStatusFontNoObject);
}

// With the base GetTypeFaceAtoms the count is 0, so every index throws until a family overrides
// it. With three typefaces, index 2 copies all three atoms and answers the last, while 3 or -1
// throws.
uint32_t IFontFamily::TypeFaceAtomAt(int32_t index) {
    const int32_t count = TypeFaceCount();
    if (index < 0 || index >= count) ThrowError(kStatusFontIndexRange);
    std::vector<uint32_t> atoms(static_cast<size_t>(count));
    GetTypeFaceAtoms(atoms.data(), count);
    return atoms[static_cast<size_t>(index)];
}

// The range check happens in TypeFaceAtomAt, so a bad index throws before the lookup by atom
// starts.
IVLUnknown* IFontFamily::AcquireTypeFaceAt(int32_t index, const TGUID& iid) {
    return AcquireTypeFaceByAtom(TypeFaceAtomAt(index), iid);
}

void IFontFamily::AsValue(TValue* out) {
    if (!out) ThrowError(kStatusFontNoObject);
    out->Set(static_cast<IVLUnknown*>(this));
}

namespace {

bool IsRecord(const TValue& value) {
    return value.Type() == kTypeRecord || value.RecordType() == kTypeRecord;
}

// The text that a value holds: itself, or the first element of a list of elements.
TValue* AcquireFirstText(const TValue& held) {
    if (held.IsEmpty()) return nullptr;
    // A record must stay whole even if its kind is a list: taking its first element would lose the
    // text style beside the text.
    if (held.Kind() == kKindList && !IsRecord(held)) {
        if (TValueList::CountOf(&held) < 1) return nullptr;
        // Elements count from 1, and the caller releases the result just as it does the copy made
        // below.
        return static_cast<const TValueList&>(held).NthElement(1);
    }
    return new TValue(held);
}

} // namespace

void AppendFontListText(TValue* out, const TValue& text, bool inUse) {
    if (!out) return;
    TempRef<TValue> first(AcquireFirstText(text));
    if (!first) return;
    // A record is appended as it stands even for an element in use, so one record never ends up as
    // the text of another.
    if (!inUse || IsRecord(*first.Get())) {
        out->AddToList(first.Get(), true, true);
        return;
    }
    TRecord record(kTypeRecord);
    record.SetElement(kFontListElementText, first.Get(), true);
    TValue style(kTypeFontListTextStyle, static_cast<uintptr_t>(kFontListInUseTextStyle));
    record.SetElement(kFontListElementTextStyle, &style, true);
    out->AddToList(&record, true, true);
}

std::u16string FontListElementText(const TValue& answer, bool* inUse) {
    // Cleared before anything can return, so an empty answer or a plain text reads as not in use.
    if (inUse) *inUse = false;
    TempRef<TValue> first(AcquireFirstText(answer));
    if (!first) return {};
    TempRef<TValue> text;
    if (IsRecord(*first.Get())) {
        const auto& record = static_cast<const TRecord&>(*first.Get());
        text.Attach(record.LookupElement(kFontListElementText));
        TempRef<TValue> style(record.LookupElement(kFontListElementTextStyle));
        // Only the bold bit counts: style bits 0x3 mark the element as in use, 0x2 do not.
        if (inUse && style)
            *inUse = (static_cast<int32_t>(style->payload) & kFontListInUseTextStyle) != 0;
    } else {
        // Both holders release the same value at the end, so the second needs a reference of its
        // own.
        first->AddRef();
        text.Attach(first.Get());
    }
    TempRef<CStr> string(text ? text->AcquireStr() : nullptr);
    return string ? string->ToUTF16() : std::u16string();
}

std::u16string FontListElementTextAt(Sorvex::IListProvider* list, int32_t index, bool* inUse,
                                     bool* answered) {
    if (inUse) *inUse = false;
    if (answered) *answered = false;
    TValue answer;
    if (!list || list->GetElementProperty(index, kFontListElementText, &answer, nullptr) < 0)
        return {};
    // Set once the list answers without failure, even if the text then turns out empty; this tells
    // an empty text from an element that has none.
    if (answered) *answered = true;
    return FontListElementText(answer, inUse);
}

} // namespace TPX
