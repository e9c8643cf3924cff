#pragma once

namespace velora {

// Hands memory the program has freed back to the system, shortly after the last of
// a burst of calls. Leaving a screen of 100,000 records, or parsing a large answer
// on the worker threads, frees hundreds of megabytes that the allocator would
// otherwise keep in its per-thread heaps for the life of the process. Call on the
// UI thread; the work itself runs on a worker. Does nothing where the allocator
// has no such call.
void returnFreedMemorySoon();

// Keeps the allocator to two heaps for all threads. With one heap per worker
// thread, each large answer parsed on a worker left its freed pages in that
// worker's heap, and the program's resident memory grew with the number of cores.
// Call once at start, before the worker threads begin.
void limitAllocatorHeaps();

} // namespace velora
