// Console events on Windows: Ctrl-C, Ctrl-Break and closing the console end the process as the
// matching POSIX signals do, and wait while the output is being put in place.
#include "system/pending_output.h"

#include "system/emergency_platform.h"

#include <atomic>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace jvtmerge {

namespace {

std::atomic<bool> Holding{false};
// The status of an event that came while Holding, for ReleaseInterrupts; 0: none came.
std::atomic<UINT> HeldStatus{0};
bool Installed = false;

// Exit statuses as on POSIX: 128 + SIGINT, SIGBREAK and SIGHUP.
BOOL WINAPI OnConsoleControl(DWORD event) {
    UINT status = 0;
    switch (event) {
    case CTRL_C_EVENT:
        status = 128 + 2;
        break;
    case CTRL_BREAK_EVENT:
        status = 128 + 21;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        status = 128 + 1;
        break;
    default:
        return FALSE;
    }
    // The handler runs on a thread of its own: while the new file is put in place it waits, and
    // the run's own end ends the process; a release before that end (the file was not put in
    // place) ends it with this event's status.
    HeldStatus.store(status);
    while (Holding.load()) {
        Sleep(10);
    }
    // The writing thread holds the file open with FILE_SHARE_DELETE: it goes when the process does.
    RemovePendingOutputNow();
    ExitProcess(status);
}

} // namespace

void HoldInterrupts() {
    if (Installed) {
        Holding.store(true);
    }
}

void ReleaseInterrupts() {
    if (!Holding.exchange(false)) {
        return;
    }
    // Ended here rather than by the waiting handler, so that the run goes no further.
    if (const UINT status = HeldStatus.load(); status != 0) {
        RemovePendingOutputNow();
        ExitProcess(status);
    }
}

namespace emergency_platform {

void InstallHandlers() {
    Installed = true;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RemoveFileNow(int, const wchar_t* name) {
    DeleteFileW(name);
}

void WriteToStderrNow(std::string_view text) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

} // namespace emergency_platform

} // namespace jvtmerge
