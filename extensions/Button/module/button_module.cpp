/*
 * Recognises the button reference in formula text, writes it back as text, converts its stored old
 * form and hooks the button's formula editor into the program. Reading text and converting old
 * data both end in NewButtonDescriptor, so their results share kind and value and differ only in
 * flags. CreateText is the reverse of AnalyzeText: it appends the capital X, which AnalyzeText
 * accepts in either case.
 */
#include "extensions/Button/module/button_module.h"

#include "calc/editing/formula_palette.h"
#include "calc/reference/reference_desc.h"
#include "extensions/Button/calc/bt_formula_edit_interface.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/strings/str.h"

#include <cstring>

namespace {

constexpr char16_t kUpperX = u'X';
constexpr char16_t kLowerX = u'x';
constexpr int32_t kOldDescriptorSize = 4;
constexpr uint8_t kOldDescriptorKind = 0;

CObject* MakeButtonModule() {
    return new CButtonModule;
}

bool IsLetterOrDigit(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

TClass CButtonModule::sClass(kCButtonModuleClassTag, kCMivoModuleClassTag, 0,
                             &CButtonModule::RegisterClass);

void CButtonModule::RegisterClass() {
    // The module object is never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CButtonModule), nullptr);
    if (gConstructorList) RegisterMaker(kBtModuleConstructorTag, &MakeButtonModule);
}

CButtonModule::CButtonModule() : CMivoModule(1) {}

int32_t CButtonModule::Initialize() {
    AddFormulaEditorMaker(&CBtFormulaEditInterface::MakeForSelection);
    return 0;
}

CDomain* CButtonModule::Terminate(bool) {
    // Must name the same function that Initialize added; change the two together.
    RemoveFormulaEditorMaker(&CBtFormulaEditInterface::MakeForSelection);
    return nullptr;
}

bool CButtonModule::SupportsDescriptorKind(uint32_t kind) {
    return kind == kBtDescriptorKind;
}

TReferenceDesc* CButtonModule::NewButtonDescriptor(uint16_t flags) {
    TReferenceDesc* desc = nullptr;
    try {
        desc = TReferenceDesc::New(0);
    } catch (CException* e) {
        // The exception is caught by pointer and goes no further, so it is released here and
        // callers see only null.
        e->Release();
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (desc) desc->Set(kBtDescriptorKind, kBtDescriptorValue, flags);
    return desc;
}

TReferenceDesc* CButtonModule::AnalyzeText(TStream* text, const TAddress*, uint16_t flags, uint16_t,
                                           int32_t*) {
    if (!text) return nullptr;
    const int32_t start = text->GetPos();
    char16_t pair[2] = {0, 0};
    // A text that ends behind the X leaves the second character 0: no letter or digit.
    const int32_t got = text->ReadMax(int32_t(sizeof pair), pair);
    // Reading moved the stream, so the position goes back before anything is decided. Every
    // refusal then leaves the text untouched for whoever tries it next.
    text->SetPos(start);
    if (got < int32_t(sizeof(char16_t))) return nullptr;
    if (pair[0] != kUpperX && pair[0] != kLowerX) return nullptr;
    // Sizes count bytes: 2 is one whole character, 4 is both. "x+1" passes and the stream ends up
    // at the plus sign; "X1" and "Xy" are refused.
    if (got >= int32_t(sizeof pair) && IsLetterOrDigit(pair[1])) return nullptr;
    TReferenceDesc* desc = NewButtonDescriptor(flags);
    if (desc) text->SetPos(start + int32_t(sizeof(char16_t)));
    return desc;
}

int32_t CButtonModule::CreateText(const TAddress*, TReferenceDesc* desc, uint16_t, CStr* text) {
    if (desc && text && desc->kind == kBtDescriptorKind && desc->dataType == kBtDescriptorValue)
        text->Concat(kUpperX);
    return 0;
}

TReferenceDesc* CButtonModule::ConvertToNewDescriptor(uint8_t oldKind, const void* data,
                                                      int32_t size) {
    if (oldKind != kOldDescriptorKind || size != kOldDescriptorSize || !data) return nullptr;
    const auto* b = static_cast<const uint8_t*>(data);
    // Built byte by byte, so the result does not depend on the machine's byte order.
    const uint32_t stored =
        (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    if (stored != kBtDescriptorValue) return nullptr;
    return NewButtonDescriptor(0);
}
