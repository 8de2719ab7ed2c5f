// The tab control and its pages: a control that shows a row of tabs over its page area and one
// of its pages at a time, through the platform's tab view (ITabControlImpl). The tabs are the
// entries of its command when it has a list command, else the titles of its pages; choosing a
// tab shows that page and performs the command with the tab's number. A panel page is the
// control a page's template starts with; its views enter it.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>
#include <string>
#include <vector>

class CPanelBox;
class CStrList;
class IPanelPageImpl;
class ITabControlImpl;
struct TResSpec;

constexpr uint32_t kCTabControlClassTag = 0x1C5042;
constexpr uint32_t kCPanelPageClassTag = 0x198842;
// Template formats: a tab control (tag, frame, the template of its first page, the number of
// its pages, the page shown first), a page (tag, frame, title).
constexpr uint32_t kFmtTabControl = 0x1C5040;
constexpr uint32_t kFmtPanelPage = 0x198840;
constexpr uint32_t kElemTabFirstPage = 0x1C501A; // int16: the 'Tmpl' of page 1
constexpr uint32_t kElemTabPageCount = 0x1C502A; // int16: its pages follow it in number
constexpr uint32_t kElemTabShown = 0x1C503A;     // int16: the page shown first (1 unless given)
// A tab control whose tabs are the panels of an embedded panel box: tag, frame, the panel
// family, the box's control flags (optional). It is made under its own constructor tag.
constexpr uint32_t kFmtPanelTabControl = 0x1C5050;
constexpr uint32_t kPanelTabControlConstructor = 0x1C5026;
// The most pages a template's tab control makes.
constexpr int32_t kLargestTabPageCount = 32;

class CPanelPage : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPanelPage(const CObject* owner = nullptr) : CControl(owner) {}

    // Placed into a panel box, the page gets its native page (made once; none registered:
    // 0x80041018).
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // Keyboard navigation enters the page; it holds its controls itself only while it has no
    // native page.
    bool HasFeature(uint32_t feature) override;
    IPanelPageImpl* Impl() const { return impl; }

private:
    IPanelPageImpl* impl = nullptr; // held by the aggregate
};

class CTabControl : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CTabControl(const CObject* owner = nullptr);
    ~CTabControl() override;

    // Makes the pages of `count` 'Tmpl' resources from `firstPage` on, of the resources
    // `context` names (the main program's when none), as the control's sub-views at its page
    // area: at most kLargestTabPageCount, and a template that is missing or fails ends them.
    void MakePages(int16_t firstPage, int32_t count, const TResSpec& context);
    // The tabs' titles: the list command's entries, else the pages' titles.
    std::vector<std::u16string> TabTitles();
    int32_t TabCount() { return static_cast<int32_t>(TabTitles().size()); }
    // The number of pages: the embedded panel box's panels, else the sub-views.
    int32_t PageCount();
    // Embeds a panel box of the family over the whole control: its panels become the pages.
    void MakePanelBox(uint32_t familyTag, uint16_t boxControlFlags);
    CPanelBox* PanelBox() const { return panelBox; }
    // The tab shown (from 1; 0 for none).
    int32_t Selected() const { return selected; }
    // The page of tab n, or null.
    CView* Page(int32_t n);
    // The user chose tab n: the page is shown (the others hidden), the platform's tab view
    // follows and the command is performed with n. A tab that does not exist changes nothing.
    void SelectPage(int32_t n);
    // Shows tab n without performing the command (the start, and the command's own value).
    void ShowPage(int32_t n);
    // The names list, kept up to date by Setup (null before the first).
    CStrList* Names() const { return names; }
    ITabControlImpl* Impl() const { return impl; }

    void Setup(uint16_t flags) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

private:
    void MakeImpl();
    // The names list from the tab titles, given to the platform's tab view.
    void RefreshNames();

    ITabControlImpl* impl = nullptr;
    CPanelBox* panelBox = nullptr; // a sub-view, not counted
    CStrList* names = nullptr;     // counted
    int32_t selected = 0;
};
