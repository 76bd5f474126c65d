/*
 * Refuses every copy by throwing, so a class becomes assignable only by overriding Assign.
 */
#include "cport/component.h"

namespace cport {

void TPersistent::Assign(const TPersistent* source) { AssignError(source); }

void TPersistent::AssignError(const TPersistent* source) const {
  // ClassName is virtual, so the text names the derived classes.
  const std::string from = source != nullptr ? source->ClassName() : "nil";
  throw EAssignError("Cannot assign a " + from + " to a " + ClassName());
}

}  // namespace cport
