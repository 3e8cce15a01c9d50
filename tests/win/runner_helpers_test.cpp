// The runner's Qt-free Windows helpers on the Windows runtime (Wine): the single-instance mutex
// rule, the hand-over of a second start's arguments over the instance pipe, and the window
// helpers' theme reading and COM apartment.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <sddl.h>

#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runner/native_window.h"
#include "runner/single_instance.h"
#include "runner/single_instance_win.h"

using qorv::runner::ShowResult;
using qorv::runner::SingleInstance;
namespace native = qorv::runner::native;

namespace {

// The names the runner uses; another copy of the program looks for exactly these.
constexpr const wchar_t *kMutexName = L"Global\\vexil.client.instance";
constexpr const wchar_t *kPipeName = L"\\\\.\\pipe\\vexil.client.instance";
constexpr const wchar_t *kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The mutex as another logon's runner holds it: its access list grants this user nothing, so
// opening it by name is refused with ERROR_ACCESS_DENIED.
Handle mutexNobodyMayOpen() {
    PSECURITY_DESCRIPTOR sd = nullptr;
    // "D:" is a present but empty access list: no access for anyone but through ownership.
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, &sd, nullptr)) return nullptr;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    Handle mutex(::CreateMutexW(&sa, FALSE, kMutexName));
    ::LocalFree(sd);
    return mutex;
}

TEST(SingleInstanceWin, FirstHoldsTheLockUntilItGoes) {
    auto first = std::make_unique<SingleInstance>();
    ASSERT_EQ(first->acquire(), SingleInstance::Result::Primary) << first->error();
    // The lock is the named mutex itself: a copy that opens it by name is a second instance.
    {
        SingleInstance second;
        EXPECT_EQ(second.acquire(), SingleInstance::Result::Secondary);
        Handle byName(::OpenMutexW(SYNCHRONIZE, FALSE, kMutexName));
        EXPECT_TRUE(byName);
    }
    // A second instance's handle does not keep the lock: once the first goes, a new start is first.
    first.reset();
    SingleInstance next;
    EXPECT_EQ(next.acquire(), SingleInstance::Result::Primary) << next.error();
}

TEST(SingleInstanceWin, AMutexItMayNotOpenCountsAsAnotherInstance) {
    Handle foreign = mutexNobodyMayOpen();
    ASSERT_TRUE(foreign);
    // The check of the premise: opening it for full access really is refused here.
    ASSERT_EQ(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kMutexName), nullptr);
    ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    SingleInstance instance;
    EXPECT_EQ(instance.acquire(), SingleInstance::Result::Secondary);
    EXPECT_EQ(instance.error(), "");
}

TEST(SingleInstanceWin, ANameTakenByAnotherKindOfObjectFails) {
    // Not a runner at all (an event of the same name): neither first nor second, with the reason.
    Handle squatter(::CreateEventW(nullptr, TRUE, FALSE, kMutexName));
    ASSERT_TRUE(squatter);
    SingleInstance instance;
    EXPECT_EQ(instance.acquire(), SingleInstance::Result::Failed);
    EXPECT_EQ(instance.error(), "CreateMutexW failed: " + std::to_string(ERROR_INVALID_HANDLE));
}

// The first instance's end of the instance pipe, for one connection: what the client wrote up to
// the message's end mark (or until it closed), whether the client counted as this user; it
// answers as the runner does unless told to stay silent.
struct InstancePipe {
    Handle pipe;
    std::string received;
    bool sameUser = false;

    InstancePipe()
        : pipe(::CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                                  1 << 12, 1 << 17, 0, nullptr)) {}

    void serveOne(bool answer = true) {
        if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
        sameUser = SingleInstance::peerIsSameUser(reinterpret_cast<std::intptr_t>(pipe.get()));
        const std::string end("\0\xFF", 2);
        char buffer[4096];
        DWORD n = 0;
        while (!received.ends_with(end) && ::ReadFile(pipe.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
            received.append(buffer, n);
        if (answer && received.ends_with(end)) {
            const char ack = qorv::runner::kShowAcknowledgement;
            DWORD written = 0;
            ::WriteFile(pipe.get(), &ack, 1, &written, nullptr);
        }
        // Until the client has gone.
        while (::ReadFile(pipe.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {}
        ::DisconnectNamedPipe(pipe.get());
    }
};

TEST(SingleInstanceWin, ASecondStartHandsItsArgumentsToTheFirst) {
    InstancePipe server;
    ASSERT_NE(server.pipe.get(), INVALID_HANDLE_VALUE);
    std::thread serving([&] { server.serveOne(); });
    const ShowResult sent = SingleInstance::sendShow({"vexil://import/abc", "", "\xC3\xA9t\xC3\xA9"});
    serving.join();
    EXPECT_EQ(sent, ShowResult::Delivered);
    EXPECT_EQ(server.received, std::string("show\0vexil://import/abc\0\0\xC3\xA9t\xC3\xA9\0\xFF", 32));
    EXPECT_TRUE(server.sameUser);
}

TEST(SingleInstanceWin, AFirstInstanceThatDoesNotAnswerIsAFailure) {
    InstancePipe server;
    ASSERT_NE(server.pipe.get(), INVALID_HANDLE_VALUE);
    std::thread serving([&] { server.serveOne(/*answer=*/false); });
    EXPECT_EQ(SingleInstance::sendShow({"vexil://import/abc"}), ShowResult::NoAnswer);
    serving.join();
    EXPECT_EQ(server.received, std::string("show\0vexil://import/abc\0\xFF", 25)) << "it was sent, but not taken";
}

TEST(SingleInstanceWin, ArgumentsThatDoNotFitAreLeftOutWhole) {
    InstancePipe server;
    ASSERT_NE(server.pipe.get(), INVALID_HANDLE_VALUE);
    std::thread serving([&] { server.serveOne(); });
    const std::string fits(qorv::runner::kMaxShowMessageBytes - 4 - 1 - 2 - 2, 'a');
    const ShowResult sent = SingleInstance::sendShow({fits, "b", "c"});
    serving.join();
    EXPECT_EQ(sent, ShowResult::Delivered);
    EXPECT_EQ(server.received.size(), qorv::runner::kMaxShowMessageBytes);
    EXPECT_EQ(server.received, "show" + std::string(1, '\0') + fits + std::string(1, '\0') + "b" + std::string("\0\xFF", 2));
}

TEST(SingleInstanceWin, AFirstInstanceStillStartingGetsTheLinkAndNobodyIsAFailure) {
    // The pipe appears a moment after the second start began looking for it.
    std::unique_ptr<InstancePipe> server;
    std::thread serving([&] {
        ::Sleep(300);
        server = std::make_unique<InstancePipe>();
        server->serveOne();
    });
    EXPECT_EQ(SingleInstance::sendShow({"vexil://late"}), ShowResult::Delivered);
    serving.join();
    EXPECT_EQ(server->received, std::string("show\0vexil://late\0\xFF", 19));

    // Nobody at all, for longer than the hand-over waits.
    EXPECT_EQ(SingleInstance::sendShow({"x"}), ShowResult::Unreachable);
}

TEST(SingleInstanceWin, OnlyAPipeServerOfThisUserCounts) {
    // The check a second start makes before it writes anything: the user of the process on the
    // pipe's server end (here this process, as this user).
    InstancePipe server;
    ASSERT_NE(server.pipe.get(), INVALID_HANDLE_VALUE);
    std::thread serving([&] { server.serveOne(); });
    Handle client(::CreateFileW(kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(client.get(), INVALID_HANDLE_VALUE);
    const std::string mine = qorv::runner::currentUserSid();
    ASSERT_FALSE(mine.empty());
    EXPECT_TRUE(qorv::runner::pipeServerRunsAs(client.get(), mine));
    EXPECT_TRUE(qorv::runner::pipeServerRunsAsCurrentUser(client.get()));
    EXPECT_FALSE(qorv::runner::pipeServerRunsAs(client.get(), "S-1-5-18")) << "a server as LocalSystem is not ours";
    EXPECT_FALSE(qorv::runner::pipeServerRunsAs(client.get(), "not a SID"));
    client.reset();
    serving.join();
    EXPECT_TRUE(server.received.empty());

    // Not a pipe at all: nobody is known to serve it.
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_FALSE(qorv::runner::pipeServerRunsAsCurrentUser(event.get()));
}

// A value under the user's Personalize key for the length of a test; the key is restored after.
class PersonalizeValues : public ::testing::Test {
protected:
    void TearDown() override {
        for (const wchar_t *name : {L"AppsUseLightTheme", L"SystemUsesLightTheme"})
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, name);
    }
    static void set(const wchar_t *name, DWORD value) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, name, REG_DWORD, &value, sizeof value),
                  ERROR_SUCCESS);
    }
    static void setText(const wchar_t *name, const wchar_t *text) {
        const auto bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, name, REG_SZ, text, bytes), ERROR_SUCCESS);
    }
    static void remove(const wchar_t *name) { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, name); }
};

TEST_F(PersonalizeValues, TaskbarThemeFollowsTheSystemValue) {
    remove(L"SystemUsesLightTheme");
    EXPECT_FALSE(native::taskbarIsDark());  // unreadable counts as light
    set(L"SystemUsesLightTheme", 0);
    EXPECT_TRUE(native::taskbarIsDark());
    set(L"SystemUsesLightTheme", 1);
    EXPECT_FALSE(native::taskbarIsDark());
    // Only a number is the setting; text of the same name is unreadable.
    setText(L"SystemUsesLightTheme", L"0");
    EXPECT_FALSE(native::taskbarIsDark());
    // The apps' value is another setting.
    remove(L"SystemUsesLightTheme");
    set(L"AppsUseLightTheme", 0);
    EXPECT_FALSE(native::taskbarIsDark());
}

TEST_F(PersonalizeValues, AppThemeIsAppliedOnlyWhenReadable) {
    remove(L"AppsUseLightTheme");
    EXPECT_FALSE(native::applySystemTheme(nullptr));
    set(L"SystemUsesLightTheme", 0);
    EXPECT_FALSE(native::applySystemTheme(nullptr));  // the taskbar's value is not the apps'
    for (const DWORD light : {0u, 1u}) {
        set(L"AppsUseLightTheme", light);
        EXPECT_TRUE(native::applySystemTheme(nullptr));
    }
}

TEST(NativeWindowWin, AttributesOnARealWindowAndOnNone) {
    // A message-only window: no display is needed for a real handle.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"qorv", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    for (const bool dark : {true, false}) native::setDarkAttribute(window, dark);
    native::requestRoundCorners(window);
    native::applySystemTheme(window);
    EXPECT_TRUE(::IsWindow(window));
    ::DestroyWindow(window);
    // No window yet (before the engine's first frame): nothing happens.
    native::setDarkAttribute(nullptr, true);
    native::requestRoundCorners(nullptr);
}

TEST(NativeWindowWin, TheUiThreadGetsASingleThreadedApartment) {
    // On a thread of its own, as the runner's UI thread starts without one.
    HRESULT multithreaded = S_OK;
    HRESULT afterRelease = E_FAIL;
    std::thread ui([&] {
        native::initComApartment();
        // Asking for the other model on the same thread is refused: the apartment is single-threaded.
        multithreaded = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        native::releaseComApartment();
        // Released: the thread may now take any model.
        afterRelease = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(afterRelease)) ::CoUninitialize();
    });
    ui.join();
    EXPECT_EQ(multithreaded, RPC_E_CHANGED_MODE);
    EXPECT_EQ(afterRelease, S_OK);
}

}  // namespace
