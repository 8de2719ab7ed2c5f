/*
 * Connects a symbol grid, a row of favourites and the preferences to one current character and
 * font. User moves arrive as change messages at ViewChanged, which reads the sender's selection
 * again, stores it and calls ReportChange when something differs. Outside code reads and sets the
 * state through GetProperty and SetProperty, and Description builds its text afresh on each
 * request. The favourite commands go through one handler to the owned favourites object, which can
 * be null. The constructor loads the settings and the destructor saves them before it lets go of
 * views, font and favourites.
 */
#include "ui/palettes/symbols/character_panel_control.h"

#include "core/collections/collection_interfaces.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/services/atoms.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/strings/unicode_conversion.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "ui/palettes/symbols/favorite_char_control.h"
#include "components/commands/command_wrapper.h"
#include "core/kernel/message.h"
#include "ui/palettes/symbols/symbol_glyphs.h"
#include "ui/palettes/symbols/symbol_select_view.h"

TClass CCharacterPanelControl::sClass(kCCharacterPanelControlClassTag, kCObjectClassTag, 0,
                                      &CCharacterPanelControl::RegisterClass);

namespace {

// The status goes through uint32_t first so that a negative one is not sign-extended where
// uintptr_t has 64 bits: -1 leaves as 0xFFFFFFFF.
uintptr_t FavoriteCommandHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(
        static_cast<CCharacterPanelControl*>(self)->FavoriteCommand(message)));
}

using namespace Sorvex;

// The description's texts by number.
constexpr int32_t kTextCode = 1;
// The numbers are positions in the string list that Text reads, so a change of the list's order
// must be matched here.
constexpr int32_t kTextKeyboard = 2;
constexpr int32_t kTextName = 3;
constexpr int32_t kTextFont = 5;
constexpr int32_t kTextUnassigned = 6;
constexpr int32_t kTextNotPrintable = 7;
constexpr int32_t kTextNoFontName = 8;
constexpr int32_t kTextPrivateUse = 9;
constexpr char16_t kLineBreak = 0x0D;
constexpr char16_t kKeyboardGap[] = u"   ";
// The general categories of characters that are not there at all: unassigned, surrogates.
constexpr uint16_t kCategoryUnassigned = ('C' << 8) | 'n';
// Both letters are packed into one word, the first in the high byte: 'C' is 0x43 and 's' is 0x73,
// which gives 0x4373. Description compares these words with what GeneralCategory returns.
constexpr uint16_t kCategorySurrogate = ('C' << 8) | 's';
// Refused: the font is not used in block mode.
constexpr int32_t kStatusFontNotUsed = static_cast<int32_t>(0x8003B038);
// The settings' node and keys in the preferences.
constexpr const char* kSettingsNode = "CharacterPanelController";
constexpr const char* kSettingShowFont = "ShowSpecificFont";
constexpr const char* kSettingUnicode = "SelectedUnicode";

// ViewChanged returns 0 on each of its paths, so the widening here has no sign to carry.
uintptr_t PanelChangedHandler(CObject* self, TMessage*, CObject* sender, uintptr_t) {
    return static_cast<uintptr_t>(static_cast<CCharacterPanelControl*>(self)->ViewChanged(sender));
}

std::u16string Text(int32_t index) {
    CStr text;
    TStringList(kStrListSymbolDescription, nullptr).GetString(index, &text);
    return text.ToUTF16();
}

// Takes the highest four bits first and keeps leading zeros, so the result has four digits: 0x00E9
// gives 0, 0, E, 9 and so "00E9".
std::u16string Hex4(uint16_t ch) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string out;
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kDigits[(ch >> shift) & 0xF]);
    return out;
}

// The digits are plain ASCII, so each char can be widened to a UTF-16 unit as it is.
std::u16string Decimal(uint32_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// The preferences' node of the settings (one reference), made when missing; null without
// the runtime service.
IMutableDictionary* AcquireSettings(IRuntimeService** runtimeOut, INameAtoms** atomsOut) {
    // The two out parameters are written only on the way to success. Callers must set them to null
    // beforehand, because an early return leaves them untouched.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<IRuntimeService> runtime(static_cast<IRuntimeService*>(
        registry->AcquireService(kRuntimeServiceId, IID_IRuntimeService)));
    if (!runtime) return nullptr;
    TempRef<INameAtoms> atoms(
        static_cast<INameAtoms*>(runtime->AcquirePreferenceKeys(IID_INameAtoms)));
    // The program's own atoms stand in when the runtime service has none for the preference keys.
    if (!atoms) atoms.Attach(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    TempRef<IMutableDictionary> root(
        static_cast<IMutableDictionary*>(runtime->AcquirePreferences(IID_IMutableDictionary)));
    if (!atoms || !root) return nullptr;
    auto* node = static_cast<IMutableDictionary*>(root->SetNew(
        atoms->Atomize(kSettingsNode), kCollectionKindDictionary, IID_IMutableDictionary, false));
    if (!node) return nullptr;
    // The TempRefs give up their references on return, so the caller gets one of its own for the
    // runtime and, below, for the atoms, and has to release both.
    runtime->AddRef();
    *runtimeOut = runtime.Get();
    atoms->AddRef();
    *atomsOut = atoms.Get();
    return node;
}

// The font instance of the service's default for documents (one reference), or null.
IVLUnknown* AcquireDefaultFont() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    // The service is asked for only when it is registered; without it the panel simply has no
    // default font.
    if (!registry || !registry->IsServiceRegistered(TPX::kFontServiceId)) return nullptr;
    TempRef<TPX::IFontServiceForInstanceCollection> fonts(
        static_cast<TPX::IFontServiceForInstanceCollection*>(registry->AcquireService(
            TPX::kFontServiceId, TPX::IID_IFontServiceForInstanceCollection)));
    return fonts ? fonts->AcquireDefaultFontInstance(TPX::IID_IFontAccess, nullptr) : nullptr;
}

// The number typed with Alt for a code of the Windows code page: a 0, then the code.
std::u16string AltCode(uint32_t code) {
    // The leading 0 is part of what the user types: 233 gives "0233" and 65 gives "065".
    std::u16string typed = Decimal(code);
    typed.insert(typed.begin(), u'0');
    return typed;
}

// The second unit ends the string, so the value holds one UTF-16 unit. The no-symbol value is not
// singled out here and goes out as a character like the others.
void SetCharString(TValue* out, uint16_t ch) {
    const char16_t units[2] = {static_cast<char16_t>(ch), 0};
    TempRef<CStr> text(new CStr(units));
    out->Set(text.Get(), kCStrClassTag);
}

} // namespace

std::u16string SymbolKeyboardCode(uint16_t ch) {
    // In these two ranges windows-1252 and Unicode use the same numbers, so no converter is
    // needed: é is 233 in both and gives "0233".
    if (ch <= 127 || (ch >= 160 && ch <= 255)) return AltCode(ch);
    TempRef<IUnicodeConversion> conversion(AcquireUnicodeInterface<IUnicodeConversion>());
    if (!conversion) return std::u16string();
    try {
        CStr name(u"windows-1252");
        TempRef<IUnicodeConverter> converter(static_cast<IUnicodeConverter*>(
            conversion->AcquireConverter(&name, IID_IUnicodeConverter)));
        if (!converter) return std::u16string();
        uint8_t bytes[4] = {};
        // Only a single byte from 128 to 159 counts. The euro sign U+20AC converts to byte 128 and
        // gives "0128", while a replacement such as '?' (63) falls outside the range and gives no
        // code.
        if (converter->FromUnicodeChar(ch, bytes, sizeof bytes) == 1 && bytes[0] >= 128 &&
            bytes[0] <= 159)
            return AltCode(bytes[0]);
    } catch (CException* e) {
        // A failed conversion counts as no keyboard code, so the description loses that part and
        // nothing else.
        e->Release();
    }
    return std::u16string();
}

void CCharacterPanelControl::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCharacterPanelControl), nullptr);
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &PanelChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
    // The three commands share one handler; FavoriteCommand tells them apart by the message's tag.
    for (uint32_t tag :
         {kMsgAssignFavoriteShortcut, kMsgRemoveFavoriteShortcut, kMsgDeleteFavorite})
        RegisterMessageMethod(&sClass, tag, &FavoriteCommandHandler);
}

// Settles which character is meant, then deletes it, removes its shortcut or gives it a new one.
// Errors thrown by the favourites object pass through to the sender.
int32_t CCharacterPanelControl::FavoriteCommand(TMessage* message) {
    if (!message) return kStatusNotHandled;
    // A query is answered before the favourites are looked at, so it gets 0 even when there are
    // none.
    if (message->IsQuery()) return 0;
    if (!favorites) return kStatusNotAvailable;
    // The favourite the message names by its text, else the palette's chosen one.
    uint16_t ch = chosenFavorite;
    TempRef<TValue> named(message->LookupElement(kElemFavoriteNamed));
    // Only a text payload replaces the chosen favourite. A text without any units gives kNoSymbol,
    // which matches no favourite, so the command is refused and does not fall back to the chosen
    // one.
    if (named && !named->IsEmpty() && CObject::IsA(named->ObjectPayload(), kCStrClassTag)) {
        TempRef<CStr> text(named->AcquireStr());
        const std::u16string units = text ? text->ToUTF16() : std::u16string();
        ch = units.empty() ? kNoSymbol : units[0];
    }
    const int32_t index = favorites->IndexOf(ch);
    // The low four bits are masked off before the comparison: a tag of 0x123832 would count as
    // 0x123830. The three command tags all end in a zero digit, so they stay distinct.
    const uint32_t tag = message->MessageTag() & ~0xFu;
    // Deleting goes by character and finds its own record, so it comes before the test of the
    // index that the shortcut commands need.
    if (tag == kMsgDeleteFavorite) {
        if (!favorites->DeleteFavorite(ch)) return kStatusNotAvailable;
        ReportChange();
        return 0;
    }
    if (index < 0) return kStatusNotAvailable;
    if (tag == kMsgRemoveFavoriteShortcut) {
        favorites->RemoveShortcut(index);
        ReportChange();
        return 0;
    }
    // The keys the user presses; none, or the dialog closed, changes nothing.
    TCapturedKey key;
    if (!gCaptureShortcutKey || !gCaptureShortcutKey(&key)) return 0;
    TFavoriteShortcut keys;
    keys.modifiers = key.modifiers;
    keys.keyCode = key.key;
    // A character beyond one byte becomes 0, which AssignShortcut takes as no character and then
    // checks the key code alone.
    const uint8_t character = key.character < 0x100 ? static_cast<uint8_t>(key.character) : 0;
    // The result is false when no keys were given, and keys already in use raise an error, so a
    // change is reported only after the shortcut was stored.
    if (favorites->AssignShortcut(index, keys, character)) ReportChange();
    return 0;
}

CCharacterPanelControl::CCharacterPanelControl() {
    try {
        // This constructor throws when a service or the preferences are missing. The pointer then
        // stays null, and later uses of it test for that.
        favorites = new CFavoriteCharControl;
    } catch (CException* e) {
        // Without the preferences the palette still shows and types characters.
        e->Release();
        favorites = nullptr;
    }
    // The font of the text the user works in.
    if (CObject* selection = gModelessSelTargeteer.TargetObject()) {
        try {
            TValue value;
            const TToken& token = gModelessSelTargeteer.TargetPiece();
            // A negative status means the selection has no such property. The font is then left
            // null for the default further down.
            if (selection->GetProperty(kPropSymbolFont, &value, token.PartCode(), false) >= 0 &&
                !value.IsEmpty())
                font = value.AcquireInterface(TPX::IID_IFontAccess);
        } catch (CException* e) {
            e->Release();
        }
    }
    LoadSettings();
    // The default is fetched only when the selection supplied no font, so the text the user works
    // in takes precedence.
    if (!font) font = AcquireDefaultFont();
    // Makes the panel findable by its class tag; the destructor withdraws the entry.
    if (gApplication) gApplication->RegisterObject(kCCharacterPanelControlClassTag, this);
}

CCharacterPanelControl::~CCharacterPanelControl() {
    try {
        // Saved while the state is still whole. The catch matters because an exception that left a
        // destructor would end the program.
        SaveSettings();
    } catch (CException* e) {
        e->Release();
    }
    // Cleared before anything is detached, so the rest of the teardown cannot call back into the
    // palette's texts.
    changeHook = nullptr;
    if (goneHook) {
        // The hook is moved out before the call, so it cannot run a second time and its function
        // object lives until the call ends, even if the hook changes goneHook.
        std::function<void()> gone = std::move(goneHook);
        goneHook = nullptr;
        gone();
    }
    // Both views have to forget this observer, since their later change messages would otherwise
    // go to a destroyed object.
    AttachSymbolView(nullptr);
    AttachFavoritesView(nullptr);
    // Withdrawn only if the entry is still this object, so a panel registered later under the same
    // tag keeps its place.
    if (gApplication && gApplication->RegisteredObject(kCCharacterPanelControlClassTag) == this)
        gApplication->UnRegisterObject(kCCharacterPanelControlClassTag);
    if (favorites) favorites->Release();
    if (font) font->Release();
}

void CCharacterPanelControl::LoadSettings() {
    IRuntimeService* runtime = nullptr;
    INameAtoms* atoms = nullptr;
    TempRef<IMutableDictionary> node(AcquireSettings(&runtime, &atoms));
    // Takes over the references AcquireSettings handed out, so each exit below releases them. Both
    // are null when the settings could not be reached.
    TempRef<IRuntimeService> holdRuntime(runtime);
    TempRef<INameAtoms> holdAtoms(atoms);
    if (!node) return;
    // The field starts as true and keeps that value only when the settings node cannot be reached.
    useSpecificFont = node->GetBoolean(atoms->Atomize(kSettingShowFont), false);
    if (current == kNoSymbol) {
        const int32_t saved = node->GetInteger(atoms->Atomize(kSettingUnicode), kNoSymbol);
        // The range is checked before the value is narrowed: 0x10041 would otherwise turn into
        // 0x41, an A. Control codes below 0x20 are dropped as well, so 0x1F gives no symbol.
        current = saved < 0x20 || saved > 0xFFFF ? kNoSymbol : static_cast<uint16_t>(saved);
    }
}

void CCharacterPanelControl::SaveSettings() {
    IRuntimeService* runtime = nullptr;
    INameAtoms* atoms = nullptr;
    TempRef<IMutableDictionary> node(AcquireSettings(&runtime, &atoms));
    TempRef<IRuntimeService> holdRuntime(runtime);
    TempRef<INameAtoms> holdAtoms(atoms);
    if (!node) return;
    // Opens an edit bracket that must be closed on every path, which is why the catch closes it
    // before it throws again.
    runtime->EditPreferences(true);
    try {
        node->SetBoolean(atoms->Atomize(kSettingShowFont), useSpecificFont, false);
        node->SetInteger(atoms->Atomize(kSettingUnicode), current, false);
    } catch (...) {
        runtime->EditPreferences(false);
        throw;
    }
    runtime->EditPreferences(false);
}

// Observers hear of the change before the hook does, so the hook runs after their updates. Callers
// set the new state first, because both may read the panel at once.
void CCharacterPanelControl::ReportChange() {
    Changed(0, true);
    if (changeHook) changeHook();
}

void CCharacterPanelControl::AttachSymbolView(CSymbolSelectView* view) {
    if (view == symbolView) return;
    if (symbolView) symbolView->RemoveObserver(this);
    symbolView = view;
    // Detaching ends here without a report; only a newly attached grid causes one.
    if (!symbolView) return;
    symbolView->AddObserver(this);
    // The panel's state is pushed into the grid, not read from it, so a new grid opens at the
    // character the panel already had.
    TValue character;
    SetCharString(&character, current);
    symbolView->SetProperty(kPropSymbolCharacter, &character, nullptr);
    TValue alt(kTypeBoolean, alternate ? 1 : 0);
    symbolView->SetProperty(kPropSymbolAlternate, &alt, nullptr);
    // The title, the block mode and the grid flag depend on whether a grid is attached, so
    // observers must read them again even if the character is the same.
    ReportChange();
}

bool CCharacterPanelControl::BlockMode() const {
    return symbolView && symbolView->BlockMode();
}

// Only the two attached views are listened to. Each branch stays silent when the values read equal
// the stored ones, which keeps an echo of the panel's own SetProperty calls from being reported
// again.
int32_t CCharacterPanelControl::ViewChanged(CObject* sender) {
    // The favourites' row: its selection is the chosen favourite.
    if (sender && sender == favoritesView && CObject::TestZombie(favoritesView)) {
        const uint16_t ch =
            favoritesView->SelectedRow() ? favoritesView->SelectedChar() : kNoSymbol;
        if (ch == chosenFavorite) return 0;
        chosenFavorite = ch;
        ReportChange();
        return 0;
    }
    if (!symbolView || sender != symbolView) return 0;
    // Row 0 means that nothing is selected, so the view's character is not read then.
    const uint16_t ch = symbolView->SelectedRow() ? symbolView->SelectedChar() : kNoSymbol;
    const bool alt = symbolView->Alternate();
    if (ch == current && alt == alternate) return 0;
    // Both fields are stored before the single report, so an observer does not see the new
    // character with the old flag.
    current = ch;
    alternate = alt;
    ReportChange();
    return 0;
}

void CCharacterPanelControl::AttachFavoritesView(CSymbolSelectView* view) {
    if (view == favoritesView) return;
    // The row is zombie-held: it may go with its window before the panel does.
    if (favoritesView) {
        // A view that is already gone can no longer be asked to drop its observer, but the hold on
        // it has to be given back in either case.
        if (CObject::TestZombie(favoritesView)) favoritesView->RemoveObserver(this);
        CObject::ZombieFree(favoritesView);
    }
    favoritesView = view;
    if (!favoritesView) return;
    // The hold lets ViewChanged and a later detach test whether the view still lives before they
    // call it.
    favoritesView->ZombieHold();
    favoritesView->AddObserver(this);
}

void CCharacterPanelControl::SetFont(IVLUnknown* newFont) {
    if (!newFont || newFont == font) return;
    // The stored pointer is the font's IFontAccess interface, so the comparison is repeated with
    // that interface: the same font may arrive through another one. An object without it leaves
    // the present font in place.
    TempRef<IVLUnknown> access(newFont->AcquireInterface(TPX::IID_IFontAccess));
    if (!access || access.Get() == font) return;
    if (font) font->Release();
    font = access.Get();
    // The panel needs a reference of its own, since the one held by access ends with this method.
    font->AddRef();
    ReportChange();
}

void CCharacterPanelControl::SetUseSpecificFont(bool use) {
    if (use == useSpecificFont) return;
    useSpecificFont = use;
    ReportChange();
}

bool CCharacterPanelControl::Showable() const {
    if (current == kNoSymbol || !IsPrintableSymbol(current)) return false;
    // A private use character has no meaning shared between fonts. In block mode it therefore
    // counts as showable only when the panel's font is in use and has a glyph for it.
    if (IsPrivateUse(current) && BlockMode())
        return useSpecificFont && font && HasGlyph(font, current, nullptr);
    return true;
}

std::u16string CCharacterPanelControl::Description() const {
    if (current == kNoSymbol) return std::u16string();
    // For é the first line holds the label followed by "00E9 (233)".
    std::u16string out = Text(kTextCode) + Hex4(current) + u" (" + Decimal(current) + u")";
    if (!Showable()) {
        out.push_back(kLineBreak);
        TempRef<IUnicodeService> service(AcquireUnicodeInterface<IUnicodeService>());
        // Category 0 stands for an absent service and leads to the unassigned text below. Private
        // use is tested before the category, so it gets its own text either way.
        const uint16_t category = service ? service->GeneralCategory(current) : 0;
        out += IsPrivateUse(current) ? Text(kTextPrivateUse)
               : category == 0 || category == kCategoryUnassigned || category == kCategorySurrogate
                   ? Text(kTextUnassigned)
                   : Text(kTextNotPrintable);
        return out;
    }
    if (const std::u16string code = SymbolKeyboardCode(current); !code.empty())
        out += kKeyboardGap + Text(kTextKeyboard) + code;
    // A name takes precedence, and the private use text fills in only when there is none. A
    // character with neither gets no line here.
    const std::u16string name = SymbolName(current);
    if (!name.empty()) {
        out.push_back(kLineBreak);
        out += Text(kTextName) + name;
    } else if (IsPrivateUse(current)) {
        out.push_back(kLineBreak);
        out += Text(kTextPrivateUse);
    }
    // The font the character is shown in.
    try {
        const bool usePanelFont = font && (!BlockMode() || useSpecificFont);
        // The panel's font is given an extra reference first, so that shown owns one in both cases
        // and can release it without touching the panel's.
        TempRef<IVLUnknown> shown(usePanelFont ? (font->AddRef(), font) : AcquireInterfaceFont());
        // When the font has no glyph for the character, the fallback font is named instead, so the
        // text tells which font really draws it.
        if (shown && !HasGlyph(shown.Get(), current, nullptr)) {
            TempRef<IVLUnknown> fallback(AcquireFallbackFont(shown.Get(), current));
            if (fallback) shown = fallback;
        }
        // Read before the line break is added, so a failure here leaves the earlier lines without
        // an empty one after them.
        const std::u16string fontName = FontName(shown.Get());
        out.push_back(kLineBreak);
        out += fontName.empty() ? Text(kTextNoFontName) : Text(kTextFont) + fontName;
    } catch (CException* e) {
        e->Release();
    }
    return out;
}

int32_t CCharacterPanelControl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                            bool flag) {
    switch (tag) {
    case kPropSymbolFont:
        // In block mode the font has no part unless the user asked for it, and the caller is told
        // so with a status of its own.
        if (!useSpecificFont && BlockMode()) return kStatusFontNotUsed;
        // Without a font the question goes on to the base class after the switch.
        if (!font) break;
        out->Set(font);
        return 0;
    case kPropSymbolBlockMode:
        out->Set(kTypeBoolean, BlockMode() ? 1 : 0);
        return 0;
    case kPropSymbolDescription: {
        const std::u16string text = Description();
        TempRef<CStr> string(new CStr(text.c_str()));
        out->Set(string.Get(), kCStrClassTag);
        return 0;
    }
    case kPropSymbolCharacter:
        SetCharString(out, current);
        return 0;
    case kPropSymbolIsGrid:
        out->Set(kTypeBoolean, symbolView ? 1 : 0);
        return 0;
    case kPropSymbolAlternate:
        out->Set(kTypeBoolean, alternate ? 1 : 0);
        return 0;
    case kPropSymbolShowable:
        out->Set(kTypeBoolean, Showable() ? 1 : 0);
        return 0;
    case kPropSymbolUseFont:
        // Outside block mode the font is in use whatever the setting says; only in block mode does
        // useSpecificFont decide.
        out->Set(kTypeBoolean, !BlockMode() || useSpecificFont ? 1 : 0);
        return 0;
    case kPropSymbolPanelTitle: {
        CStr title;
        TStringList(kStrListSymbolPanel, nullptr).GetString(symbolView ? 1 : 2, &title);
        TempRef<CStr> string(CStr::Create(title));
        out->Set(string.Get(), kCStrClassTag);
        return 0;
    }
    default:
        break;
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

int32_t CCharacterPanelControl::SetProperty(uint32_t tag, const TValue* value,
                                            const TValue* parameter) {
    if (value && tag == kPropSymbolFont) {
        TempRef<IVLUnknown> given(value->AcquireInterface(TPX::IID_IFontAccess));
        // SetFont takes its own reference, so the one held by given can end here. A value without
        // a font changes nothing, and the status is the same.
        if (given) SetFont(given.Get());
        return kStatusChanged;
    }
    if (value && tag == kPropSymbolUseFont) {
        SetUseSpecificFont(value->GetBoolean());
        return 0;
    }
    return CObject::SetProperty(tag, value, parameter);
}
