#pragma once

namespace vantrell::platform {

// Called first thing in vantrell-convert's main. Where the C library can back large allocations
// with huge pages only when told so at process start, this restarts the program once with that
// setting: codec libraries allocate their big buffers themselves, and faulting those in 4 KiB at
// a time costs as much as decoding on some machines. Returns normally when there is nothing to
// do. The window does without it: a second start would load every library again before its
// first frame.
void tune_process_memory(char** argv);

}  // namespace vantrell::platform
