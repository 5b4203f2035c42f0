#pragma once
// The root of the engine's class tree. Engine objects are owned by std::shared_ptr; the base adds no
// state, it only gives every engine type one common ancestor (batch results, state-machine arguments).
#include <cstdio>

namespace Mirel {

class BaseObject {
 public:
  BaseObject(const BaseObject&) = delete;
  BaseObject& operator=(const BaseObject&) = delete;
  virtual ~BaseObject() = default;

  // Class-level diagnostic: the engine keeps no registry of live objects, and says so.
  static void dump(FILE* outs);

 protected:
  BaseObject() = default;
};

}  // namespace Mirel
