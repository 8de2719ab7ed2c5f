// CSPController: the controller of the file-browser window. It owns one panel per entry of the
// settings' panel list, the list of component kinds that the panels offer, and the window's
// panel box, which shows the panels one below the other, each under its title.
#pragma once

#include "core/kernel/object.h"
#include "core/strings/str.h"
#include "ui/views/windows/window_owner.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IMutableArray;
}
class CContainer;
class CSPPanel;
class CSPService;
class CView;
class CWindow;
class TFileSpec;

constexpr uint32_t kCSPControllerClassTag = 0x17F7042;
// The window of the file browser.
constexpr uint32_t kSPWindowTemplate = 0x145D7E7;

// A kind of component the file browser offers.
struct TSPComponentKind {
    uint32_t tag = 0;
    CStr name;
};

class CSPController final : public CObject, public Sorvex::IWindowOwner {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The controller of the window; its panels come from the service's settings (default
    // settings are installed when the panel list cannot be read).
    CSPController(CObject* owner, CWindow* window);
    ~CSPController() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // Sorvex::IWindowOwner
    bool CloseHook(CWindow*) override { return false; }
    void WindowClosed(CWindow* window) override;

    CSPService* Service() const { return service; }
    CWindow* Window() const { return window; }
    int32_t PanelCount() const { return static_cast<int32_t>(panels.size()); }
    CSPPanel* PanelAt(int32_t index) const; // 0-based, null out of range
    CSPPanel* ActivePanel() const { return activePanel; }
    int32_t FavouritesCount() const { return favouritesCount; }

    // The kinds of components offered, sorted by name.
    const std::vector<TSPComponentKind>& ComponentKinds();
    // The name of an offered kind; false when the kind is not offered.
    bool ComponentInfo(uint32_t tag, CStr* name);

    void LoadPanels();
    void InsertPanel(int32_t index);
    void RemovePanel(int32_t index);
    void RemovePanelObject(CSPPanel* panel);
    void PanelChanged(CSPPanel* panel);
    void SetActivePanel(CSPPanel* panel);
    void UpdateDefaultMarks();
    bool IsTemplate(const TFileSpec& file) const;

    // The panel box that shows the panels (not counted: the window's views hold it); made by
    // the window's template.
    CContainer* PanelBox() const { return panelBox; }
    void SetPanelBox(CContainer* box);
    // Makes the panel views anew in the panel box.
    void ShowPanels();

    // The service's change notices.
    int32_t ChangedMessage(TMessage* message);

private:
    CSPPanel* MakePanel(Sorvex::IMutableArray* entries, int32_t index);
    void ReleasePanels();

    CSPService* service = nullptr; // counted
    CWindow* window = nullptr;     // counted until the window closes
    std::vector<TSPComponentKind> componentKinds;
    bool componentKindsMade = false;
    Sorvex::IMutableArray* panelEntries = nullptr; // counted
    std::vector<CSPPanel*> panels;                 // counted
    CSPPanel* activePanel = nullptr;               // not counted
    int32_t favouritesCount = 0;
    CContainer* panelBox = nullptr; // not counted
};
