#pragma once
// Exceptions that mark programming errors at the component boundary.
#include <stdexcept>

namespace Zyl {

class NullInterfaceException : public std::runtime_error {
 public:
  NullInterfaceException() : std::runtime_error("A NULL interface pointer has been dereferenced.") {}
};

class InterfaceNotFoundException : public std::runtime_error {
 public:
  InterfaceNotFoundException() : std::runtime_error("The requested interface has not been registered.") {}
};

}  // namespace Zyl
