// Kernel-support kit, entry points: one kernel declaration becomes the entry point of each dialect.
//
// A kernel is declared by two lists and a per-pixel body:
//   #define Name_BUFFERS(BUFFER) BUFFER(index, Type, name) ...   device buffers, index = Metal buffer index
//   #define Name_VALUES(VALUE)   VALUE(type, name) ...           scalar values, in argument order
//   KERNEL_VALUES_STRUCT(NameValues, Name_VALUES)                the value block (Metal, C++)
//   KERNEL_DELEGATE(Name, Name_BUFFERS, Name_VALUES) { body }    body sees buffers, values and inXY
//   KERNEL_ENTRY(Name, NameValues, Name_BUFFERS, Name_VALUES, valuesIndex)
// The entry forwards its arguments unchanged to Name_Delegate, with the pixel position last:
//   OpenCL  __kernel Name(buffers..., values...), position = global ids 0 and 1
//   CUDA    extern "C" __global__ Name(buffers..., values...), position = block index × size + thread
//   Metal   kernel Name(buffers [[buffer(index)]]..., values block [[buffer(valuesIndex)]], position)
//   C++     Name_Cpp(buffers, x0, y0, x1, y1) runs every position of the rectangle
#ifndef KERNEL_WRAPPER_H
#define KERNEL_WRAPPER_H

#include "KernelCore.h"

// Lists expand with a comma in front of every item; this drops the first one.
#define KERNEL_DROP_FIRST(...) KERNEL_DROP_FIRST_(__VA_ARGS__)
#define KERNEL_DROP_FIRST_(first, ...) __VA_ARGS__

#define KERNEL_VALUE_FIELD(type, name) type name;
#define KERNEL_VALUES_STRUCT(StructName, VALUES) \
  typedef struct StructName {                    \
    VALUES(KERNEL_VALUE_FIELD)                   \
  } StructName;

#define KERNEL_BUFFER_PARAM_LEADING(index, Type, name) , Type name
#define KERNEL_VALUE_PARAM_LEADING(type, name) , type name
#define KERNEL_BUFFER_PARAM_TRAILING(index, Type, name) Type name,
#define KERNEL_VALUE_PARAM_TRAILING(type, name) type name,
#define KERNEL_BUFFER_PASS(index, Type, name) name,
#define KERNEL_VALUE_PASS(type, name) name,

#define KERNEL_DELEGATE(Name, BUFFERS, VALUES) \
  KERNEL_FUNC void Name##_Delegate(BUFFERS(KERNEL_BUFFER_PARAM_TRAILING) VALUES(KERNEL_VALUE_PARAM_TRAILING) uint2 inXY)

// ---------------------------------------------------------------------------------------------
#if defined(KERNEL_TARGET_OPENCL)

#define KERNEL_OPENCL_BUFFER_PARAM(index, Type, name) , Type restrict name
#define KERNEL_ENTRY(Name, ValuesType, BUFFERS, VALUES, valuesIndex)                                \
  __kernel void Name(KERNEL_DROP_FIRST(BUFFERS(KERNEL_OPENCL_BUFFER_PARAM)                           \
                                           VALUES(KERNEL_VALUE_PARAM_LEADING))) {                    \
    Name##_Delegate(BUFFERS(KERNEL_BUFFER_PASS) VALUES(KERNEL_VALUE_PASS)                            \
                        make_uint2((uint)get_global_id(0), (uint)get_global_id(1)));                 \
  }

// ---------------------------------------------------------------------------------------------
#elif defined(KERNEL_TARGET_METAL)

#define KERNEL_METAL_BUFFER_PARAM(index, Type, name) Type name [[buffer(index)]],
#define KERNEL_METAL_VALUE_PASS(type, name) inValues->name,
#define KERNEL_ENTRY(Name, ValuesType, BUFFERS, VALUES, valuesIndex)                                  \
  kernel void Name(BUFFERS(KERNEL_METAL_BUFFER_PARAM) device const ValuesType* inValues                \
                   [[buffer(valuesIndex)]], uint2 inXY [[thread_position_in_grid]]) {                  \
    Name##_Delegate(BUFFERS(KERNEL_BUFFER_PASS) VALUES(KERNEL_METAL_VALUE_PASS) inXY);                 \
  }

// ---------------------------------------------------------------------------------------------
#elif defined(KERNEL_TARGET_CUDA)

#define KERNEL_ENTRY(Name, ValuesType, BUFFERS, VALUES, valuesIndex)                                  \
  extern "C" __global__ void Name(KERNEL_DROP_FIRST(BUFFERS(KERNEL_BUFFER_PARAM_LEADING)              \
                                                        VALUES(KERNEL_VALUE_PARAM_LEADING))) {        \
    Name##_Delegate(BUFFERS(KERNEL_BUFFER_PASS) VALUES(KERNEL_VALUE_PASS)                              \
                        make_uint2(blockIdx.x * blockDim.x + threadIdx.x,                              \
                                   blockIdx.y * blockDim.y + threadIdx.y));                            \
  }

#include "KernelGrid.h"

#define KERNEL_HOST_TYPE_KernelInPixels const void*
#define KERNEL_HOST_TYPE_KernelOutPixels void*

// Host launcher: square blocks of blockSize, a grid covering width × height, default stream, then a
// device-wide wait. Errors stay in the runtime's last-error state for the caller to read.
#define KERNEL_HOST_PARAM_LEADING(index, Type, name) , KERNEL_HOST_TYPE_##Type name
#define KERNEL_HOST_PASS_LEADING(index, Type, name) , (Type)name
#define KERNEL_VALUE_PASS_LEADING(type, name) , name
#define KERNEL_CUDA_LAUNCHER(Name, BUFFERS, VALUES, width, height)                                 \
  void Launch##Name(KERNEL_DROP_FIRST(BUFFERS(KERNEL_HOST_PARAM_LEADING)                             \
                                          VALUES(KERNEL_VALUE_PARAM_LEADING)),                       \
                    int blockSize) {                                                                 \
    const unsigned int edge = (unsigned int)blockSize;                                               \
    const dim3 block(edge, edge, 1);                                                                 \
    const dim3 grid(KernelGridBlocks(width, edge), KernelGridBlocks(height, edge), 1);               \
    Name<<<grid, block, 0, 0>>>(KERNEL_DROP_FIRST(BUFFERS(KERNEL_HOST_PASS_LEADING)                  \
                                                      VALUES(KERNEL_VALUE_PASS_LEADING)));           \
    cudaDeviceSynchronize();                                                                         \
  }

// ---------------------------------------------------------------------------------------------
#else  // KERNEL_TARGET_CPP

// A read-only block other than pixels (the parameter block) is constant for the whole dispatch, as
// Metal's constant address space makes it: run on a copy, its fields and what the kernel derives from
// them only (a pass's ease) are known not to change while pixels are written, and leave the pixel loop.
template <typename Pointer>
struct KernelCppBuffer {
  explicit KernelCppBuffer(void* buffer) : pointer(static_cast<Pointer>(buffer)) {}
  Pointer get() const { return pointer; }
  Pointer pointer;
};
template <typename Block>
struct KernelCppBuffer<const Block*> {
  explicit KernelCppBuffer(void* buffer) { std::memcpy(&copy, buffer, sizeof copy); }
  const Block* get() const { return &copy; }
  Block copy;
};
template <>
struct KernelCppBuffer<const float4*> : KernelCppBuffer<float4*> {  // pixels stay where they are
  explicit KernelCppBuffer(void* buffer) : KernelCppBuffer<float4*>(buffer) {}
};

#define KERNEL_CPP_BUFFER_UNPACK(index, Type, name) \
  const KernelCppBuffer<Type> name##Buffer(buffers[index]); \
  Type name = name##Buffer.get();
#define KERNEL_CPP_VALUE_PASS(type, name) values.name,
#define KERNEL_CPP_ROWS(Name, BUFFERS, VALUES)                                                        \
  for (uint32_t y = y0; y < y1; ++y) {                                                                 \
    for (uint32_t x = x0; x < x1; ++x) {                                                               \
      Name##_Delegate(BUFFERS(KERNEL_BUFFER_PASS) VALUES(KERNEL_CPP_VALUE_PASS) make_uint2(x, y));    \
    }                                                                                                  \
  }
// Every value block carries in16f, the pixel width of the whole dispatch, which the kernels take as a
// truth value. Each width runs a loop of its own with the flag as a constant, so that the compiler
// leaves the other width's reads and writes out of the pixel body.
#define KERNEL_ENTRY(Name, ValuesType, BUFFERS, VALUES, valuesIndex)                                  \
  inline void Name##_Cpp(void* const* buffers, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {  \
    BUFFERS(KERNEL_CPP_BUFFER_UNPACK)                                                                  \
    ValuesType inValues;                                                                               \
    std::memcpy(&inValues, buffers[valuesIndex], sizeof inValues);                                     \
    if (inValues.in16f != 0) {                                                                         \
      ValuesType values = inValues;                                                                    \
      values.in16f = 1;                                                                                \
      KERNEL_CPP_ROWS(Name, BUFFERS, VALUES)                                                           \
    } else {                                                                                           \
      ValuesType values = inValues;                                                                    \
      values.in16f = 0;                                                                                \
      KERNEL_CPP_ROWS(Name, BUFFERS, VALUES)                                                           \
    }                                                                                                  \
  }

#endif

#if !defined(KERNEL_TARGET_CUDA)
#define KERNEL_CUDA_LAUNCHER(Name, BUFFERS, VALUES, width, height)
#endif

#endif  // KERNEL_WRAPPER_H
