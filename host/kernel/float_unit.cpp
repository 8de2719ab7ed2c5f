#include "host/kernel/float_unit.h"

#include <cfenv>
#include <csignal>
#include <ucontext.h>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#define VORLANO_X87 1
#endif

namespace {

#if VORLANO_X87
// x87 control word: every exception masked, 53-bit precision, round to nearest.
constexpr fpu_control_t kX87ExceptionMasks = 0x003F;
constexpr fpu_control_t kX87PrecisionMask = 0x0300;
constexpr fpu_control_t kX87Double = 0x0200;
constexpr fpu_control_t kX87RoundingMask = 0x0C00;
constexpr fpu_control_t kX87ProgramMode = kX87ExceptionMasks | kX87Double;
#endif
#if defined(__x86_64__)
// SSE control and status: masks in bits 7-12, flags in bits 0-5, rounding in bits 13-14.
constexpr unsigned kMxcsrMasks = 0x1F80;
constexpr unsigned kMxcsrFlags = 0x003F;
constexpr unsigned kMxcsrRounding = 0x6000;
constexpr unsigned kX87StatusExceptions = 0x00FF; // flags, stack fault and summary bits
#endif

void SetMode() {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    fedisableexcept(FE_ALL_EXCEPT);
#if VORLANO_X87
    fpu_control_t cw;
    _FPU_GETCW(cw);
    cw = (cw & ~(kX87PrecisionMask | kX87RoundingMask)) | kX87ProgramMode;
    _FPU_SETCW(cw);
#endif
}

void OnFloatSignal(int, siginfo_t* info, void* context) {
    const bool integerFault = info && (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF);
#if defined(__x86_64__)
    auto* uc = static_cast<ucontext_t*>(context);
    if (!integerFault && uc && uc->uc_mcontext.fpregs) {
        // The faulting instruction runs again when the handler returns: with the exceptions
        // masked in the saved state it then gives its default result (infinity, NaN).
        auto* fp = uc->uc_mcontext.fpregs;
        fp->mxcsr = (fp->mxcsr & ~(kMxcsrFlags | kMxcsrRounding)) | kMxcsrMasks;
        fp->cwd = static_cast<unsigned short>((fp->cwd & ~(kX87PrecisionMask | kX87RoundingMask)) |
                                              kX87ProgramMode);
        fp->swd = static_cast<unsigned short>(fp->swd & ~kX87StatusExceptions);
        return;
    }
#else
    (void)context;
#endif
    // An integer division fault (or a platform whose saved state cannot be changed) would
    // fault again on return: end the program with the signal's default action instead of
    // looping for ever.
    (void)integerFault;
    std::signal(SIGFPE, SIG_DFL);
    std::raise(SIGFPE);
}

} // namespace

void SetFloatUnitProgramMode() {
    SetMode();
    struct sigaction action {};
    action.sa_sigaction = OnFloatSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
}

void RestoreFloatUnitProgramMode() {
    SetMode();
}

bool FloatUnitInProgramMode() {
    if (std::fegetround() != FE_TONEAREST || fegetexcept() != 0) return false;
#if VORLANO_X87
    fpu_control_t cw;
    _FPU_GETCW(cw);
    if ((cw & (kX87ExceptionMasks | kX87PrecisionMask | kX87RoundingMask)) != kX87ProgramMode)
        return false;
#endif
    return true;
}
