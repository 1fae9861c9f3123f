/*
 * Gives each object the class name of its dynamic type and supplies TPersistent's default copying
 * and property hooks. Assign hands the copy to the source's AssignTo, whose default refuses it.
 * PublishedProperties gathers its list through the virtual GetPublishedProperties.
 */
#include "TObject.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "ClassLibError.h"
#include "PropertyTable.h"

std::string DemangledTypeName(const char* MangledName) {
  int status = 0;
  // __cxa_demangle returns memory from malloc, or null on failure, so std::free releases it.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(MangledName, nullptr, nullptr, &status), std::free);
  std::string result = (status == 0 && name) ? std::string(name.get()) : std::string(MangledName);
  auto colon = result.rfind("::");
  // Example: a type a::b::TFoo gives TFoo.
  if (colon != std::string::npos) result = result.substr(colon + 2);
  return result;
}

std::string TObject::ClassName() const { return DemangledTypeName(typeid(*this).name()); }

void TPersistent::Assign(TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " +
                      (Dest ? Dest->ClassName() : std::string("nil")));
}

void TPersistent::DefineProperties(TFiler&) {}

void TPersistent::GetPublishedProperties(TPropList&) const {}

TPropList TPersistent::PublishedProperties() const {
  TPropList list;
  GetPublishedProperties(list);
  return list;
}
