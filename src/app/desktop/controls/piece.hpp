#pragma once

#include <QPointer>
#include <QString>

#include <string>

#include "app/desktop/model/fatal.hpp"

namespace app::desktop {

// A view the window builds once and reaches again later. Setting it a
// second time is fatal ("roster count is built once"); code that uses an
// empty piece does nothing. The view itself belongs to its Qt parent and is
// named after the piece, so that a test can find it in the window as a
// user would, without reaching into the area that keeps it.
template <class T>
class Piece {
 public:
  explicit Piece(const char* name) : name_(name) {}
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

  void set(T* view) {
    if (set_) fatal(std::string(name_) + " is built once");
    set_ = true;
    view_ = view;
    if (view) view->setObjectName(QString::fromLatin1(name_));
  }
  T* get() const { return view_.data(); }
  T* operator->() const { return view_.data(); }
  explicit operator bool() const { return !view_.isNull(); }
  const char* name() const { return name_; }

 private:
  const char* name_;
  bool set_ = false;
  QPointer<T> view_;
};

}  // namespace app::desktop
