// CVLWindow: the document window that holds a separate window content (for a component, the
// content wrapper around its open-content proxy). The window takes its title from the content
// and, when it first shows, the view that fills it; it gives the content back as it closes.
#pragma once

#include "ui/views/windows/window.h"

#include <cstdint>

class CMivoComponent;
class ISorvexWindowContent;

constexpr uint32_t kCVLWindowClassTag = 0x17E8842;

class CVLWindow : public CWindow {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CVLWindow(CObject* home, int8_t kind);
    ~CVLWindow() override;

    // Binds the content (counted; a null one throws 0x80041018), gives it the window as its
    // site, keeps the persistent-list index and takes the content's title.
    void SetWindowContent(ISorvexWindowContent* content, int16_t persistentIndex);
    ISorvexWindowContent* Content() const { return content; }
    // Becoming visible without a sub-view, the window asks the content for its view, which
    // fills it.
    void SetVisible(bool visible) override;
    // The content's site is taken back and the content let go.
    void CloseWindow(int32_t how) override;
    // The window keeps itself until it closes (a window of the desktop is also held there).
    void HoldWhileOpen();
    // Whether the window's content names the component.
    bool ShowsComponent(const CMivoComponent* component) const;
    // What builds the window's sub-view around its content (the panes of a document window,
    // installed by them at start-up); without one, or when it answers null, the content's own
    // view fills the window. Answers the builder before.
    using TContentBuilder = CView* (*)(CVLWindow* window, ISorvexWindowContent* content);
    static TContentBuilder SetContentBuilder(TContentBuilder builder);

private:
    void TakeContentView();

    ISorvexWindowContent* content = nullptr; // counted
    bool open = false;
};
