#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/desktop/model/fatal.hpp"

namespace app::desktop {

// Window state that nested calls may reach while an outer call still holds
// it. Any number of shared borrows, or one exclusive borrow; a conflict is a
// programming error and stops the program, because Qt's synchronous signals
// re-enter the same way AppKit's callbacks do.
// Example: auto tabs = state.tabs.borrow_mut(); a nested state.tabs.borrow()
// before `tabs` is released is fatal "tabs is already borrowed".
template <class T>
class BorrowCell {
 public:
  explicit BorrowCell(const char* name, T value = T()) : name_(name), value_(std::move(value)) {}

  class Ref {
   public:
    explicit Ref(const BorrowCell& c) : cell_(&c) { ++cell_->state_; }
    Ref(const Ref&) = delete;
    ~Ref() { --cell_->state_; }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    const BorrowCell* cell_;
  };

  class RefMut {
   public:
    explicit RefMut(BorrowCell& c) : cell_(&c) { cell_->state_ = -1; }
    RefMut(const RefMut&) = delete;
    ~RefMut() { cell_->state_ = 0; }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    BorrowCell* cell_;
  };

  Ref borrow() const {
    if (state_ < 0) fatal(std::string(name_) + " is already mutably borrowed");
    return Ref(*this);
  }
  RefMut borrow_mut() {
    if (state_ != 0) fatal(std::string(name_) + " is already borrowed");
    ++generation_;
    return RefMut(*this);
  }
  // Raised by every exclusive borrow: what was read from the value at one
  // generation still holds while the generation is the same.
  std::uint64_t generation() const { return generation_; }

 private:
  const char* name_;
  T value_;
  mutable int state_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace app::desktop
