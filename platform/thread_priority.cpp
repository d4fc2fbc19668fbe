// Tonvik: thread priority.
#include "platform/thread_priority.h"

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void LowerCurrentThreadPriority()
{
#if defined(__linux__)
    // On Linux the nice value belongs to the thread, addressed by its kernel id.
    const id_t ThreadId = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int Current = getpriority(PRIO_PROCESS, ThreadId);
    if (errno == 0)
        (void)setpriority(PRIO_PROCESS, ThreadId, Current + 1);
#endif
}
