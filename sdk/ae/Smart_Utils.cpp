/*
 * Merges two rectangles into their bounding box, where an empty rectangle counts as having no
 * area.
 */
#include "Smart_Utils.h"

#include <algorithm>

void UnionLRect(const PF_LRect* src, PF_LRect* dst) {
  if (IsEmptyRect(dst)) {
    *dst = *src;
  } else if (!IsEmptyRect(src)) {
    // For example, dst 0, 0, 10, 10 merged with src 5, -2, 20, 8 (left, top, right, bottom) gives
    // 0, -2, 20, 10.
    dst->left = std::min(dst->left, src->left);
    dst->top = std::min(dst->top, src->top);
    dst->right = std::max(dst->right, src->right);
    dst->bottom = std::max(dst->bottom, src->bottom);
  }
}
