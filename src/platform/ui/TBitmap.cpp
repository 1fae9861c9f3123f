/*
 * Holds pictures as pixels and converts them to and from their stored byte forms. TBitmap keeps an
 * RGB32 QImage that its own canvas draws into. TJPEGImage decodes JPEG bytes with libjpeg and
 * keeps the original bytes to write back. TPicture puts the graphic's class name in front of that
 * graphic's stored form and uses the name to pick the class again when reading, and TIcon reads an
 * icon file, with or without a length prefix, into a QIcon. The stored blocks are a four-byte
 * little-endian length followed by the bytes, read through ReadSizedBlock, and each loader changes
 * its object only after decoding has succeeded.
 */
#include "TBitmap.h"

#include <jpeglib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPixmap>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "TFiler.h"

namespace {

// Upper bound on each side of a bitmap set through SetSize and of a decoded JPEG.
constexpr int32_t MaxBitmapSide = 32768;

// Assembles a 32-bit value from four bytes, lowest first: bytes 10 00 00 00 give 16.
uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Appends V lowest byte first, the inverse of ReadLE32; 300 appends 2C 01 00 00.
void AppendLE32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(V >> (8 * i)));
}

// A length-prefixed block inside a stored picture; raises when it overruns.
std::vector<uint8_t> ReadSizedBlock(const uint8_t* Data, size_t Size, size_t& Used,
                                    const char* What) {
  // The size is checked before Size - 4 is computed, so that subtraction cannot wrap.
  if (Size < 4)
    throw EInvalidGraphic(std::string(What) + " data is truncated: no length (" +
                          std::to_string(Size) + " bytes)");
  uint32_t n = ReadLE32(Data);
  // Comparing n with the bytes that follow, rather than 4 + n with Size, cannot overflow; a block
  // of length 10 needs at least 14 bytes.
  if (n > Size - 4)
    throw EInvalidGraphic(std::string(What) + " data is truncated: length " + std::to_string(n) +
                          " but " + std::to_string(Size - 4) + " bytes follow");
  // Tells the caller how far the block reaches, prefix included, e.g. 14 for a 10-byte payload.
  Used = 4 + size_t(n);
  return std::vector<uint8_t>(Data + 4, Data + 4 + n);
}

// libjpeg reports fatal errors through error_exit, which must not return: jump
// back to the decoder with the message.
struct TJpegError {
  // Must stay the first member: libjpeg hands back only a pointer to Pub, which JpegErrorExit
  // casts back to the whole struct.
  jpeg_error_mgr Pub;
  // Set by setjmp in LoadFromBytes; error_exit jumps back to it.
  std::jmp_buf Jump;
  // Filled by format_message just before the jump and copied into the exception text.
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr Info) {
  auto* err = reinterpret_cast<TJpegError*>(Info->err);
  (*Info->err->format_message)(Info, err->Message);
  // Does not return; control resumes at the setjmp in LoadFromBytes, which then sees 1.
  std::longjmp(err->Jump, 1);
}

// Installed as emit_message so warnings and trace messages are dropped instead of printed.
void JpegSilence(j_common_ptr, int) {}

}  // namespace

// ---------------------------------------------------------------- TBitmap

TBitmap::TBitmap() {
  // The canvas points at the FImage member itself; later assignments replace its contents but keep
  // its address, so the binding holds for the bitmap's whole life.
  FCanvas.SetHandle(&FImage);
}
TBitmap::~TBitmap() {
  // Unbinds the canvas before the image it points at is destroyed.
  FCanvas.SetHandle(nullptr);
}

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth < 0 || AHeight < 0 || AWidth > MaxBitmapSide || AHeight > MaxBitmapSide)
    throw EInvalidGraphic("Invalid bitmap size " + std::to_string(AWidth) + " x " +
                          std::to_string(AHeight));
  // Same size: the pixels are kept untouched.
  if (AWidth == Width() && AHeight == Height()) return;
  // Either side zero makes the bitmap empty (a null image), so Empty() is true and drawing on its
  // canvas raises.
  if (AWidth == 0 || AHeight == 0) {
    FImage = QImage();
    return;
  }
  // New pixels start white; the overlapping top-left region of the old image is then copied row by
  // row, e.g. growing 10x10 to 20x5 keeps old rows 0..4, columns 0..9.
  QImage img(AWidth, AHeight, QImage::Format_RGB32);
  img.fill(Qt::white);
  if (!FImage.isNull()) {
    // The memcpy of sizeof(QRgb) per pixel relies on FImage being Format_RGB32, which every
    // assignment to it in TBitmap ensures.
    for (int32_t y = 0; y < std::min(AHeight, Height()); ++y)
      std::memcpy(img.scanLine(y), FImage.constScanLine(y),
                  size_t(std::min(AWidth, Width())) * sizeof(QRgb));
  }
  // Assigned into FImage rather than rebinding, so the canvas pointer still refers to the live
  // image.
  FImage = img;
}

void TBitmap::Assign(TPersistent* Source) {
  // Any graphic, a JPEG included, is copied as its pixels converted to RGB32; other sources go to
  // the base class.
  if (auto* g = dynamic_cast<TGraphic*>(Source)) {
    FImage = g->ToImage().convertToFormat(QImage::Format_RGB32);
    return;
  }
  TGraphic::Assign(Source);
}

void TBitmap::ReadData(const uint8_t* Data, size_t Size, size_t& Used) {
  // Only the length-prefixed payload is handed to Qt's BMP reader; bytes past it are left for the
  // caller.
  std::vector<uint8_t> bytes = ReadSizedBlock(Data, Size, Used, "Bitmap");
  QImage img;
  if (!img.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP"))
    throw EInvalidGraphic("Bitmap data is not a valid BMP image (" + std::to_string(bytes.size()) +
                          " bytes)");
  // Converted so the RGB32 layout that SetSize's row copy needs holds for loaded images too.
  FImage = img.convertToFormat(QImage::Format_RGB32);
}

void TBitmap::WriteData(std::vector<uint8_t>& Out) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The BMP is written to memory first because its length must be written before its bytes.
  FImage.save(&buffer, "BMP");
  AppendLE32(Out, static_cast<uint32_t>(bytes.size()));
  Out.insert(Out.end(), bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------- TJPEGImage

void TJPEGImage::LoadFromBytes(const std::vector<uint8_t>& Bytes) {
  // An empty buffer is refused before libjpeg sees it.
  if (Bytes.empty()) throw EInvalidGraphic("JPEG image is empty");
  jpeg_decompress_struct info;
  TJpegError err;
  std::memset(&info, 0, sizeof(info));
  info.err = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = JpegErrorExit;
  err.Pub.emit_message = JpegSilence;
  // Empty until format_message fills it, so the error text always has a terminator.
  err.Message[0] = '\0';
  // Everything that must survive a longjmp lives outside this frame's
  // automatic variables modified after setjmp.
  QImage* result = new QImage();
  auto* row = new std::vector<JSAMPLE>();
  // Returns 0 now and 1 when JpegErrorExit jumps back from any libjpeg call below; that path frees
  // the decoder and both buffers, then raises with libjpeg's message, leaving FImage and FBytes
  // unchanged.
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&info);
    delete result;
    delete row;
    throw EInvalidGraphic(std::string("JPEG error: ") + err.Message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Asks libjpeg for three samples per pixel, so a grey JPEG comes out as RGB, which the check
  // below requires.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // Zero, oversized or non-RGB output is refused before any image is allocated.
  if (info.output_width == 0 || info.output_height == 0 || info.output_components != 3 ||
      info.output_width > unsigned(MaxBitmapSide) || info.output_height > unsigned(MaxBitmapSide)) {
    jpeg_destroy_decompress(&info);
    delete result;
    delete row;
    throw EInvalidGraphic("JPEG image has an unsupported size or layout");
  }
  *result = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
  row->resize(size_t(info.output_width) * 3);
  // One scanline at a time; y is taken before jpeg_read_scanlines because that call advances
  // output_scanline.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row->data()};
    int y = int(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    QRgb* line = reinterpret_cast<QRgb*>(result->scanLine(y));
    // Packs each R, G, B triple of the row into an opaque QRgb.
    for (unsigned x = 0; x < info.output_width; ++x)
      line[x] = qRgb((*row)[3 * x], (*row)[3 * x + 1], (*row)[3 * x + 2]);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // FImage and FBytes change only here, after the whole image has decoded; the original bytes are
  // kept so WriteData writes them back without re-encoding.
  FImage = *result;
  delete result;
  delete row;
  FBytes = Bytes;
}

void TJPEGImage::ReadData(const uint8_t* Data, size_t Size, size_t& Used) {
  // Only the length-prefixed payload is decoded.
  LoadFromBytes(ReadSizedBlock(Data, Size, Used, "JPEG"));
}

void TJPEGImage::WriteData(std::vector<uint8_t>& Out) const {
  // Writes the kept source bytes; a JPEG that was never loaded writes a zero length and no bytes.
  AppendLE32(Out, static_cast<uint32_t>(FBytes.size()));
  Out.insert(Out.end(), FBytes.begin(), FBytes.end());
}

// ---------------------------------------------------------------- TPicture

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> Graphic) {
  // The previous graphic is destroyed here; OnChange runs even when Graphic is nullptr.
  FGraphic = std::move(Graphic);
  if (OnChange) OnChange();
}

void TPicture::LoadFromData(const std::vector<uint8_t>& Data) {
  // An empty value clears the picture instead of failing.
  if (Data.empty()) {
    SetGraphic(nullptr);
    return;
  }
  // One length byte, the class name, then the graphic's stored form; for "TBitmap" that is byte 7,
  // seven characters, and the BMP block from offset 8.
  size_t nameLen = Data[0];
  // Checks only the name; the graphic's own ReadData checks the rest.
  if (Data.size() < 1 + nameLen)
    throw EInvalidGraphic("Picture data is truncated in its class name");
  std::string className(Data.begin() + 1, Data.begin() + 1 + static_cast<long>(nameLen));
  // Only these two class names are recognised; any other name raises.
  std::unique_ptr<TGraphic> g;
  if (className == "TJPEGImage")
    g = std::make_unique<TJPEGImage>();
  else if (className == "TBitmap")
    g = std::make_unique<TBitmap>();
  else
    throw EInvalidGraphic("Unknown picture graphic class '" + className + "'");
  size_t used = 0;
  // The graphic is read completely before SetGraphic, so a decode error leaves the current picture
  // in place.
  g->ReadData(Data.data() + 1 + nameLen, Data.size() - 1 - nameLen, used);
  SetGraphic(std::move(g));
}

std::vector<uint8_t> TPicture::SaveToData() const {
  std::vector<uint8_t> out;
  // No graphic gives an empty vector, which LoadFromData reads back as a cleared picture.
  if (!FGraphic) return out;
  std::string name = FGraphic->ClassName();
  // The name length takes a single byte, the counterpart of Data[0] in LoadFromData.
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  FGraphic->WriteData(out);
  return out;
}

void TPicture::DefineProperties(TFiler& Filer) {
  // The value is read through LoadFromData and written through SaveToData; the last argument is
  // true only while a graphic is set.
  Filer.DefineProperty(
      "Data", [this](TReader& r) { LoadFromData(r.ReadBinary()); },
      [this](TWriter& w) { w.WriteBinary(SaveToData()); }, FGraphic != nullptr);
}

// ---------------------------------------------------------------- TIcon

void TIcon::LoadFromData(const std::vector<uint8_t>& Data) {
  std::vector<uint8_t> ico = Data;
  // Stored form: a length, then the icon file; a bare icon file starts with
  // the icon header 00 00 01 00.
  bool bare = Data.size() >= 4 && Data[0] == 0 && Data[1] == 0 && Data[2] == 1 && Data[3] == 0;
  // Otherwise the data must be a length-prefixed block; bytes after the block are ignored.
  if (!bare) {
    size_t used = 0;
    ico = ReadSizedBlock(Data.data(), Data.size(), used, "Icon");
  }
  // Both forms must then start with the icon header and hold at least six bytes.
  if (ico.size() < 6 || ico[0] != 0 || ico[1] != 0 || ico[2] != 1 || ico[3] != 0)
    throw EInvalidGraphic("Icon data is not an icon file");
  QByteArray bytes(reinterpret_cast<const char*>(ico.data()), static_cast<qsizetype>(ico.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ICO");
  QIcon icon;
  int count = reader.imageCount();
  // Reads at least one image even when imageCount reports none; images that fail to read are
  // skipped, and a failed jumpToImage ends the loop.
  for (int i = 0; i < std::max(count, 1); ++i) {
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage img = reader.read();
    if (!img.isNull()) icon.addPixmap(QPixmap::fromImage(img));
  }
  // Raises when no image could be read at all, keeping the previous icon and bytes.
  if (icon.isNull())
    throw EInvalidGraphic("Icon data could not be decoded: " + reader.errorString().toStdString());
  // FBytes keeps the bare icon file without a length, so the writer in DefineProperties adds the
  // prefix again.
  FBytes = std::move(ico);
  FIcon = icon;
  if (OnChange) OnChange();
}

std::vector<int32_t> TIcon::Sizes() const {
  std::vector<int32_t> sizes;
  // Only the width of each available size is reported.
  for (const QSize& s : FIcon.availableSizes()) sizes.push_back(s.width());
  return sizes;
}

void TIcon::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Data", [this](TReader& r) { LoadFromData(r.ReadBinary()); },
      [this](TWriter& w) {
        // Sized once: GCC 12 takes an insert behind the four pushed bytes for a
        // read from an empty region and warns (-Wstringop-overread).
        std::vector<uint8_t> out;
        out.reserve(4 + FBytes.size());
        // Length then the bare icon bytes, the form that LoadFromData accepts in its
        // length-prefixed branch.
        AppendLE32(out, static_cast<uint32_t>(FBytes.size()));
        for (uint8_t b : FBytes) out.push_back(b);
        w.WriteBinary(out);
      },
      !FBytes.empty());
}
