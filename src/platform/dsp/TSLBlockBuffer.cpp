#include "TSLBlockBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr std::align_val_t BlockAlignment{64};
}

void TSLBlockBuffer::TFree::operator()(uint8_t* P) const {
  ::operator delete[](P, BlockAlignment);
}

void TSLBlockBuffer::SetSize(size_t Size, bool KeepContent) {
  if (Size <= FCapacity) {
    // Bytes between the old and the new size were zeroed when allocated or
    // may hold older content; clear them so a grown block reads as zero.
    if (Size > FSize) std::memset(FData.get() + FSize, 0, Size - FSize);
    FSize = Size;
    return;
  }
  std::unique_ptr<uint8_t[], TFree> data(
      static_cast<uint8_t*>(::operator new[](Size, BlockAlignment)));
  if (KeepContent && FSize > 0) std::memcpy(data.get(), FData.get(), FSize);
  std::memset(data.get() + (KeepContent ? FSize : 0), 0, Size - (KeepContent ? FSize : 0));
  FData = std::move(data);
  FSize = Size;
  FCapacity = Size;
}
