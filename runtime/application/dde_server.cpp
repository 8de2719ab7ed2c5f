/*
 * Lets a later start of the program hand its command line to the instance already running, and
 * carries out what arrives. Incoming transactions enter through OnTransaction, which passes them
 * to the server object; an execute string is parsed, its name looked up, and the command performed
 * by posting messages or calling gApplication. The static startup action owns the one server, and
 * the destructor and the start and stop functions share its pointer. The sending side at the end
 * builds the same bracketed text that the parser takes apart.
 */
#include "runtime/application/dde_server.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "host/processes/instance_channel.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "core/kernel/script_services.h"

#include <string_view>

TDDEServer::TMyStartupAction TDDEServer::sStartupAction;

namespace {

// The names of the commands, in the order of TDDECommand. They stand here until the string
// list of the resources takes their place; the second start sends the third.
constexpr const char* kDDECommandNames[] = {"open", "print", "activate"};
constexpr int kDDECommandNameCount = sizeof kDDECommandNames / sizeof kDDECommandNames[0];

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The context is the server that the constructor handed to the channel. That happens before
// instance is set, so a call arriving that early is answered 0.
uint32_t OnTransaction(HostInstance::TTransaction kind, const std::string& first,
                       const std::string& second, void* context) {
    auto* server = static_cast<TDDEServer*>(context);
    if (!server || server->instance == 0) return 0;
    return server->Transaction(kind, first, second);
}

// Posts the message (the reference passes) to the application's message dispatcher.
void Post(TMessage* message, CObject* receiver, uint16_t flags) {
    // Without an application or a dispatcher nothing is posted, yet the message is still released:
    // the caller must not touch it after Post, whichever way Post ends.
    CMsgDispatcher* d = gApplication ? gApplication->MsgDispatcher() : nullptr;
    try {
        if (d) d->PostMessage(message, receiver, nullptr, flags);
    } catch (...) {
        message->Release();
        throw;
    }
    message->Release();
}

// The application's open message for the file named by the argument.
void PostOpen(const std::string& argument, bool allowedWhileModal) {
    CStr* path = new CStr;
    path->Set(argument.data(), static_cast<int32_t>(argument.size()), kStrEncodingSystem);
    auto* open =
        new TMessage(kMsgOpenDocument, nullptr, 0, 1, kParamDirectObject, kEncodeObject, path, 0u);
    path->Release();
    Post(open, gApplication, allowedWhileModal ? kPostWhileModal : uint16_t(0));
}

} // namespace

// Both outputs are written only on success. For [open(" a.txt ")] the name spans 1 to 5 and the
// quotes stand at 6 and 14; trimming moves the argument to 8 up to 13, giving "open" and "a.txt".
bool ParseDDEExecute(const std::string& data, std::string* name, std::string* argument) {
    // An execute string ends at its terminating zero.
    const std::string text = data.substr(0, data.find('\0'));
    size_t at = text.find('[');
    if (at == std::string::npos) return false;
    ++at;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    const size_t parenthesis = text.find('(', at);
    if (parenthesis == std::string::npos) return false;
    size_t nameEnd = parenthesis;
    while (nameEnd > at && IsBlank(text[nameEnd - 1]))
        --nameEnd;
    // The parenthesis was searched from at onwards and the trimming stops at at, so this unsigned
    // difference cannot wrap.
    if (nameEnd - at < kDDEMinNameLength) return false;
    size_t open = text.find('"', parenthesis + 1);
    if (open == std::string::npos) return false;
    ++open;
    while (open < text.size() && IsBlank(text[open]))
        ++open;
    // Searching from the end keeps quotes inside the argument: [activate("prog "a b"")] yields
    // prog "a b". With a single quote in the text this finds the opening one again, which lies
    // before open and is refused.
    size_t close = text.rfind('"');
    if (close == std::string::npos || close < open) return false;
    while (close > open && IsBlank(text[close - 1]))
        --close;
    // An argument of blanks alone ends here, because the skip above ran up to the closing quote.
    if (close == open) return false;
    *name = text.substr(at, nameEnd - at);
    *argument = text.substr(open, close - open);
    return true;
}

const char* const* DDECommandNames(int* count) {
    *count = kDDECommandNameCount;
    return kDDECommandNames;
}

// The position gives the enum value, one higher since kNone is 0: "PRINT" matches index 1 and
// returns 2, kPrint.
TDDECommand LookupDDECommand(const std::string& name) {
    CStr given;
    given.Set(name.data(), static_cast<int32_t>(name.size()), kStrEncodingSystem);
    int count;
    const char* const* names = DDECommandNames(&count);
    for (int i = 0; i < count; ++i) {
        // An empty entry still uses up its index, so the commands after it keep their values, and
        // an empty name cannot match it.
        if (!names[i] || !*names[i]) continue;
        if (given.Equal(CStr(names[i]), kEqualIgnoreCase)) return static_cast<TDDECommand>(i + 1);
    }
    return TDDECommand::kNone;
}

TDDEServer::TDDEServer() {
    auto* made = new HostInstance::TChannelServer(kDDEServiceName, OnTransaction, this);
    // Returning early leaves channel null and instance 0, which the other methods test before
    // doing anything.
    if (!made->Listening()) {
        delete made;
        return;
    }
    channel = made;
    instance = 1;
    serviceName = kDDEServiceName;
    topicName = kDDETopicName;
}

TDDEServer::~TDDEServer() {
    delete channel;
    // Only the registered server clears the pointer; destroying another one leaves it alone.
    if (sStartupAction.server == this) sStartupAction.server = nullptr;
}

// True means that a server object was made, even if its channel does not listen; instance tells
// the two apart.
bool TDDEServer::StartServer() {
    if (sStartupAction.server) return false;
    sStartupAction.server = new TDDEServer;
    return true;
}

bool TDDEServer::StopServer() {
    if (!sStartupAction.server) return false;
    delete sStartupAction.server; // clears the pointer
    return true;
}

// The server's destructor writes to this object's pointer, which still exists while this body
// runs. Deleting null after a normal shutdown does nothing.
TDDEServer::TMyStartupAction::~TMyStartupAction() {
    delete server;
}

// The list move comes only after a successful start, so a refused start leaves the action where it
// was.
bool TDDEServer::TMyStartupAction::DoStartup() {
    if (!StartServer()) return false;
    MoveToShutdown();
    return true;
}

bool TDDEServer::TMyStartupAction::DoShutdown(bool) {
    if (!StopServer()) return false;
    RemoveFromList();
    return true;
}

int TDDEServer::WaitHandle() const {
    return channel ? channel->WaitHandle() : -1;
}

int TDDEServer::Serve(int timeoutMs) {
    return channel ? channel->Serve(timeoutMs) : 0;
}

uint32_t TDDEServer::Transaction(HostInstance::TTransaction kind, const std::string& first,
                                 const std::string& second) {
    if (instance == 0) return 0;
    switch (kind) {
    case HostInstance::TTransaction::kConnect:
        // Both names must match exactly, letter case included; a refused connect leaves connected
        // unchanged.
        if (first != serviceName || second != topicName) return 0;
        connected = true;
        return 1;
    case HostInstance::TTransaction::kExecute: {
        std::string name, argument;
        if (!ParseDDEExecute(first, &name, &argument)) return 0;
        try {
            // The acknowledgement for open and print means that their messages were handed over,
            // not that the document has been opened or printed.
            return Perform(name, argument) ? kDDEAck : 0;
        } catch (CException* x) {
            // The conversation is no place for the failure: it goes to the application.
            if (gApplication) gApplication->SetWhyInfo(x, nullptr);
            x->Release();
            return 0;
        }
    }
    case HostInstance::TTransaction::kDisconnect:
        connected = false;
        return 0;
    }
    return 0;
}

// Open and print only post messages, while activate runs inside the transaction, so a CException
// it throws reaches the handler in Transaction and the client gets 0.
bool TDDEServer::Perform(const std::string& name, const std::string& argument) {
    const TDDECommand command = LookupDDECommand(name);
    if (command == TDDECommand::kNone || !gApplication) return false;
    switch (command) {
    case TDDECommand::kOpen:
        PostOpen(argument, true);
        break;
    case TDDECommand::kPrint: {
        // The open message is posted before the print message, which names no document itself.
        // Unlike a plain open, neither carries kPostWhileModal.
        PostOpen(argument, false);
        Post(new TMessage(kMsgPrintDocument, nullptr), nullptr, 0);
        break;
    }
    case TDDECommand::kActivate: {
        gApplication->ActivateMainWindow();
        CStr line;
        line.Set(argument.data(), static_cast<int32_t>(argument.size()), kStrEncodingSystem);
        gApplication->PerformCommandLine(line.ToUTF16());
        break;
    }
    case TDDECommand::kNone:
        return false;
    }
    return true;
}

bool SendCommandLineToRunningInstance() {
    return SendCommandLineToRunningInstance(HostInstance::ProcessCommandLine());
}

// When the running instance has the command, this returns false and the caller should not go on as
// the instance. Otherwise the lock decides, after a bounded wait.
bool TakeInstanceOrHandOver(HostInstance::TInstanceLock* lock, int busyWaitMs) {
    if (lock->Acquire()) return true;
    if (SendCommandLineToRunningInstance(HostInstance::ProcessCommandLine(), busyWaitMs))
        return false;
    return lock->AcquireWithin(HostInstance::kEndingInstanceWaitMs);
}

bool SendCommandLineToRunningInstance(const std::string& commandLine, int waitMs) {
    const std::string_view format = kDDEActivateFormat;
    const size_t at = format.find("%s");
    // The text is joined, not formatted, so percent signs in the command line stay as they are:
    // prog 50%.txt becomes [activate("prog 50%.txt")].
    std::string command(format.substr(0, at));
    command += commandLine;
    command += format.substr(at + 2);
    auto delivery = HostInstance::TDelivery::kNone;
    HostInstance::SendExecute(kDDEServiceName, kDDEServiceName, kDDETopicName, command, waitMs,
                              &delivery);
    // The answer rests on the delivery state, not on whether the command succeeded, so a failed
    // command does not make the second start run as well.
    return delivery != HostInstance::TDelivery::kNone;
}
