// CSorvexHelp: the application's help behaviour. Attached to the application, it answers the
// open-help message and the properties a help menu reads (the number of help documents, an
// entry's title and its index). Its own documents are the files of the program's help folder,
// found by one file lookup that every help behaviour shares; the desktop's kind (CWinHelp)
// lists the modules' documentation instead and opens a document in the desktop's viewer.
#pragma once

#include "runtime/application/actors/actor.h"

#include <cstdint>

class CFileLookupRequest;
class TMessage;

constexpr uint32_t kCSorvexHelpClassTag = 0x244842;
// Opens help document n (its index in element 0x3B017; none: the first).
constexpr uint32_t kMsgOpenHelp = 0x670B0;
constexpr uint32_t kElemHelpIndex = 0x3B017;
// The help behaviour itself, as the list a help menu shows.
constexpr uint32_t kPropHelpObject = 0x6718A;
// The help menu's command: one entry per help document.
constexpr uint32_t kCommandHelpDocuments = 0x670B0;
// The help folder's name beside the program: string 100 of list 700.
constexpr int16_t kStrHelpFolder = 100;

class CSorvexHelp : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSorvexHelp(const CObject* owner = nullptr) : CBehavior(owner) {}

    // The behaviour (kPropHelpObject), an entry's index (kPropElementToken), the file name of
    // document n (kPropElementValue) and the number of documents (kPropListCount); anything
    // else is refused.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // Adds the criteria of the help files to the shared lookup: none here.
    virtual void AddCriterias(CFileLookupRequest* lookup);
    // Shows help document `index` (counted from 1).
    virtual void OpenHelpFile(int32_t index) = 0;
    // Brings the list of documents up to date.
    virtual void Update();
    // The lookup over the help folder, made on first use and shared by every help behaviour.
    virtual CFileLookupRequest* HelpLookup();

    // The open-help message: refused while a modal window is up; a query answers that it is
    // available.
    int32_t OpenHelp(TMessage* message);

    // Lets the shared lookup go (at the end of the program, and between tests).
    static void ReleaseLookup();

private:
    static CFileLookupRequest* sHelpLookup;
};
