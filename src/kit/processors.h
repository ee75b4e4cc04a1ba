// How many processors the calling thread may run on.
#pragma once

// The processors in the calling thread's affinity mask (what `taskset` or a container's cpuset
// leaves it), or the machine's count when the mask cannot be read; at least 1.
unsigned GetUsableProcessorCount();
