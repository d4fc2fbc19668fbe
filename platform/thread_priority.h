// Tonvik: thread priority.
#pragma once

// Calling thread. Lowers the calling thread's priority one step below normal
// (one nice level on Linux), so that a busy reader never delays the window or
// the sound. A failure is ignored: the thread then runs at normal priority.
void LowerCurrentThreadPriority();
