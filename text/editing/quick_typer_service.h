// The quick typer: the user's AutoText list of short keys and the longer texts (results) they
// stand for, kept in an XML property list of the preference folder. Typed into a text as an
// inline composition (the quick-typing state and its platform driver), a key becomes its result,
// or, in the form U followed by four hexadecimal digits, the character of that code. The
// application-wide service answers expansions, edits the list under its rules and writes the
// file at shut-down when the list changed; it is also the input-method service that gives a
// text its quick-typing context.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "text/editing/input_method.h"

#include <cstdint>
#include <string>

class CObject;
class CStr;
class TValue;

// Another entry already has this key.
constexpr int32_t kStatusQTDuplicateKey = static_cast<int32_t>(0x80127018);
// The key or the result holds a character that is not allowed.
constexpr int32_t kStatusQTBadCharacter = static_cast<int32_t>(0x80127028);
constexpr int32_t kStatusQTEmptyKey = static_cast<int32_t>(0x80127038);
constexpr int32_t kStatusQTEmptyResult = static_cast<int32_t>(0x80127048);
// The key has the reserved form of a Unicode code.
constexpr int32_t kStatusQTUnicodeKey = static_cast<int32_t>(0x80127058);

// The list's columns, as the list object and the palette name them.
constexpr uint32_t kPropQTKey = 0x12702A;
constexpr uint32_t kPropQTResult = 0x12703A;
// The palette's window template.
constexpr uint32_t kQuickTyperPaletteTemplate = 0x11A067;

namespace Sorvex {

// {0B6D4E3A-71C2-4F58-9E0D-3A2C5B7F9D11}
inline constexpr TGUID IID_IQTService = {
    0x0B6D4E3A, 0x71C2, 0x4F58, {0x9E, 0x0D, 0x3A, 0x2C, 0x5B, 0x7F, 0x9D, 0x11}};

class IQTService : public IVLUnknown {
public:
    // A new string with the key's expansion (the caller owns it), or null.
    virtual CStr* Expand(const CStr* key) = 0;
    virtual bool IsUnicodeKey(const CStr* key) = 0;
    virtual bool HasEntry(const CStr* key) = 0;
    // Throws the status codes above for keys and results that break the rules.
    virtual void AddEntry(const CStr* key, const CStr* result, const CStr* beforeKey) = 0;
    // Null leaves the key or the result as it is.
    virtual void ChangeEntry(const CStr* key, const CStr* newKey, const CStr* newResult) = 0;
    // An empty key removes the first entry without a key.
    virtual void RemoveEntry(const CStr* key) = 0;
    // The atoms of "AutoText", "Key" and "Result" (index 0 to 2); 0 for other indexes.
    virtual uint32_t GetAtom(int32_t index) = 0;
    // Puts the list object (the entries as rows with the key and result columns) into `out`.
    virtual int32_t GetListObject(TValue* out) = 0;

protected:
    ~IQTService() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IQTService>) {
    return Sorvex::IID_IQTService;
}

// The quick typer service from the service registry (one reference), or null.
Sorvex::IQTService* AcquireQuickTyperService();

// Character rules of the list: a key's characters are printable and no spaces, a result's are
// printable (the empty text passes both).
bool IsAcceptableQTKey(const CStr& key);
bool IsAcceptableQTResult(const CStr& result);

// What the service needs of the layers above it, installed at start-up (tests install their
// own): where the user's AutoText file and the localized default file lie (empty: none); the
// platform's quick-typing context for a client; opening the palette on a new row to edit.
struct TQuickTyperHooks {
    std::string (*userFile)() = nullptr;
    std::string (*defaultsFile)() = nullptr;
    Sorvex::IIMContext* (*makeContext)(Sorvex::IIMClient* client,
                                       Sorvex::IIMContext* previous) = nullptr;
    void (*editNewRow)(int32_t row) = nullptr;
};
// Installs the hooks whose members are set (all of them, null ones too, with `all`); answers
// all the hooks as they were.
TQuickTyperHooks SetQuickTyperHooks(const TQuickTyperHooks& hooks, bool all = false);

// Makes the service and registers it (as the start-up action does); false when the program's
// name table does not exist yet. Ending it unregisters the service, writes the list when it
// changed and lets the service go. Tests use both; the program's start-up action calls them.
bool StartQuickTyperService();
void EndQuickTyperService();
