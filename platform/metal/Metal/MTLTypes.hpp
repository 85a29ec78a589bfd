// Metal stand-in: sizes, resource options, status and error codes.
#pragma once
#include <Foundation/Foundation.hpp>

namespace MTL {

// Default-constructed sizes are 0×0×0.
struct Size {
  Size() = default;
  Size(NS::UInteger w, NS::UInteger h, NS::UInteger d) : width(w), height(h), depth(d) {}
  static Size Make(NS::UInteger w, NS::UInteger h, NS::UInteger d) { return Size(w, h, d); }

  NS::UInteger width = 0;
  NS::UInteger height = 0;
  NS::UInteger depth = 0;
};

using ResourceOptions = NS::UInteger;
// Both options are zero; newBuffer ignores its options.
inline constexpr ResourceOptions ResourceCPUCacheModeDefaultCache = 0;
inline constexpr ResourceOptions ResourceStorageModeShared = 0;

enum CommandBufferStatus : NS::UInteger {
  CommandBufferStatusNotEnqueued = 0,
  CommandBufferStatusEnqueued = 1,
  CommandBufferStatusCommitted = 2,
  CommandBufferStatusScheduled = 3,
  CommandBufferStatusCompleted = 4,
  CommandBufferStatusError = 5,
};

inline constexpr NS::ErrorDomain LibraryErrorDomain = "MTLLibraryErrorDomain";
enum LibraryError : NS::Integer {
  LibraryErrorUnsupported = 1,
  LibraryErrorInternal = 2,
  LibraryErrorCompileFailure = 3,
  // Returned with a library when the scan finds warnings only.
  LibraryErrorCompileWarning = 4,
  LibraryErrorFunctionNotFound = 5,
};

inline constexpr NS::ErrorDomain CommandBufferErrorDomain = "MTLCommandBufferErrorDomain";
enum CommandBufferError : NS::Integer {
  CommandBufferErrorNone = 0,
  CommandBufferErrorInternal = 1,
  // The code every command-buffer failure gets, for encoding errors and failed dispatch validation
  // alike.
  CommandBufferErrorInvalidResource = 9,
};

// The stand-in binds at most this many buffers per kernel, as Metal's argument table does.
inline constexpr NS::UInteger MaxBufferBindings = 31;
// threadsPerThreadgroup must hold 1 to this many threads, checked when a dispatch runs.
inline constexpr NS::UInteger MaxTotalThreadsPerThreadgroup = 1024;

}  // namespace MTL
