/*
 * Implements the single-instance pipe on Windows as a named pipe with one instance, created as the
 * first instance of its name and with a DACL that admits only the current user's SID. Every wait
 * is overlapped and uses the manual-reset event kept in extra_, so connect and read can time out
 * or be cancelled. PipeServer adds a second event, stop, which ends the wait for a client. The
 * claim is the pipe itself: stop_answering closes it, and a later launch then creates the name
 * anew.
 */
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "data/log.h"
#include "platform/instance_pipe.h"
#include "platform/registry_values.h"

namespace easelry::platform {

struct InstancePipeAccess {
    static InstancePipe make(HANDLE pipe, HANDLE event) {
        return InstancePipe(reinterpret_cast<std::intptr_t>(pipe), reinterpret_cast<std::intptr_t>(event));
    }
    // The default -1 of handle_ and extra_ equals INVALID_HANDLE_VALUE, which serve_client tests
    // for.
    static HANDLE pipe(const InstancePipe& p) { return reinterpret_cast<HANDLE>(p.handle_); }
    static HANDLE event(const InstancePipe& p) { return reinterpret_cast<HANDLE>(p.extra_); }
};

void InstancePipe::close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    if (extra_ != -1) CloseHandle(reinterpret_cast<HANDLE>(extra_));
    handle_ = extra_ = -1;
}

// A pipe that is not served would turn later launches away as busy; without it a
// later launch takes the name at once.
void InstancePipe::stop_answering() { close(); }

namespace {

std::wstring wide(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    // wchar_t is 16-bit on Windows, so each UTF-16 unit is copied as it stands.
    return std::wstring(units.begin(), units.end());
}

// The user of a process's token as a SID, or empty.
std::vector<BYTE> token_user(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // This first call only asks for the size and fails by design; a size of 0 means the token
    // cannot be read.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    std::vector<BYTE> sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
        PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
        // The SID lies inside info, so its GetLengthSid bytes are copied out before info goes.
        sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

std::wstring sid_text(std::vector<BYTE>& sid) {
    wchar_t* text = nullptr;
    if (sid.empty() || !ConvertSidToStringSidW(sid.data(), &text)) return {};
    std::wstring out(text);
    // ConvertSidToStringSidW allocates the text with LocalAlloc, so it is freed with LocalFree
    // after the copy.
    LocalFree(text);
    return out;
}

DWORD milliseconds(std::chrono::milliseconds wait) {
    // INFINITE is the largest DWORD, so a longer wait or max() waits without a limit; a negative
    // wait becomes 0.
    if (wait == std::chrono::milliseconds::max() || wait.count() >= INFINITE) return INFINITE;
    return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

// Whether the process at the server end of a connected pipe runs as this user.
bool server_is_this_user(HANDLE pipe) {
    ULONG pid = 0;
    // Every failure gives false, which activate_running_instance reports as Foreign.
    if (!GetNamedPipeServerProcessId(pipe, &pid)) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return false;
    std::vector<BYTE> server = token_user(process);
    CloseHandle(process);
    std::vector<BYTE> self = token_user(GetCurrentProcess());
    // Both SIDs must have been read; an empty one never matches.
    return !server.empty() && !self.empty() && EqualSid(server.data(), self.data());
}

}  // namespace

std::string instance_pipe_name() {
    // From the SID, which no other user can share (a user name can be reused, and an
    // environment variable can say anything).
    std::vector<BYTE> sid = token_user(GetCurrentProcess());
    std::wstring text = sid_text(sid);
    // SID text is ASCII, so narrowing each wchar_t to char keeps it. Without a SID, every such
    // user shares the name ending "-default".
    std::string user = text.empty() ? std::string("default") : std::string(text.begin(), text.end());
    std::transform(user.begin(), user.end(), user.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    // For example, "S-1-5-18" becomes "\\.\pipe\easelry-s-1-5-18".
    return "\\\\.\\pipe\\easelry-" + user;
}

InstancePipeStart create_instance_pipe(const std::string& name) {
    InstancePipeStart start;
    std::vector<BYTE> sid = token_user(GetCurrentProcess());
    std::wstring user = sid_text(sid);
    // Without the SID no DACL can be written, so the instance runs without a pipe.
    if (user.empty()) {
        start.problem = "The single-instance pipe needs the user's SID, which cannot be read";
        return start;
    }
    // Full access for this user alone; inherited entries are blocked.
    std::wstring sddl = L"D:P(A;;GA;;;" + user + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return start;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE pipe =
        CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 256, 0,
                         &attributes);
    // Read before LocalFree, which could change the last error.
    const DWORD err = GetLastError();
    LocalFree(descriptor);
    if (pipe == INVALID_HANDLE_VALUE) {
        // FILE_FLAG_FIRST_PIPE_INSTANCE fails with access denied when the name exists, whether its
        // owner is ours or another user's; go_on false sends both to activate_running_instance,
        // which tells them apart.
        if (err == ERROR_ACCESS_DENIED || err == ERROR_PIPE_BUSY) start.go_on = false;
        return start;
    }
    // Manual-reset and unset; serve_client resets it before each overlapped operation.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        CloseHandle(pipe);
        return start;
    }
    start.pipe = InstancePipeAccess::make(pipe, event);
    return start;
}

Activation activate_running_instance(const std::string& name) {
    // First, so the running instance may bring its window to the front.
    AllowSetForegroundWindow(ASFW_ANY);
    HANDLE pipe =
        CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // The pipe's DACL admits only its owner, so a refused open means the name is another
        // user's.
        if (err == ERROR_ACCESS_DENIED) return Activation::Foreign;
        // Gone since the name was refused: the owner has just ended; try the name again.
        return err == ERROR_FILE_NOT_FOUND ? Activation::Ending : Activation::NotDelivered;
    }
    if (!server_is_this_user(pipe)) {
        CloseHandle(pipe);
        return Activation::Foreign;
    }
    DWORD written = 0;
    (void)WriteFile(pipe, kActivateMessage.data(), static_cast<DWORD>(kActivateMessage.size()), &written, nullptr);
    CloseHandle(pipe);
    return Activation::Delivered;
}

namespace {

enum class Served { Client, NoClient, Stopped };

// One client of the pipe; `stop` (when not null) ends the wait for it.
Served serve_client(const InstancePipe& pipe, HANDLE stop, const std::function<void()>& on_activate,
                    std::chrono::milliseconds wait, std::chrono::milliseconds read_wait) {
    HANDLE handle = InstancePipeAccess::pipe(pipe);
    HANDLE event = InstancePipeAccess::event(pipe);
    if (handle == INVALID_HANDLE_VALUE || event == INVALID_HANDLE_VALUE) return Served::NoClient;

    OVERLAPPED connect{};
    connect.hEvent = event;
    ResetEvent(event);
    // On an overlapped pipe this normally fails with ERROR_IO_PENDING and completes through the
    // event.
    DWORD err = ConnectNamedPipe(handle, &connect) ? ERROR_SUCCESS : GetLastError();
    DWORD transferred = 0;
    if (err == ERROR_IO_PENDING) {
        HANDLE waits[2] = {event, stop};
        const DWORD woken = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, milliseconds(wait));
        // Any wake other than the event (stop, a timeout or WAIT_FAILED) cancels the connect. The
        // blocking GetOverlappedResult makes sure the system no longer writes the OVERLAPPED on
        // this stack after the return.
        if (woken != WAIT_OBJECT_0) {
            CancelIoEx(handle, &connect);
            GetOverlappedResult(handle, &connect, &transferred, TRUE);
            return woken == WAIT_OBJECT_0 + 1 ? Served::Stopped : Served::NoClient;
        }
        err = GetOverlappedResult(handle, &connect, &transferred, FALSE) ? ERROR_SUCCESS : GetLastError();
    }
    // A client that came and went before the wait began counts like any other.
    if (err != ERROR_SUCCESS && err != ERROR_PIPE_CONNECTED && err != ERROR_NO_DATA) return Served::NoClient;

    char buffer[32] = {};
    OVERLAPPED read{};
    read.hEvent = event;
    ResetEvent(event);
    // A read that fails at once (the client already gone) is not waited for; its bytes are dropped
    // either way.
    if (!ReadFile(handle, buffer, sizeof buffer, nullptr, &read) && GetLastError() == ERROR_IO_PENDING) {
        // After read_wait the read is cancelled, and the blocking GetOverlappedResult waits until
        // it has ended.
        if (WaitForSingleObject(event, milliseconds(read_wait)) != WAIT_OBJECT_0) CancelIoEx(handle, &read);
        GetOverlappedResult(handle, &read, &transferred, TRUE);
    }
    // Frees the only pipe instance, so the next round can accept a new client.
    DisconnectNamedPipe(handle);

    log::info("A second launch asked for the window");
    if (on_activate) on_activate();
    return Served::Client;
}

}  // namespace

bool serve_one_client(InstancePipe& pipe, const std::function<void()>& on_activate, std::chrono::milliseconds wait,
                      std::chrono::milliseconds read_wait) {
    // Stopped cannot come back, since no stop event is passed; a timeout and a failure both give
    // false.
    return serve_client(pipe, nullptr, on_activate, wait, read_wait) == Served::Client;
}

struct PipeServer::Serving {
    InstancePipe pipe;
    // A manual-reset event: once set it stays set, so the wait ends even if SetEvent comes before
    // the thread waits.
    HANDLE stop = nullptr;  // set: the serving ends
    std::thread thread;

    ~Serving() {
        if (stop) CloseHandle(stop);
    }
};

PipeServer::PipeServer(InstancePipe pipe, std::function<void()> on_activate) : serving_(std::make_unique<Serving>()) {
    Serving& s = *serving_;
    s.pipe = std::move(pipe);
    s.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (s.stop == nullptr) {
        log::error("The single-instance pipe cannot be served: no event for its stop");
        serving_.reset();
        return;
    }
    // s refers to the heap Serving, which stays in place while the thread runs because stop()
    // joins it before serving_ goes.
    if (!start_thread(s.thread, [&s, on_activate = std::move(on_activate)] {
            Served served =
                serve_client(s.pipe, s.stop, on_activate, std::chrono::milliseconds::max(), std::chrono::seconds(2));
            // With no time limit, NoClient can only mean a failing pipe, so it ends the serving.
            return served == Served::Stopped ? Step::Stopped : served == Served::Client ? Step::Again : Step::Failed;
        }))
        serving_.reset();
}

PipeServer::~PipeServer() { stop(); }

void PipeServer::stop() {
    // Does nothing when serving never started or stop() already ran.
    if (!serving_ || !serving_->thread.joinable()) return;
    SetEvent(serving_->stop);
    serving_->thread.join();
    // Closing the pipe after the join gives the name up at once, so a later launch starts as the
    // first instance.
    serving_->pipe.stop_answering();
}

}  // namespace easelry::platform

#endif
