#pragma once

#include "app/desktop/shell/piece.hpp"

namespace app::desktop {

// A piece an area's controller owns, reached under the name the window's
// state gave it before: read-only, bound once the controller exists, and
// empty (like an unbuilt piece) until then.
// Example: state.composer->text() reads the chat controller's composer.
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
