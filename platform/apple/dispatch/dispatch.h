// Grand Central Dispatch, as far as Quorvex uses it (our stand-in): the global concurrent queues
// and dispatch_apply_f, which runs its iterations on a pool of worker threads and on the calling
// thread, and returns when every iteration is done.
#pragma once
#include <cstddef>
#include <cstdint>

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef long dispatch_queue_priority_t;

#define DISPATCH_QUEUE_PRIORITY_HIGH 2
#define DISPATCH_QUEUE_PRIORITY_DEFAULT 0
#define DISPATCH_QUEUE_PRIORITY_LOW (-2)
#define DISPATCH_QUEUE_PRIORITY_BACKGROUND INT16_MIN
#define DISPATCH_APPLY_AUTO ((dispatch_queue_t)0)

// Null for an identifier that names no global queue, or for non-zero flags.
dispatch_queue_t dispatch_get_global_queue(intptr_t identifier, uintptr_t flags);

void dispatch_apply_f(size_t iterations, dispatch_queue_t queue, void* context,
                      void (*work)(void* context, size_t iteration));
