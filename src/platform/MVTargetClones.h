#pragma once

// Functions with an AVX2 clone beside the plain one, picked by the loader. ThreadSanitizer's
// runtime is not yet set up when the loader runs the picker (an ifunc resolver), which crashes
// the process at start, so its builds keep the plain version only; both give the same results.
#if defined(__SANITIZE_THREAD__)
#define MV_AVX2_CLONES
#else
#define MV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
