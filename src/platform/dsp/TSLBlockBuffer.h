// TSLBlockBuffer: a scratch block of bytes used through the counted handle
// ISLBlockBuffer, e.g. one channel of one audio buffer as Singles. The data is
// aligned to 64 bytes so vector loops can use it at full width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TSLBlockBuffer;
using ISLBlockBuffer = std::shared_ptr<TSLBlockBuffer>;

class TSLBlockBuffer {
 public:
  TSLBlockBuffer() = default;
  explicit TSLBlockBuffer(size_t Size) { SetSize(Size, false); }
  TSLBlockBuffer(const TSLBlockBuffer&) = delete;
  TSLBlockBuffer& operator=(const TSLBlockBuffer&) = delete;

  static ISLBlockBuffer Create(size_t Size = 0) { return std::make_shared<TSLBlockBuffer>(Size); }

  // Size in bytes. With KeepContent the first Min(old, new) bytes are kept;
  // otherwise the content after a resize is undefined (zero when newly grown).
  // Shrinking never reallocates.
  void SetSize(size_t Size, bool KeepContent = false);
  size_t Size() const { return FSize; }

  void* Data() { return FData.get(); }
  const void* Data() const { return FData.get(); }
  // The block as an array of T (Size() / sizeof(T) elements).
  template <typename T>
  T* As() {
    return static_cast<T*>(Data());
  }
  template <typename T>
  const T* As() const {
    return static_cast<const T*>(Data());
  }
  template <typename T>
  size_t Count() const {
    return FSize / sizeof(T);
  }

 private:
  struct TFree {
    void operator()(uint8_t* P) const;
  };
  std::unique_ptr<uint8_t[], TFree> FData;
  size_t FSize = 0;
  size_t FCapacity = 0;
};
