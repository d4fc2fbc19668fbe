// Preloaded into the player by e2e_exit_race.sh: makes Qt's D-Bus thread
// lose the race that a loaded machine makes it lose now and then. As the
// program ends, that thread finishes its exit (where Qt releases its thread
// data) only after the program has dropped its thread-storage keys, and the
// program goes on to its end (the leak check) only once the thread is gone.
//
// The thread gets a storage key of its own, made before Qt's, so that its
// clean-up runs first at the thread's exit; it waits there for Qt's key to
// be dropped. Dropping Qt's key waits for the thread to be in that clean-up
// first and to be gone afterwards. Every wait is bounded, so a changed Qt
// slows the test down instead of hanging it.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

pthread_key_t LateKey;
// Qt's key: the one whose clean-up function lies in Qt's core library.
std::atomic<bool> QtKeyMade{false};
pthread_key_t QtKey;
std::atomic<pid_t> BusThread{0};
std::atomic<bool> Exiting{false};
std::atomic<bool> KeyDropped{false};

// Polls Done every millisecond for up to ten seconds.
template <class F> void WaitFor(F Done)
{
    for (int i = 0; i < 10000 && !Done(); ++i)
        usleep(1000);
}

void AtBusThreadExit(void*)
{
    Exiting = true;
    WaitFor([] { return KeyDropped.load(); });
}

__attribute__((constructor)) void Init()
{
    pthread_key_create(&LateKey, AtBusThreadExit);
}

} // namespace

extern "C" int pthread_key_create(pthread_key_t* Key, void (*CleanUp)(void*))
{
    static auto real =
        reinterpret_cast<int (*)(pthread_key_t*, void (*)(void*))>(dlsym(RTLD_NEXT, "pthread_key_create"));
    const int result = real(Key, CleanUp);
    Dl_info info;
    if (result == 0 && CleanUp && dladdr(reinterpret_cast<void*>(CleanUp), &info) && info.dli_fname &&
        std::strstr(info.dli_fname, "libQt6Core")) {
        QtKey = *Key;
        QtKeyMade = true;
    }
    return result;
}

// Qt names its threads as they start; its D-Bus thread is
// "QDBusConnectionManager", cut to the kernel's 15 characters.
extern "C" int prctl(int Option, ...)
{
    va_list args;
    va_start(args, Option);
    unsigned long a[4];
    for (unsigned long& v : a)
        v = va_arg(args, unsigned long);
    va_end(args);
    if (Option == PR_SET_NAME && std::strncmp(reinterpret_cast<const char*>(a[0]), "QDBusConnection", 15) == 0) {
        BusThread = pid_t(syscall(SYS_gettid));
        pthread_setspecific(LateKey, &LateKey);
    }
    return int(syscall(SYS_prctl, Option, a[0], a[1], a[2], a[3]));
}

extern "C" int pthread_key_delete(pthread_key_t Key)
{
    static auto real = reinterpret_cast<int (*)(pthread_key_t)>(dlsym(RTLD_NEXT, "pthread_key_delete"));
    const pid_t thread = QtKeyMade && Key == QtKey ? BusThread.load() : 0;
    if (thread != 0)
        WaitFor([] { return Exiting.load(); });
    const int result = real(Key);
    if (thread != 0) {
        KeyDropped = true;
        const std::string task = "/proc/self/task/" + std::to_string(thread);
        struct stat st;
        WaitFor([&] { return stat(task.c_str(), &st) != 0; });
        if (Exiting && stat(task.c_str(), &st) != 0)
            std::fputs("late_bus_thread_exit: Qt's D-Bus thread ended after its key was dropped\n", stderr);
    }
    return result;
}
