// Test fixtures for menu elements: a site that keeps the entries an element makes (kind, text,
// shortcut, enabled state, mark, what choosing them performs) and counts the calls, and a
// command that answers its information from a script of entries and counts the questions.
#pragma once

#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "ui/menus/menu_element.h"

#include <algorithm>
#include <string>
#include <vector>

// Stands on both ends of a menu element, so a test can script the command behind it and read back
// the menu it builds. Take hands the site to the element, whose calls then edit one vector of
// entries. Positions count from 1, and Insert and At turn them into vector indexes. Choose goes
// back through the element with the entry's value index. On the other end CScriptedCommand answers
// GetInfo from public fields that a test sets directly, and Perform stores what reached it.
class TRecordingMenuSite final : public Sorvex::ISorvexMenuElementSite {
public:
    enum class Kind { kText, kSeparator, kSubMenu, kCustom };
    struct Entry {
        Kind kind = Kind::kText;
        std::string text;
        std::string shortcut;
        bool enabled = true;
        int16_t mark = 0;
        // Kept from the insert or from RegisterItemCommand, and handed back unchanged by Choose.
        int16_t valueIndex = 0;
        // Set by InsertItem and RegisterItemCommand only. Separators, sub-menus and custom items
        // start out false.
        bool performs = false;
        IVLUnknown* held = nullptr; // the sub-menu or handler (counted)
    };

    ~TRecordingMenuSite() { Clear(); }
    // Gives back the references the entries hold. The counters inserts and textSets keep running,
    // so a test that clears midway has to compare differences.
    void Clear() {
        for (Entry& e : entries)
            if (e.held) e.held->Release();
        entries.clear();
    }

    // Attaches the element with cookie 1.
    void Take(Sorvex::ISorvexMenuElement* element) {
        // Kept as a plain pointer without a reference, so the element must still be alive whenever
        // Choose is called.
        this->element = element;
        element->SetSite(this, kCookie, nullptr);
    }
    // Performs entry `position` as the menu handler does for a chosen entry.
    void Choose(int32_t position, CObject* owner, uint16_t contextBit = 0x10) {
        // Position 0 or one past the end makes at() throw std::out_of_range instead of reading a
        // wrong entry; 0 - 1 becomes a huge size_t.
        const Entry& e = entries.at(static_cast<size_t>(position - 1));
        TempRef<ICommandPerform> perform(
            static_cast<ICommandPerform*>(element->AcquireInterface(IID_ICommandPerform)));
        // An element that doesn't offer ICommandPerform makes the choice a silent no-op, so a test
        // should check the effect and not just the call.
        if (perform) perform->Perform(owner, nullptr, e.valueIndex, contextBit);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        // A custom item arrives without a text, so it shows up as an empty string unless
        // SetItemText gave it one.
        for (const Entry& e : entries)
            out.push_back(e.kind == Kind::kSeparator ? "-" : e.text);
        return out;
    }
    std::vector<int16_t> Marks() const {
        std::vector<int16_t> out;
        for (const Entry& e : entries)
            out.push_back(e.mark);
        return out;
    }
    std::vector<bool> Enabled() const {
        std::vector<bool> out;
        for (const Entry& e : entries)
            out.push_back(e.enabled);
        return out;
    }

    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // The counts are fixed and Release never deletes: the test owns the site, typically as a
    // local, and its scope ends the site's life.
    int32_t AddRef() override { return 2; }
    int32_t Release() override { return 1; }

    IVLUnknown* AcquireMenu(Sorvex::TMenuCookie, const TGUID&, int32_t* position) override {
        if (position) *position = 1;
        return nullptr;
    }
    int32_t ItemCount(Sorvex::TMenuCookie) override { return static_cast<int32_t>(entries.size()); }
    void InsertItem(Sorvex::TMenuCookie, int32_t position, const TValue*, int16_t valueIndex,
                    const CStr* text, int32_t, const CStr* shortcut) override {
        ++inserts;
        Entry& e = Insert(position);
        e.text = text ? text->ToUTF8() : "";
        e.shortcut = shortcut ? shortcut->ToUTF8() : "";
        e.valueIndex = valueIndex;
        e.performs = true;
    }
    void InsertSubMenu(Sorvex::TMenuCookie, int32_t position, IVLUnknown* menu, const CStr* text,
                       int32_t) override {
        ++inserts;
        Entry& e = Insert(position);
        e.kind = Kind::kSubMenu;
        e.text = text ? text->ToUTF8() : "";
        // The entry takes its own reference, which Clear or RemoveItems gives back. Entry has no
        // destructor that would do so.
        if (menu) menu->AddRef();
        e.held = menu;
    }
    void InsertSeparator(Sorvex::TMenuCookie, int32_t position) override {
        ++inserts;
        Insert(position).kind = Kind::kSeparator;
    }
    void InsertCustomItem(Sorvex::TMenuCookie, int32_t position, const TValue*, int16_t valueIndex,
                          IVLUnknown* handler) override {
        ++inserts;
        Entry& e = Insert(position);
        e.kind = Kind::kCustom;
        e.valueIndex = valueIndex;
        if (handler) handler->AddRef();
        e.held = handler;
    }
    void RemoveItems(Sorvex::TMenuCookie, int32_t position, int32_t count) override {
        const auto n = static_cast<int32_t>(entries.size());
        // A position below 1 is raised to 1 before the count is applied, so position -1 with count
        // 2 removes entries 1 and 2.
        const int32_t first = std::max(position, 1);
        if (count < 1 || first > n) return;
        // Cuts the range off at the last entry. With five entries, position 4 and count 10, first
        // is 4 and end is 5, so indexes 3 and 4 go.
        const int32_t end = std::min(n, first - 1 + count);
        // The releases must come before the erase, which would drop the held pointers.
        for (int32_t k = first - 1; k < end; ++k)
            if (entries[static_cast<size_t>(k)].held) entries[static_cast<size_t>(k)].held->Release();
        entries.erase(entries.begin() + (first - 1), entries.begin() + end);
    }
    void EnableItem(Sorvex::TMenuCookie, int32_t position, bool enabled) override {
        if (Entry* e = At(position)) e->enabled = enabled;
    }
    void SetItemText(Sorvex::TMenuCookie, int32_t position, const CStr* text) override {
        // Counted before the lookup, so a call for a position that doesn't exist counts too.
        ++textSets;
        if (Entry* e = At(position)) e->text = text ? text->ToUTF8() : "";
    }
    CStr* GetItemText(Sorvex::TMenuCookie, int32_t, CStr*) override { return nullptr; }
    void SetItemOption(Sorvex::TMenuCookie, int32_t, int32_t) override {}
    void SetItemMark(Sorvex::TMenuCookie, int32_t position, int16_t mark) override {
        if (Entry* e = At(position)) e->mark = mark;
    }
    void SetItemMarkChar(Sorvex::TMenuCookie, int32_t, char16_t) override {}
    // Leaves the recorded marks alone; a mark stays until SetItemMark overwrites it or its entry
    // goes.
    void ClearItemMarks(Sorvex::TMenuCookie, int32_t, int32_t) override {}
    void SetItemShortcut(Sorvex::TMenuCookie, int32_t position, const CStr* shortcut) override {
        if (Entry* e = At(position)) e->shortcut = shortcut ? shortcut->ToUTF8() : "";
    }
    void SetItemIcon(Sorvex::TMenuCookie, int32_t, IVLUnknown*) override {}
    void RegisterItemCommand(Sorvex::TMenuCookie, int32_t position, const TValue*,
                             int16_t valueIndex) override {
        // Changes an existing entry in place and keeps its kind and text, so an entry of another
        // kind can become one that performs.
        if (Entry* e = At(position)) {
            e->performs = true;
            e->valueIndex = valueIndex;
        }
    }

    static constexpr Sorvex::TMenuCookie kCookie = 1;
    Sorvex::ISorvexMenuElement* element = nullptr;
    std::vector<Entry> entries;
    int32_t inserts = 0;
    int32_t textSets = 0;

private:
    // Clamps the position to 1..n+1. With three entries, position 0 inserts at the front and
    // position 99 appends at index 3. The returned reference holds only until the vector changes
    // again, so callers fill the entry at once.
    Entry& Insert(int32_t position) {
        const auto n = static_cast<int32_t>(entries.size());
        const int32_t at = std::clamp(position, 1, n + 1) - 1;
        return *entries.insert(entries.begin() + at, Entry{});
    }
    // Gives null outside 1..size, which turns the setters into no-ops for a bad position.
    Entry* At(int32_t position) {
        if (position < 1 || position > static_cast<int32_t>(entries.size())) return nullptr;
        return &entries[static_cast<size_t>(position - 1)];
    }
};

// A command that answers from its script: its title, flags, mark and shortcut, the entries of
// its list (name, mark, sub-command) and its availability; it counts the questions and keeps
// what it was performed with.
class CScriptedCommand : public CCommand {
public:
    struct TEntry {
        std::string name;
        uint16_t mark = 0;
        CCommand* sub = nullptr; // not counted
    };

    CScriptedCommand() { SetCommandTag(0x7FF004); }

    int32_t Available(CObject*) override { return available ? 1 : 0; }
    void GetInfo(CObject*, TCommandInfo* info) override {
        ++queries;
        if (info->name) ++nameQueries;
        if (info->contextFlags & 0x0080) info->contextFlags |= 0x0100;
        const int16_t item = info->item;
        // Item 0 asks about the command itself, -1 about the mixed state, and 1 upwards about the
        // list entries. Any other item is counted in queries but gets no answer.
        if (item == 0) {
            info->kind = flags;
            // Adds to the caller's base instead of replacing it: base 0 with three entries and two
            // cells gives 5. Items 4 and 5 then have no scripted entry and stay unanswered.
            info->itemBase = static_cast<int16_t>(info->itemBase + entries.size() + cells);
            // With nameChanges on, the running count makes each title differ: "Title1" on a first
            // question, "Title2" if the next one is for the title too. Questions about entries
            // advance the count as well.
            Name(info, title + (nameChanges ? std::to_string(queries) : ""));
            if (info->state) *info->state = mark;
            if (info->shortcut) *info->shortcut = CStr(shortcut.c_str());
            if (grid && (info->requestKind == kInfoListForm || info->requestKind == kInfoGridForm))
                info->gridPart = grid;
        } else if (item == -1) {
            Name(info, "Mixed");
            if (info->state) *info->state = mixedMark;
        } else if (item > 0 && item <= static_cast<int16_t>(entries.size())) {
            const TEntry& e = entries[static_cast<size_t>(item - 1)];
            // An empty name leaves the caller's name value untouched rather than clearing it.
            if (!e.name.empty()) Name(info, e.name + (nameChanges ? "'" : ""));
            if (info->state) {
                // Counts marks asked for list entries only, not those of the title or the mixed
                // state.
                ++markQueries;
                *info->state = e.mark;
            }
        }
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == 0x6A1CA && parameter) {
            const int32_t i = parameter->GetIndex();
            // The index counts from 1. An index out of range and an entry without a sub-command
            // are refused alike.
            if (i < 1 || i > static_cast<int32_t>(entries.size()) || !entries[i - 1].sub)
                return kStatusRefused;
            out->Set(entries[static_cast<size_t>(i - 1)].sub, kCCommandClassTag);
            return 0;
        }
        return CCommand::GetProperty(tag, out, parameter, flag);
    }
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t) override {
        ++performs;
        performedContext = context;
        performedItem = item;
        // -1 stands for a call without a parameter, so a test that passes -1 itself can't tell the
        // two apart.
        performedValue = parameter ? parameter->GetInt32() : -1;
        return 0;
    }
    // The state changed: the seed moves on.
    void Touch() { ++uiSeed; }

    bool available = true;
    uint16_t flags = 0;
    uint16_t mark = 0;
    uint16_t mixedMark = 0;
    int32_t cells = 0;
    // Not counted, and handed out only for the list-form and grid-form requests about item 0.
    Sorvex::ISorvexGridUI* grid = nullptr;
    bool nameChanges = false;
    std::string title = "Title";
    std::string shortcut;
    std::vector<TEntry> entries;
    int32_t queries = 0, nameQueries = 0, markQueries = 0, performs = 0;
    CObject* performedContext = nullptr;
    int16_t performedItem = 0;
    int32_t performedValue = 0;

private:
    static void Name(TCommandInfo* info, const std::string& text) {
        // The caller didn't ask for a name, so no string is made.
        if (!info->name) return;
        TempRef<CStr> s(new CStr(text.c_str()));
        // Declared after s, so it is destroyed first, while the string is still referenced.
        TValue v(s.Get(), kTypeCStr);
        info->name->Set(&v, false);
    }
};
