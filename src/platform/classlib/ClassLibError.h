// The class library's error types. Every error the platform or a component
// raises derives from EClassLibError; messages say what failed and with which
// value, file or name.
#pragma once

#include <stdexcept>
#include <string>

class EClassLibError : public std::runtime_error {
 public:
  explicit EClassLibError(const std::string& Message) : std::runtime_error(Message) {}
};

// Conversions and assignments ("Cannot assign a X to a Y").
class EConvertError : public EClassLibError {
  using EClassLibError::EClassLibError;
};
// Reading the component stream or a description.
class EReadError : public EClassLibError {
  using EClassLibError::EClassLibError;
};
// Writing the component stream.
class EWriteError : public EClassLibError {
  using EClassLibError::EClassLibError;
};
// Component naming and ownership.
class EComponentError : public EClassLibError {
  using EClassLibError::EClassLibError;
};
// A class name that is not registered.
class EClassNotFound : public EClassLibError {
  using EClassLibError::EClassLibError;
};
// An operation that is not allowed in the current state.
class EInvalidOperation : public EClassLibError {
  using EClassLibError::EClassLibError;
};
// Threads and synchronisation.
class EThreadError : public EClassLibError {
  using EClassLibError::EClassLibError;
};
// Index out of range in a list or collection.
class EListError : public EClassLibError {
  using EClassLibError::EClassLibError;
};
// Files, devices and other resources outside the process.
class EInOutError : public EClassLibError {
  using EClassLibError::EClassLibError;
};
