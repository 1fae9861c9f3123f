// Small string helpers shared by the class library and the layers above it.
#pragma once

#include <cctype>
#include <string_view>

// Equal ignoring ASCII letter case, as component, property and class names compare.
inline bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(A[i])) !=
        std::tolower(static_cast<unsigned char>(B[i])))
      return false;
  return true;
}
