#pragma once

#include "app/desktop/controls/piece.hpp"

namespace app::desktop {

// A view an area's controller owns, read under the name the window's state
// gave it before the controller held it. The state is made before the
// delegate and its controllers, so the delegate binds each alias once it
// has built them; until then the alias reads as an empty piece.
// Example: state.join_field->line_edit() reaches the join controller's field.
template <class T>
class PieceAlias {
 public:
  void bind(const Piece<T>& piece) { piece_ = &piece; }
  T* get() const { return piece_ ? piece_->get() : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  const Piece<T>* piece_ = nullptr;
};

}  // namespace app::desktop
