// Rectangle helper of the host SDK's utilities (our stand-in).
#pragma once
#include "AE_Effect.h"

inline bool IsEmptyRect(const PF_LRect* r) { return r->left >= r->right || r->top >= r->bottom; }

// dst becomes src when empty, otherwise grows to include a non-empty src.
void UnionLRect(const PF_LRect* src, PF_LRect* dst);
