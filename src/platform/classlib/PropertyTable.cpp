/*
 * Finds published properties by name, case-insensitively, and builds event properties. An event
 * property's Read takes the stored identifier, asks the reader's root component for a method of
 * that name, and hands the result to Bind.
 */
#include "PropertyTable.h"

#include <algorithm>
#include <cctype>

#include "SysUtils.h"
#include "TComponent.h"

namespace {}  // namespace

const TPropInfo* FindProp(const TPropList& List, const std::string& Name) {
  // Linear scan in list order, so when two entries share a name ignoring case, the first one wins.
  for (const TPropInfo& p : List)
    if (SameText(p.Name, Name)) return &p;
  return nullptr;
}

int prop_detail::EnumIndex(const std::vector<std::string>& Names, const std::string& Name,
                           const std::string& PropName) {
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], Name)) return static_cast<int>(i);
  throw EReadError("Invalid property value " + Name + " for " + PropName);
}

TPropInfo PropEvent(const char* Name, std::function<void(TPersistent&, const std::any&)> Bind) {
  TPropInfo p;
  p.Name = Name;
  p.Kind = TPropKind::Method;
  std::string propName = Name;
  // The lambda keeps its own copy of the name, so Read does not depend on the Name pointer after
  // PropEvent returns.
  p.Read = [Bind, propName](TPersistent& o, TReader& r) {
    std::string method = r.ReadIdent();
    TComponent* root = r.Root();
    // With no root, the address stays empty and the load fails just as it does for an unknown
    // method.
    std::any address = root ? root->MethodAddress(method) : std::any();
    if (!address.has_value())
      throw EReadError("Method " + method + " for " + propName + " does not exist");
    Bind(o, address);
  };
  return p;
}
