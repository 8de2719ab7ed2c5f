#include "runtime/application/tools/tool_command_groups.h"
#include "runtime/entry/program_entry.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/memory.h"
#include "core/kernel/os_error.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/resources/resource_dict.h"
#include "core/services/service_registry.h"
#include "core/services/startup_actions.h"
#include "core/strings/system_encodings.h"
#include "host/alerts/alert_log.h"
#include "host/files/file_access.h"
#include "host/processes/crash_report.h"
#include "host/kernel/float_unit.h"
#include "host/processes/instance_channel.h"
#include "host/window/gtk/gtk_desktop.h"
#include "runtime/application/application.h"
#include "runtime/entry/crash_handler.h"
#include "runtime/application/dde_server.h"
#include "runtime/extensions/extension_manager.h"
#include "runtime/entry/instance_setup.h"
#include "runtime/entry/program_options.h"
#include "runtime/application/threads/loom.h"
#include "runtime/hooks/desktop_startup.h"
#include "runtime/hooks/startup_window.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/threads/ui_thread.h"

#include <cstdio>
#include <new>
#include <string>

using Sorvex::TStartupAction;

#ifndef VORLANO_PRODUCT_NAME
#define VORLANO_PRODUCT_NAME "Vorlano"
#endif
#ifndef VORLANO_PRODUCT_LANGUAGE
#define VORLANO_PRODUCT_LANGUAGE "en"
#endif

namespace {

// The single-instance lock is named "<product name>:<product language>" of the build, so that
// builds for different languages run side by side.
constexpr char kInstanceLockName[] = VORLANO_PRODUCT_NAME ":" VORLANO_PRODUCT_LANGUAGE;
constexpr char kFailureCaption[] = "Vorlano";
// Style of the failure box: top-most.
constexpr uint32_t kMBTopMost = 0x40000;
constexpr int32_t kFailureTextSize = 256;

int32_t sStep = 0;

void Step(int32_t n) {
    sStep = n;
}

// Closes the instance channel when it goes out of scope.
struct TChannelCloser {
    TChannelCloser() = default;
    TChannelCloser(const TChannelCloser&) = delete;
    TChannelCloser& operator=(const TChannelCloser&) = delete;
    ~TChannelCloser() { TDDEServer::sStartupAction.DoShutdown(false); }
};

// Quits down what started, shows the text and answers the exit code of a failed start.
int ReportStartupFailure(const char* text) {
    // A failed start takes no command line: a start meanwhile runs in its place.
    TDDEServer::sStartupAction.DoShutdown(false);
    if (gApplication) {
        try {
            gApplication->QuitDown(true);
        } catch (CException* e) {
            e->Release(); // the start already failed; the report matters more
        }
    }
    std::fprintf(stderr, "%s\n", text);
    HostMessageBox(0, text, kFailureCaption, kMBTopMost);
    return kExitStartupFailed;
}

// Runs a start-up step; an exception escaping it is turned into the text that reports it, and
// the answer is false.
template <class TStep>
bool Guarded(const TStep& step, const char* where, char (&failure)[kFailureTextSize]) {
    try {
        step();
        return true;
    } catch (CException* e) {
        FormatStartupFailure(e, where, failure, kFailureTextSize);
        e->Release();
    } catch (const std::bad_alloc&) {
        std::snprintf(failure, sizeof failure, "CMemoryException during %s", where);
    }
    return false;
}

} // namespace

TInitInstance gInitInstance = nullptr;

HINSTANCE ProgramInstanceHandle() {
    // The handle only identifies the program: the address of an object of its own.
    static char tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

int32_t CurrentStartupStep() {
    return sStep;
}

void FormatStartupFailure(CException* e, const char* where, char* text, int32_t size) {
    const auto n = static_cast<size_t>(size);
    if (e->IsA(kCCancelExceptionClassTag)) {
        std::snprintf(text, n, "CCancelException during %s", where);
    } else if (e->IsA(kCMemoryExceptionClassTag)) {
        std::snprintf(text, n, "CMemoryException during %s", where);
    } else if (e->IsA(kCNotSupportedExceptionClassTag)) {
        std::snprintf(text, n, "CNotSupportedException during %s", where);
    } else if (e->IsA(kCErrorExceptionClassTag)) {
        // The program's errors carry no separate platform code here.
        std::snprintf(text, n, "CErrorException during %s Error %ld PlfmError %ld", where,
                      static_cast<long>(static_cast<CErrorException*>(e)->ErrorCode()), 0L);
    } else if (e->IsA(kCOSErrExceptionClassTag)) {
        std::snprintf(text, n, "COSErrException during %s Error %ld", where,
                      static_cast<long>(static_cast<COSErrException*>(e)->ErrorCode()));
    } else {
        std::snprintf(text, n, "CException during %s", where);
    }
}

CThread* CreateMainThreadObject() {
    auto* main = new CMainThread;
    main->SetPriority(kMainThreadPriority);
    return main;
}

void InitializeApplication() {
    // The start-up window, made by whoever publishes one.
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    if (!factories) ThrowError(kStatusServiceMissing);
    auto* window = static_cast<IStartupWindow*>(
        factories->CreateInstance(kStartupWindowClassId, nullptr, IID_IStartupWindow));
    if (window && gApplication) {
        gApplication->SetStartupWindow(window);
        window->Show();
        gApplication->ShowStartupTask(3);
    } else if (window) {
        window->Release();
    }
    // The standard inks and the display metrics are made by the graphics area's start-up.
    if (gApplication) gApplication->FirstStart(nullptr);
    if (gApplication) gApplication->ShowStartupTask(4);
    TStruct::MarkSetupDone();
    if (gApplication) gApplication->ShowStartupTask(5);
    TResourceDict::LoadDict();
    if (gApplication) gApplication->ShowStartupTask(6);
    // The OLE manager is made here once transfer has one.
    if (gApplication) gApplication->ShowStartupTask(7);
    if (gQuib) gQuib->LoadExtensions();
    if (gApplication) gApplication->ShowStartupTask(8);
    TConverterRegistrator::BuildHashTable();
    if (gApplication) gApplication->ShowStartupTask(9);
    // The extensions' resources, kept in the configuration cache once it exists.
    TResourceDict::AppendExtensions(nullptr);
    // The order of the tool-command groups of every module, kept in the configuration cache.
    if (gApplication) {
        try {
            RItem cacheItem;
            gApplication->ConfigurationCache(&cacheItem);
            LoadToolCmdGroups(&cacheItem);
        } catch (CException* e) {
            e->Release();
        }
    }
    TStartupAction::RunStartups();
    // The desktop, when a display shows the program.
    if (gDesktopStartup && HostGtkBackEndInstalled()) gDesktopStartup->MakeDesktop();
    TStartupAction::RunStartups();
    if (gApplication) gApplication->ShowStartupTask(10);
    // The menu handler is made here by the platform's menus.
    TStartupAction::RunStartups();
    TStartupAction::RunStartups();
}

void ShutDownServices() {
    CQuib::CloseExtensions();
    TResourceDict::FreeDict();
    CClassList::ShutDown();
}

int VorlanoMain(int argc, char** argv) {
    // A save past the size limit of files is reported as failed; the document stays open.
    HostFile::FailWritesPastTheSizeLimit();
    // A crashed run starts the program anew to offer its report; nothing else runs then.
    if (TCrashHandler::RunOffer(argc, argv, HostCrash::AskOnTerminal)) return kExitNormal;
    // A command line that only asks (--help, --version) or that cannot be understood is
    // answered here, before a running instance or anything on disk is touched.
    if (int code = 0; AnswerProgramOptions(argc, argv, &code)) return code;
    // A second start hands its command line to the running instance and ends.
    Step(3);
    HostInstance::TInstanceLock instanceLock(kInstanceLockName);
    // An instance that holds the lock but has closed its channel is ending: this start waits
    // for it to end and then runs in its place, so that the start is not lost.
    if (!TakeInstanceOrHandOver(&instanceLock)) {
        Step(0);
        return kExitNormal;
    }
    // However this run ends, its channel closes before the lock is let go, so that a start
    // meanwhile is refused (and waits for the lock) rather than queued for no one.
    TChannelCloser channelCloser;
    TCrashHandler crashHandler;
    // After a crash the lock is free while the user is asked about the report.
    instanceLock.CloseOnCrash();
    char failure[kFailureTextSize];
    try {
        Step(4);
        TStartupAction::RunStartups(); // the application object among the actions
        Step(5);
        gQuib = new CQuib;
        TStartupAction::RunStartups();
        Step(6);
        InitSystemEncodings();
        TStartupAction::RunStartups();
        Step(7);
        SetMallocInited(true);
        TStartupAction::RunStartups();
        // The platform's instance set-up; without a platform layer at least the
        // floating-point unit in the program's mode.
        Step(8);
        // With a display (and no --headless) the GTK back end runs on this, the main thread.
        StartHostDesktop(argc, argv);
        if (!gInitInstance)
            SetFloatUnitProgramMode();
        else if (!gInitInstance(ProgramInstanceHandle(), nullptr, kShowNormal))
            return kExitInstanceSetupFailed;
        Step(10);
        if (!Guarded([] { InitializeApplication(); }, "InitEnvironment", failure))
            return ReportStartupFailure(failure);
        Step(11);
        CThread* main = CreateMainThreadObject();
        gLoom = new CLoom(main);
        main->Release(); // the loom keeps its own
        if (gApplication) gApplication->SetLoom(gLoom);
        Step(12);
        TStartupAction::RunStartups();
        Step(13);
        const auto startUp = [] {
            if (gApplication) gApplication->StartUp(kShowNormal);
        };
        if (!Guarded(startUp, "gApplication->StartUp", failure))
            return ReportStartupFailure(failure);
        Step(14);
        if (gApplication) gApplication->CloseStartupWindow();
        Step(15);
        TStartupAction::RunStartups();
        Step(16);
        if (gApplication) gApplication->Run();
        Step(17);
        TStartupAction::RunShutdowns(false);
        Step(18);
        if (gApplication) gApplication->QuitDown(false);
        TStartupAction::RunShutdowns(false);
        Step(19);
        if (gApplication) gApplication->Release();
        TStartupAction::RunShutdowns(false);
        Step(20);
        ShutDownServices();
        for (int i = 0; i < 3; ++i)
            TStartupAction::RunShutdowns(false);
        Step(21);
        delete gQuib;
        TStartupAction::RunShutdowns(false);
        Step(22);
        RemoveHostGtkBackEnd();
        instanceLock.Release();
        Step(23);
        TStartupAction::RunShutdowns(true);
    } catch (CException* e) {
        // A failure between the guarded steps or while quitting.
        e->ErrorAlert(nullptr, kAlertQuiet);
        e->Release();
        Step(0);
        return kExitStartupFailed;
    }
    Step(0);
    return kExitNormal;
}
