#pragma once

// Work handed to another thread through Qt (its thread pool, queued calls) is
// ordered by Qt's own locks, which ThreadSanitizer cannot see because the
// distribution's Qt is not built with it. These two calls tell it about such
// a hand-over; in every other build they are nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
inline void MarkHandedOver(void *object) { __tsan_release(object); }
inline void MarkTakenOver(void *object) { __tsan_acquire(object); }
#else
inline void MarkHandedOver(void *) {}
inline void MarkTakenOver(void *) {}
#endif
