// Dialogs of the platform for files and folders: a behaviour that owns the platform's handler,
// prepares it, runs it, lets it deliver the result to the behaviour's target and cleans up. The
// platform layer enters its handlers' constructors in the constructor registry under their
// class ids; the file dialog behaviour tells the kind, and so the class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/application/actors/actor.h"

class CPlfmDialogHandler;
class TMessage;

constexpr uint32_t kCPlfmDialogBehaviorClassTag = 0x1BC842;
constexpr uint32_t kCPlfmDialogHandlerClassTag = 0x1BD042;
constexpr uint32_t kCFileDialogBehaviorClassTag = 0x1BD842;
// The classes of the platform's handlers the file dialog behaviour asks for: the file dialog and
// the folder chooser.
constexpr uint32_t kFileDialogHandlerClass = 0x334042;
constexpr uint32_t kFolderDialogHandlerClass = 0x335042;

// Kinds of file dialogs: 2 and 3 choose folders; below 10 open, from 10 save; 1 opens with all
// files first; 11 saves to pick a location.
constexpr int16_t kFileDialogOpenAllFiles = 1;
constexpr int16_t kFileDialogFolder = 2;
constexpr int16_t kFileDialogFolderAncestors = 3;
constexpr int16_t kFileDialogFirstSave = 10;
constexpr int16_t kFileDialogSave = 10;
constexpr int16_t kFileDialogPickLocation = 11;

// The handlers' constructor parameter that names their behaviour.
constexpr uint32_t kParamDialogHandlerOwner = 0x3C037;

// Events of DialogHook.
constexpr int32_t kDialogEventSelectionChanged = 100;

class CPlfmDialogBehavior : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPlfmDialogBehavior(CObject* target = nullptr);
    ~CPlfmDialogBehavior() override;

    // The object the result goes to (its properties describe the request).
    CObject* Target() const { return target; }
    void SetTarget(CObject* object);
    // The handler (held), null before MakeHandler.
    CPlfmDialogHandler* PlfmHandler() const { return handler; }
    void SetPlfmHandler(CPlfmDialogHandler* newHandler);
    // The class of handler this behaviour needs; 0 when the platform has none.
    virtual uint32_t HandlerClass() const { return 0; }
    // Makes the handler of HandlerClass through the constructor registry, with this behaviour
    // as its owner; false when the registry makes no handler of the class.
    bool MakeHandler();
    // Prepares, runs, delivers unless cancelled and cleans up; the cancellation and failures
    // are thrown.
    void Run(TMessage* message);
    // The next object of the extension area's constructor (new reference), null at the end:
    // the objects given with AddExtensionObject, in order, each once.
    virtual CObject* AcquireConstructor();
    // Gives the extension area an object made for it (one reference taken); what the run has
    // not taken is dropped when it ends.
    void AddExtensionObject(CObject* made);
    // Events of the running dialog (kDialogEvent...).
    virtual void DialogHook(int32_t event, int32_t detail);
    // The steps of Run, each handed on to the handler: prepare, run, deliver (only when the
    // user confirmed) and clean up (whenever the preparation succeeded).
    virtual void PrepareDialog(TMessage* message);
    virtual void RunDialog(TMessage* message);
    virtual void Perform(TMessage* message);
    virtual void CleanupDialog(TMessage* message);
    // The file types the dialog offers, as its filter text (pairs of name and patterns, each
    // ended by a zero) and the 1-based position shown first; false to leave them to the
    // handler's own sources. FilterChosen tells of the user's choice (its 1-based position
    // among those pairs, 0 for all files).
    virtual bool FileFilter(std::u16string* filters, uint32_t* index);
    virtual void FilterChosen(uint32_t) {}

private:
    CObject* target = nullptr;
    CPlfmDialogHandler* handler = nullptr;
    void DropExtensionObjects();

    std::vector<CObject*> extensionObjects; // counted, handed out from the front
};

class CFileDialogBehavior : public CPlfmDialogBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CFileDialogBehavior(CObject* target, int16_t kind) : CPlfmDialogBehavior(target), kind(kind) {}
    int16_t FileDialogKind() const { return kind; }
    void SetFileDialogKind(int16_t newKind) { kind = newKind; }
    uint32_t HandlerClass() const override;

private:
    int16_t kind = 0;
};

class CPlfmDialogHandler : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CPlfmDialogHandler(CPlfmDialogBehavior* owner) : owner(owner) {}

    CPlfmDialogBehavior* Owner() const { return owner; }
    virtual void SetOwner(CPlfmDialogBehavior* newOwner) { owner = newOwner; }
    virtual void PrepareDialog(TMessage* message);
    // Runs the dialog; the user's cancel is thrown as the silent cancellation.
    virtual void RunDialog() = 0;
    virtual void CleanupDialog() {}
    // Delivers the result to the owner's target.
    virtual void Perform(TMessage* result) = 0;
    virtual void DoAction() {}

private:
    CPlfmDialogBehavior* owner = nullptr; // not held: the owner holds the handler
};
