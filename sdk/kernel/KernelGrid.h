// Kernel-support kit, host side: the CUDA launch grid, as a plain function the host can test.
#ifndef KERNEL_GRID_H
#define KERNEL_GRID_H

// Blocks of `edge` threads that cover `extent` pixels along one axis, a partial block included, in
// unsigned 32-bit arithmetic as a grid dimension is; an extent of 0 gives an empty grid.
inline unsigned int KernelGridBlocks(unsigned int extent, unsigned int edge) { return (extent + edge - 1u) / edge; }

#endif  // KERNEL_GRID_H
