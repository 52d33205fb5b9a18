#pragma once

#include <QPointer>

namespace app::desktop {

// A view an area's controller makes and drops as it goes (held weakly, not
// built once like a piece), read under the name the window's state gave it
// before the controller held it. Read-only; until the delegate binds it,
// it reads as no view.
// Example: state.tooltip_view.data() is the member card shown, or null.
template <class T>
class PointerAlias {
 public:
  void bind(const QPointer<T>& pointer) { pointer_ = &pointer; }
  T* data() const { return pointer_ ? pointer_->data() : nullptr; }
  bool isNull() const { return data() == nullptr; }

 private:
  const QPointer<T>* pointer_ = nullptr;
};

}  // namespace app::desktop
