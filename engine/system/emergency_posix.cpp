// Signals on POSIX systems: which end the process, which are faults raised again, which are
// ignored, and the mask that holds the terminating ones back once the output is in place.
#include "system/pending_output.h"

#include "system/emergency_platform.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace jvtmerge {

namespace {

constexpr int Terminating[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

constexpr int Faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// What each fault did before: raised again with it, so that a crash stays the crash it was (and
// a sanitizer that caught it still reports it).
struct sigaction FaultActions[sizeof Faults / sizeof Faults[0]];

sigset_t Held;
std::atomic<bool> Holding{false};
// Without the handlers (a test, the fuzzer) nothing is held back: no signal would be caught.
bool Installed = false;

void OnTerminatingSignal(int signal) {
    RemovePendingOutputNow();
    _exit(128 + signal);
}

void OnFault(int signal, siginfo_t* info, void*) {
    RemovePendingOutputNow();
    for (std::size_t i = 0; i < std::size(Faults); ++i) {
        if (Faults[i] == signal) {
            sigaction(signal, &FaultActions[i], nullptr);
        }
    }
    // A fault of the code itself comes back as soon as the handler returns, now to the action it
    // had; one that was sent, or that the code would run past (a trap, a refused system call), is
    // raised again, unblocked so that it acts at once.
    const bool refaults = info != nullptr && info->si_code > 0 && signal != SIGTRAP &&
                          signal != SIGSYS && signal != SIGABRT;
    if (!refaults) {
        sigset_t self;
        sigemptyset(&self);
        sigaddset(&self, signal);
        pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
        raise(signal);
    }
}

bool StartedIgnoring(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN;
}

template <class Each> void ForEachTerminating(Each each) {
    for (const int signal : Terminating) {
        each(signal);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        each(signal);
    }
}

} // namespace

sigset_t TerminatingSignals() {
    sigset_t set;
    sigemptyset(&set);
    ForEachTerminating([&](int signal) { sigaddset(&set, signal); });
    return set;
}

void HoldInterrupts() {
    if (!Installed || Holding.load()) {
        return;
    }
    const sigset_t set = TerminatingSignals();
    pthread_sigmask(SIG_BLOCK, &set, &Held);
    Holding.store(true);
}

void ReleaseInterrupts() {
    if (Holding.exchange(false)) {
        pthread_sigmask(SIG_SETMASK, &Held, nullptr);
    }
}

namespace emergency_platform {

void InstallHandlers() {
    Installed = true;
    struct sigaction action {};
    sigfillset(&action.sa_mask);
    action.sa_handler = OnTerminatingSignal;
    ForEachTerminating([&](int signal) {
        if (!StartedIgnoring(signal)) {
            sigaction(signal, &action, nullptr);
        }
    });
    for (std::size_t i = 0; i < std::size(Faults); ++i) {
        if (sigaction(Faults[i], nullptr, &FaultActions[i]) != 0 ||
            FaultActions[i].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction fault {};
        sigemptyset(&fault.sa_mask);
        fault.sa_sigaction = OnFault;
        // As the action before it: on an alternate stack where it ran on one (a sanitizer's, for
        // a stack overflow).
        fault.sa_flags = SA_SIGINFO | (FaultActions[i].sa_flags & SA_ONSTACK);
        sigaction(Faults[i], &fault, nullptr);
    }
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void RemoveFileNow(int folder, const char* name) {
    unlinkat(folder, name, 0);
}

void WriteToStderrNow(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace emergency_platform

} // namespace jvtmerge
