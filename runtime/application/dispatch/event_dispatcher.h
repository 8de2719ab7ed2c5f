// Event fetch and dispatch: the main thread takes window messages one at a time (GetNextEvent)
// and hands each to the application's CDispatcher, which asks its chain of dispatch modules in
// turn until one handles it. The standard module does the program's own work: mouse moves to
// the loom, mouse messages to an active tracker, keys to the running mouse command, the
// selection and the keyboard shortcuts, dialog keys to a front dialog window, then translation
// and dispatch to the window procedures. The dispatcher also collects typed characters for the
// selections and knows the keyboard's text encoding.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "runtime/hooks/event_data.h"

#include <cstdint>

class CApplication;
class CDispatchModule;

constexpr uint32_t kCDispatcherClassTag = ClassId(1613);
constexpr uint32_t kCDispatchModuleClassTag = ClassId(1614);
constexpr uint32_t kCStdDispatchModuleClassTag = ClassId(1615);
constexpr uint32_t kCStatusbarDispatchModuleClassTag = ClassId(1621);

// Modifier bits of the key step (the keyboard state's own bits).
constexpr uint8_t kKeyModAlt = 0x01;
constexpr uint8_t kKeyModShift = 0x02;
constexpr uint8_t kKeyModControl = 0x10;
// The flag word of a collected character.
constexpr uint16_t kCharEventFlags = 0x8000;

// Takes the next window message of the main thread (main thread only): while its slice lasts a
// message already waiting is taken with the permission kept, otherwise the permission is given
// up while it looks and waits. With `wait` it blocks until one arrives and answers true;
// without, it answers whether one was taken. A pending exception raised when the permission
// comes back (or while it is kept) is released.
bool GetNextEvent(TEventData* event, bool wait);

// The characters typed into a selection, one after the other.
class TCharEvents {
public:
    virtual ~TCharEvents() = default;
    // Makes the next pending character current; false when none is pending.
    virtual bool PlusPlus() = 0;
    virtual int32_t MoreChars() const = 0;
    uint16_t Char() const { return current; }
    uint16_t CharFlags() const { return currentFlags; }
    void SetChar(uint16_t ch) { current = ch; }

protected:
    uint16_t current = 0;
    uint16_t currentFlags = kCharEventFlags;
};

class TWinCharEvents final : public TCharEvents {
public:
    TWinCharEvents() = default;
    ~TWinCharEvents() override;
    TWinCharEvents(const TWinCharEvents&) = delete;
    TWinCharEvents& operator=(const TWinCharEvents&) = delete;

    // Appends the message's character (low 16 bits of wParam) and lParam.
    void AppendChar(const TEventData& message);
    bool PlusPlus() override;
    int32_t MoreChars() const override { return count; }
    intptr_t CurrentLParam() const { return currentLParam; }
    int16_t Encoding() const { return encoding; }
    void SetEncoding(int16_t e) { encoding = e; }
    // Recycles every pending node; count and encoding become 0.
    void Reset();
    // The nodes ever made (for tests of the reuse).
    int32_t NodesMade() const { return nodesMade; }

private:
    struct TNode {
        TNode* next;
        uint16_t character;
        uint16_t flags;
        intptr_t lParam;
    };
    TNode* TakeNode();
    void Recycle(TNode* node);

    TNode* first = nullptr;
    TNode* last = nullptr;
    TNode* freeList = nullptr;
    int32_t count = 0;
    int16_t encoding = 0;
    intptr_t currentLParam = 0;
    int32_t nodesMade = 0;
};

class CDispatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CDispatcher(const CObject* owner = nullptr);
    ~CDispatcher() override;

    // Stores the application and adds the standard module.
    void InitDispatcher(CApplication* application);

    // In front of the chain (the standard module, added first, ends up last).
    virtual void AddDispatchModule(CDispatchModule* module);
    virtual void RemoveDispatchModule(CDispatchModule* module);
    // As a user action of the running thread: ReDispatch; a failure is reported and answers
    // false.
    virtual bool Dispatch(TEventData* event);
    // Asks each module from the first until one handles the event.
    virtual bool ReDispatch(TEventData* event);
    // Whether the key may be a keyboard shortcut for a selection with those flags.
    virtual bool CanBeShortcut(TEventData* event, uint8_t modifiers, uint16_t selectionFlags);
    virtual TWinCharEvents* AcquireCharEvents();
    virtual void ReleaseCharEvents(TWinCharEvents* events);
    // The encoding of the keyboard's character set, when one is known for it.
    virtual void SetInputLanguage(uint8_t charset, uintptr_t layout);

    // The stored encoding, else the one of the keyboard's code page (once).
    int16_t InputEncoding();
    void ForgetInputEncoding() { inputEncoding = 0; }
    // The text encoding of a Windows code page, as the system encoding takes it.
    static int16_t EncodingOfCodePage(uint16_t codePage);

    CApplication* App() const { return application; }
    CDispatchModule* FirstModule() const { return firstModule; }

private:
    CApplication* application = nullptr;
    CDispatchModule* firstModule = nullptr; // counted
    TWinCharEvents* cachedChars = nullptr;  // owned
    int16_t inputEncoding = 0;
};

class CDispatchModule : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CDispatchModule(const CObject* owner = nullptr) : CObject(owner) {}
    ~CDispatchModule() override;

    void InitDispatchModule(CApplication* app) { application = app; }
    CApplication* App() const { return application; }
    CDispatchModule* NextModule() const { return next; }
    void SetNextModule(CDispatchModule* module); // counted

    virtual bool HandleEvent(TEventData*) { return false; }

private:
    CApplication* application = nullptr;
    CDispatchModule* next = nullptr;
};

class CStdDispatchModule : public CDispatchModule {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    using CDispatchModule::CDispatchModule;
    bool HandleEvent(TEventData* event) override;

private:
    // The key step; false with *ruledOut when the event ends unhandled here.
    bool HandleKey(TEventData* event, bool* done, bool* dialogAllowed);
};

// Told of every key down, for a status bar that shows the keyboard's state; never handles.
class IStatusBarKeys {
public:
    virtual void KeyDown(uint32_t key) = 0;

protected:
    ~IStatusBarKeys() = default;
};

class CStatusbarDispatchModule : public CDispatchModule {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CStatusbarDispatchModule(IStatusBarKeys* statusBar, const CObject* owner = nullptr)
        : CDispatchModule(owner), statusBar(statusBar) {}
    bool HandleEvent(TEventData* event) override;

private:
    IStatusBarKeys* statusBar;
};
