// The process's heap policy. The editor opens and saves songs of tens of megabytes again and
// again; by default the C library hands freed heap back to the system after every large free
// and serves large blocks from fresh mappings, so every open or save touches all of its memory
// anew, and on a virtual machine that backs pages lazily a fresh page costs far more than the
// work done in it. KeepFreedMemory keeps freed memory in the process for the next operation: the
// resident size stays at its peak instead of shrinking after each file. The main thread's heap
// grows once by a reservation of address space that is backed by huge pages where the kernel
// offers them, so that the first open of a big file in a fresh process takes a page fault per
// 2 MB rather than per 4 KB (only address space: nothing of it is resident until used); other
// threads keep heaps of their own, so that none waits for another's heap lock. Call it once,
// at the start of main, before other threads start. No failure worth reporting: when the C
// library refuses a setting the default behaviour stays.
#pragma once

namespace cx {

// 1 when every setting was taken, else 0.
int KeepFreedMemory();

// Asks that the heap the C library serves the calling thread from be backed by huge pages, for
// a thread about to fill tens of megabytes (a fresh page costs far more than the work done in
// it). Any thread, after KeepFreedMemory, which makes such heaps one mapping each. 1 when the
// advice was taken; 0 when the heap is not an anonymous mapping or the kernel refused.
int AdviseHugePagesForThreadHeap();

}  // namespace cx
