#pragma once

namespace app::desktop {

// A model's data read under the name the window's state gave it before the
// model held it: read-only, as only the model changes it. Reads the way the
// state's borrow cells read.
// Example: state.friends.borrow()->empty() reads the social model's friends.
template <class T>
class ModelField {
 public:
  // Unbound until its owner binds it (a value that lives beside the state,
  // not in it); reading it unbound is a fault.
  ModelField() = default;
  explicit ModelField(const T& value) : value_(&value) {}
  const T* borrow() const { return value_; }

 private:
  const T* value_ = nullptr;
};

}  // namespace app::desktop
