// Graphics held in memory: the off-screen bitmap, the JPEG picture, the icon,
// and the picture container of an image control.
#pragma once

#include <QIcon>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClassLibError.h"
#include "TCanvas.h"

// A picture's bytes that cannot be decoded; the message says why.
class EInvalidGraphic : public EClassLibError {
  using EClassLibError::EClassLibError;
};

class TGraphic : public TPersistent {
 public:
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual bool Empty() const = 0;
  // The picture as pixels (opaque RGB).
  virtual QImage ToImage() const = 0;
  // The graphic's own part of a stored picture (after the class name).
  virtual void ReadData(const uint8_t* Data, size_t Size, size_t& Used) = 0;
  virtual void WriteData(std::vector<uint8_t>& Out) const = 0;
};

// An off-screen bitmap, opaque 32-bit RGB, with its own canvas. A new bitmap
// is empty (0 x 0); SetSize fills new pixels with white.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;

  int32_t Width() const override { return FImage.width(); }
  int32_t Height() const override { return FImage.height(); }
  bool Empty() const override { return FImage.isNull(); }
  void SetWidth(int32_t Value) { SetSize(Value, Height()); }
  void SetHeight(int32_t Value) { SetSize(Width(), Value); }
  // Raises EInvalidGraphic for a negative or absurd size.
  void SetSize(int32_t AWidth, int32_t AHeight);

  TCanvas& Canvas() { return FCanvas; }
  const QImage& Image() const { return FImage; }
  QImage ToImage() const override { return FImage; }

  void Assign(TPersistent* Source) override;
  // The stored form is a 4-byte little-endian length followed by a BMP file.
  void ReadData(const uint8_t* Data, size_t Size, size_t& Used) override;
  void WriteData(std::vector<uint8_t>& Out) const override;

 private:
  QImage FImage;
  TCanvas FCanvas;
};

// A JPEG picture, decoded with libjpeg when it is loaded. Baseline and
// progressive, grey and colour (3 components) are accepted.
class TJPEGImage : public TGraphic {
 public:
  int32_t Width() const override { return FImage.width(); }
  int32_t Height() const override { return FImage.height(); }
  bool Empty() const override { return FImage.isNull(); }
  QImage ToImage() const override { return FImage; }

  // Decodes the JPEG bytes; raises EInvalidGraphic with libjpeg's reason.
  void LoadFromBytes(const std::vector<uint8_t>& Bytes);
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

  // Stored form: 4-byte little-endian length, then the JPEG bytes.
  void ReadData(const uint8_t* Data, size_t Size, size_t& Used) override;
  void WriteData(std::vector<uint8_t>& Out) const override;

 private:
  std::vector<uint8_t> FBytes;
  QImage FImage;
};

// The picture of an image control. Its filer property "Data" holds the
// graphic's class name (a length byte and the name: "TJPEGImage" or
// "TBitmap") followed by the graphic's own stored form.
class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // Takes ownership; nullptr clears the picture.
  void SetGraphic(std::unique_ptr<TGraphic> Graphic);
  int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // Decodes a stored "Data" value; raises EInvalidGraphic naming what is wrong.
  void LoadFromData(const std::vector<uint8_t>& Data);
  std::vector<uint8_t> SaveToData() const;

  std::function<void()> OnChange;
  void DefineProperties(TFiler& Filer) override;

 private:
  std::unique_ptr<TGraphic> FGraphic;
};

// A window icon. Its filer property "Data" holds a 4-byte little-endian length
// followed by an icon file (several sizes; 32-bit entries and PNG entries);
// the bare icon file is accepted too.
class TIcon : public TPersistent {
 public:
  bool Empty() const { return FIcon.isNull(); }
  const QIcon& Icon() const { return FIcon; }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  // The sizes found in the icon file, e.g. 16, 32, 48, 64.
  std::vector<int32_t> Sizes() const;
  void LoadFromData(const std::vector<uint8_t>& Data);

  std::function<void()> OnChange;
  void DefineProperties(TFiler& Filer) override;

 private:
  std::vector<uint8_t> FBytes;
  QIcon FIcon;
};
