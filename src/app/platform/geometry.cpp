/*
 * Recomputes a child's frame after its parent is resized, applying one rule separately to the
 * horizontal and vertical axes.
 */
#include "app/platform/geometry.hpp"

namespace app::platform {
namespace {

// One axis: origin and length inside a parent length that changed by delta.
void resize_axis(double& origin, double& length, double old_parent, double delta, bool flex_before, bool flex_size,
                 bool flex_after) {
  if (delta == 0 || !(flex_before || flex_size || flex_after)) return;
  const double before = origin;
  const double after = old_parent - origin - length;
  double total = 0;
  int count = 0;
  if (flex_before) total += before, ++count;
  if (flex_size) total += length, ++count;
  if (flex_after) total += after, ++count;
  // Flexible margins of 100 and 300 split a delta of 40 into 10 and 30. When the total is zero the
  // split is even, and the early return guarantees that count is at least 1.
  auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
  const double d_before = flex_before ? share(before) : 0;
  const double d_size = flex_size ? share(length) : 0;
  // The trailing margin's share is not stored; it is whatever the new parent length leaves over.
  origin += d_before;
  length += d_size;
}

}  // namespace

Rect autoresize(const Rect& frame, unsigned m, Size old_parent, Size new_parent) {
  Rect r = frame;
  resize_axis(r.x, r.width, old_parent.width, new_parent.width - old_parent.width, m & mask::min_x, m & mask::width,
              m & mask::max_x);
  resize_axis(r.y, r.height, old_parent.height, new_parent.height - old_parent.height, m & mask::min_y,
              m & mask::height, m & mask::max_y);
  return r;
}

}  // namespace app::platform
