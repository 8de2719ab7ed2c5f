/*
 * Reads a printer's paper sources from its PPD and turns a chosen one into setup code for the job.
 * ReadPPDInputSlots sends a request whose key object fills the list, passing over entries that
 * fail the checks on name and code. InputSlotSetup then inserts name and code as they stand, so it
 * relies on those checks.
 */
#include "print/ppd/ppd_input_slots.h"

#include "core/strings/str.h"

#include <algorithm>

namespace {

constexpr char kInputSlotKey[] = "InputSlot";
constexpr char kDefaultInputSlotKey[] = "DefaultInputSlot";

std::string TextOf(CStr* text) {
    return text ? text->ToUTF8() : std::string();
}

// A source's name goes into a comment line: one word of printable characters.
bool IsSourceName(const std::string& name) {
    if (name.empty() || name.size() > kLongestInputSlotName) return false;
    // "Upper" passes and "Upper Tray" fails on its space. Bytes outside ASCII fail whether char is
    // signed or not.
    return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// Code that would end the feature, or a line that reads as the document's own structure, is not
// the printer's code for a source.
bool IsSourceCode(const std::string& code) {
    if (code.empty() || code.size() > kLongestInputSlotCode) return false;
    if (code.find('\0') != std::string::npos) return false;
    for (size_t at = 0; at < code.size();) {
        // Leading blanks are skipped, so an indented "%%" is refused as well; one further along a
        // line passes.
        const size_t start = code.find_first_not_of(" \t", at);
        if (start != std::string::npos && code.compare(start, 2, "%%") == 0) return false;
        const size_t end = code.find_first_of("\r\n", at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return true;
}

} // namespace

TPPDInputSlotKey::TPPDInputSlotKey(std::vector<TPPDInputSlot>* slots)
    : TPPDKey(kInputSlotKey), slots(slots) {}

bool TPPDInputSlotKey::Notify(TPPDObject*) {
    if (!slots) return false;
    if (slots->size() >= kMostInputSlots) return false;
    CStr option, translation, value;
    TPPDInputSlot slot;
    slot.option = TextOf(GetOption(&option));
    if (!IsSourceName(slot.option)) return true;
    // Only stored sources are compared, so an entry refused for its code leaves its option open to
    // a later line.
    for (const TPPDInputSlot& known : *slots)
        if (known.option == slot.option) return true;
    // The length is checked before the value is fetched; IsSourceCode checks it again on the
    // converted text, whose byte count can differ.
    if (ValueLength() < 0 || static_cast<size_t>(ValueLength()) > kLongestInputSlotCode)
        return true;
    slot.code = TextOf(GetValue(&value));
    if (!IsSourceCode(slot.code)) return true;
    CStr* shown = GetOptTrans(&translation);
    slot.name = shown && !shown->IsEmpty() ? shown->ToUTF16() : option.ToUTF16();
    slots->push_back(std::move(slot));
    return true;
}

std::vector<TPPDInputSlot> ReadPPDInputSlots(TPPDParser* parser, std::string* defaultOption) {
    std::vector<TPPDInputSlot> slots;
    if (defaultOption) defaultOption->clear();
    if (!parser) return slots;
    TPPDRequest* request = parser->CreateRequest();
    // The pointer is kept because the default's value is read from this key after Send.
    auto* defaultKey = new TPPDKey(kDefaultInputSlotKey);
    request->AddKey(defaultKey);
    request->AddKey(new TPPDInputSlotKey(&slots));
    request->Send();
    CStr value;
    const std::string named = TextOf(defaultKey->GetValue(&value));
    // The default is not looked up in the list, so it may name a source that was passed over.
    if (defaultOption && IsSourceName(named)) *defaultOption = named;
    return slots;
}

std::string InputSlotSetup(const TPPDInputSlot& slot) {
    std::string code = slot.code;
    // Without a line end, "%%EndFeature" would be joined to the last line of the code.
    if (!code.empty() && code.back() != '\n' && code.back() != '\r') code += '\n';
    // The bracket sets a mark, `stopped` catches an error in the code, and `cleartomark` removes
    // its result and anything the code left on the stack.
    return "[{\n%%BeginFeature: *InputSlot " + slot.option + "\n" + code +
           "%%EndFeature\n} stopped cleartomark\n";
}
