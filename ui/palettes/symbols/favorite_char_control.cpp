#include "ui/palettes/symbols/favorite_char_control.h"

#include "components/favorites/favorite_character_service.h"
#include "core/collections/collection_interfaces.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/class_factory.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "ui/palettes/symbols/symbol_glyphs.h"

TClass CFavoriteCharControl::sClass(kCFavoriteCharControlClassTag, kCObjectClassTag, 0,
                                    &CFavoriteCharControl::RegisterClass);

namespace {

using namespace Sorvex;

// The favourites service's keys by number.
constexpr int32_t kKeyFavoriteChars = 0;
constexpr int32_t kKeyFavorites = 1;
constexpr int32_t kKeyUnicode = 2;
constexpr int32_t kKeyDescription = 3;
constexpr char16_t kUnnamedPrefix[] = u"Unicode ";
// The value parameter is handed over as the message's element itself.
constexpr uint32_t kFavoriteWholeValue = 0x10;

IVLUnknown* Required(IVLUnknown* found) {
    if (!found) ThrowError(kStatusMissing);
    return found;
}

uintptr_t CreateFavoriteHandler(CObject* self, TMessage*, uintptr_t type, TValue* value) {
    return static_cast<uintptr_t>(
        static_cast<uint32_t>(static_cast<CFavoriteCharControl*>(self)->CreateElement(
            static_cast<uint32_t>(type), value)));
}

std::u16string TextOf(IMutableArray* list, int32_t index, uint32_t key) {
    if (list->KindAt(index) != kCollectionKindDictionary) return std::u16string();
    TempRef<IDictionary> record(static_cast<IDictionary*>(list->AcquireAt(index, IID_IDictionary)));
    bool transient = false;
    if (!record || record->KindFor(key, &transient) != kCollectionKindTextString)
        return std::u16string();
    TempRef<ICollectionTextString> text(
        static_cast<ICollectionTextString*>(record->AcquireFor(key, IID_ICollectionTextString)));
    TempRef<CStr> held(text ? text->AcquireText() : nullptr);
    return held ? held->ToUTF16() : std::u16string();
}

void SetText(IMutableDictionary* record, uint32_t key, const std::u16string& value) {
    TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(Required(
        record->SetNew(key, kCollectionKindTextString, IID_ICollectionTextString, false))));
    CStr string(value.c_str());
    text->SetText(&string);
}

} // namespace

void CFavoriteCharControl::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFavoriteCharControl), nullptr);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgCreateFavorite, &CreateFavoriteHandler);
    AddParameter(&sClass, at, kElemCreateFavoriteType, kTypeTag, 0, 4, 0);
    AddParameter(&sClass, at, kElemCreateFavoriteValue, kFavoriteWholeValue, kParamOptional, 4, 0);
}

std::u16string FavoriteDescription(uint16_t ch) {
    std::u16string name = SymbolName(ch);
    if (!name.empty()) return name;
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    name = kUnnamedPrefix;
    for (int shift = 12; shift >= 0; shift -= 4)
        name.push_back(kDigits[(ch >> shift) & 0xF]);
    return name;
}

CFavoriteCharControl::CFavoriteCharControl() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) ThrowError(kStatusMissing);
    try {
        runtime = static_cast<IRuntimeService*>(
            Required(registry->AcquireService(kRuntimeServiceId, IID_IRuntimeService)));
        // The favourites service fills the list from its defaults on first use and names the
        // list's keys.
        TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
            Required(registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService))));
        favorites = static_cast<IFavoriteCharacterService*>(Required(factories->CreateInstance(
            kFavoriteCharacterServiceId, nullptr, IID_IFavoriteCharacterService)));
        keyUnicode = favorites->KeyByIndex(kKeyUnicode);
        keyDescription = favorites->KeyByIndex(kKeyDescription);
        TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
            Required(runtime->AcquirePreferences(IID_IMutableDictionary))));
        TempRef<IMutableDictionary> chars(static_cast<IMutableDictionary*>(
            Required(root->SetNew(favorites->KeyByIndex(kKeyFavoriteChars),
                                  kCollectionKindDictionary, IID_IMutableDictionary, false))));
        list = static_cast<IMutableArray*>(Required(chars->SetNew(
            favorites->KeyByIndex(kKeyFavorites), kCollectionKindArray, IID_IMutableArray, false)));
    } catch (...) {
        if (favorites) favorites->Release();
        if (runtime) runtime->Release();
        favorites = nullptr;
        runtime = nullptr;
        throw;
    }
}

CFavoriteCharControl::~CFavoriteCharControl() {
    if (list) list->Release();
    if (favorites) favorites->Release();
    if (runtime) runtime->Release();
}

bool CFavoriteCharControl::AddFavorite(uint16_t ch) {
    if (ch == kNoSymbol || !IsPrintableSymbol(ch) || !list) return false;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string text = TextOf(list, i, keyUnicode);
        if (!text.empty() && text[0] == ch) return false;
    }
    const std::u16string description = FavoriteDescription(ch);
    // Kept with the preferences, which are saved when the bracket closes.
    runtime->EditPreferences(true);
    try {
        TempRef<IMutableDictionary> record(static_cast<IMutableDictionary*>(
            Required(list->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary))));
        SetText(record.Get(), keyUnicode, std::u16string(1, static_cast<char16_t>(ch)));
        if (!description.empty()) SetText(record.Get(), keyDescription, description);
    } catch (...) {
        runtime->EditPreferences(false);
        throw;
    }
    runtime->EditPreferences(false);
    Changed(0, true);
    return true;
}

bool CFavoriteCharControl::DeleteFavorite(uint16_t ch) {
    if (ch == kNoSymbol || !list) return false;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string text = TextOf(list, i, keyUnicode);
        if (text.empty() || text[0] != ch) continue;
        runtime->EditPreferences(true);
        try {
            list->RemoveAt(i);
        } catch (...) {
            runtime->EditPreferences(false);
            throw;
        }
        runtime->EditPreferences(false);
        Changed(0, true);
        return true;
    }
    return false;
}

int32_t CFavoriteCharControl::CreateElement(uint32_t elementType, const TValue* value) {
    if (elementType != kFavoriteCharElement) ThrowError(kStatusNotAFavoriteElement);
    if (!value) ThrowError(kStatusMissing);
    if (!CObject::IsA(value->ObjectPayload(), kCStrClassTag)) return 0;
    TempRef<CStr> text(value->AcquireStr());
    const std::u16string units = text ? text->ToUTF16() : std::u16string();
    if (!units.empty()) AddFavorite(units[0]);
    return 0;
}

std::vector<TFavoriteChar> CFavoriteCharControl::Favorites() const {
    std::vector<TFavoriteChar> out;
    if (!list) return out;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        TFavoriteChar entry{TextOf(list, i, keyUnicode), TextOf(list, i, keyDescription)};
        if (!entry.text.empty()) out.push_back(std::move(entry));
    }
    return out;
}
