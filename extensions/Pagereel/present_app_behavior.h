// CPresentAppBehavior: the controller of the slide show, a behaviour of the application object
// (one per process). It answers the show's messages (start, end, next, previous, show again, the
// shown page set), walks the visible pages of a layout, has each page rendered ahead on the
// prepare thread and shown in the full-screen presentation window, runs the page timer and
// ends the show, opening the window of a named component when asked.
#pragma once

#include "core/services/timer_service.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>

class CPages;
class CSemaphore;
class CDocument;
class CMivoDocument;
class CStr;
class CStrList;
class TMessage;
class TValue;
struct TRect;

namespace Pagereel {

class CPresentWindow;
class CPRPrepareThread;

class CPresentAppBehavior final : public CBehavior, public Sorvex::ITimerFunction {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPresentAppBehavior();
    ~CPresentAppBehavior() override;
    static CObject* Make();
    // The one controller of the process (not counted), or null.
    static CPresentAppBehavior* Current();

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The page timer fired.
    void Fire(Sorvex::ITimer* timer) override;

    // The message handlers.
    int32_t StartMessage(TMessage* message);
    int32_t StartLaterMessage(TMessage* message);
    int32_t EndMessage(TMessage* message);
    int32_t StepMessage(TMessage* message, int32_t target);
    int32_t SetDataMessage(TMessage* message);

    int32_t StartShow(CPages* pages, int32_t startPage, const CStr* endComponent,
                      const TValue* endZoom, bool closeOthers);
    int32_t OpenShowWindow();
    int32_t GoToPage(int32_t target, double delay);
    void PreparePage(int32_t page);
    void PagePrepared();
    void ShowPreparedPage();
    void EndShow(int32_t status);
    void TearDownShow(bool destroying);
    void SetNextPageRequest(int32_t page);
    void SetPreviousPageRequest(int32_t page);
    void ReleasePrepareThread(CPRPrepareThread* thread);
    // The prepare thread's picture of a page: the world's shape, centred on the screen.
    void SetPagePicture(const RShape& picture);

    int32_t ShownPage() const { return shownPage; }
    int32_t CurrentPage() const { return currentPage; }
    int32_t PreparedPage() const { return preparedPage; }
    int32_t PreparingPage() const { return preparingPage; }
    int32_t PageCount() const { return pageCount; }
    CPages* Pages() const { return pages; }
    uint32_t StartTime() const { return startTime; }
    uint32_t PageTime() const { return pageTime; }
    int32_t ShownCount() const { return shownCount; }
    int32_t NextPageRequest() const { return nextRequest; }
    int32_t PreviousPageRequest() const { return previousRequest; }
    CPresentWindow* Window() const { return window; }
    CPRPrepareThread* PrepareThread() const { return prepareThread; }
    const RShape& PagePicture() const { return pagePicture; }
    bool CursorHidden() const { return cursorHidden != 0; }
    // The target page of the pending timer (0: end the show) and whether one is pending.
    int32_t TimerTarget() const { return timerTarget; }
    bool TimerPending() const { return timerDeadline != 0; }
    // The placement values the prepare thread uses.
    int32_t ScreenWidth() const { return screenWidth; }
    int32_t ScreenHeight() const { return screenHeight; }
    uint32_t ScaleMode() const { return scaleMode; }
    uint32_t PositionMode() const { return positionMode; }
    int32_t ScaleX() const { return scaleX; }
    int32_t ScaleY() const { return scaleY; }
    int32_t OffsetX() const { return offsetX; }
    int32_t OffsetY() const { return offsetY; }
    const TDirectColor& Background() const { return background; }
    // The document of the page list being shown (not counted), or null.
    CMivoDocument* ShowDocument() const;
    // The window's owner notice: the window goes away by other means.
    void WindowGone(CPresentWindow* gone);

private:
    // The owner semaphore, made on first use.
    CSemaphore* OwnSemaphore();
    void StopTimer();
    void Recalc(uint32_t function, CDocument* document);
    void OpenEndComponent(CMivoDocument* document);
    bool Loops() const;

    RShape pagePicture;
    CStrList* screenNames = nullptr;           // one reference
    CPages* pages = nullptr;                   // one reference while a show runs
    CPresentWindow* window = nullptr;          // one reference
    CPRPrepareThread* prepareThread = nullptr; // one reference
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    uint32_t scaleMode;
    uint32_t positionMode;
    int32_t scaleX = 0x10000;
    int32_t scaleY = 0x10000;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    TDirectColor background;
    int32_t screenIndex = 0;
    int32_t pageCount = 0;
    int32_t shownPage = 0;
    int32_t currentPage = 0;
    int32_t preparedPage = 0;
    int32_t preparingPage = 0;
    int32_t nextRequest = 0;
    int32_t previousRequest = 0;
    uint32_t startTime = 0;
    uint32_t pageTime = 0;
    Sorvex::ITimer* timer = nullptr; // one reference
    uint32_t timerDeadline = 0;
    int32_t timerTarget = 0;
    int32_t shownCount = 0;
    CStr* endComponent = nullptr; // one reference
    TValue* endZoom = nullptr;    // one reference
    uint8_t closeOthers = 0;
    uint8_t cursorHidden = 0;
    uint32_t mouseMode;
};

// Posts a message to the application's dispatcher (the application its receiver); the tests
// put their own poster in its place. Answers the previous poster.
using TShowPoster = void (*)(TMessage* message, uint16_t flags);
TShowPoster SetShowPoster(TShowPoster poster);
void PostToApplication(TMessage* message, uint16_t flags);

// The screen rectangle the show takes when the program has no desktop (tests); null: none.
void SetScreenWithoutDesktop(const TRect* screen);

} // namespace Pagereel
