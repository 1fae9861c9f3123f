// Stores the chart and the icon in a window description (text form).
//
//   EmbedGraphics DESCRIPTION.dfm CHART.jpg ICON.ico
//
// Writes, in place:
//   - Image2's `Picture.Data`: the graphic class name as a short string
//     (length byte 10, "TJPEGImage"), the JPEG's length as 4 bytes
//     little-endian, then the JPEG bytes;
//   - MainForm's `Icon.Data`: the icon file's bytes;
// both as hexadecimal blocks of 32 bytes a line, the way the text form writes
// binary values. A block that is already there is replaced, so the tool can
// be run again whenever the chart or the icon changes. Icon.Data goes where
// the window stores it, after its font and before OldCreateOrder; Picture.Data
// is Image2's last property.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ReadLines(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

size_t IndentOf(const std::string& Line) {
  const size_t n = Line.find_first_not_of(' ');
  return n == std::string::npos ? Line.size() : n;
}

bool StartsWith(const std::string& Line, size_t Indent, const std::string& Text) {
  return IndentOf(Line) == Indent && Line.compare(Indent, Text.size(), Text) == 0;
}

// The line of "object NAME: CLASS" (also "inherited"/"inline"); throws if absent.
size_t FindObject(const std::vector<std::string>& Lines, const std::string& Name) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    const size_t at = IndentOf(Lines[i]);
    for (const char* kind : {"object ", "inherited ", "inline "}) {
      const std::string head = std::string(kind) + Name + ":";
      if (Lines[i].compare(at, head.size(), head) == 0) return i;
    }
  }
  throw std::runtime_error("the description holds no object " + Name);
}

// The line of the "end" that closes the object opened at line Open.
size_t FindEnd(const std::vector<std::string>& Lines, size_t Open) {
  const size_t indent = IndentOf(Lines[Open]);
  for (size_t i = Open + 1; i < Lines.size(); ++i)
    if (IndentOf(Lines[i]) == indent && Lines[i].substr(indent) == "end") return i;
  throw std::runtime_error("the object at line " + std::to_string(Open + 1) + " is not closed");
}

// Removes the property Name (a one-line value or a { ... } block) of the
// object opened at Open, if present; returns where it was or npos.
size_t RemoveProperty(std::vector<std::string>& Lines, size_t Open, const std::string& Name) {
  const size_t indent = IndentOf(Lines[Open]) + 2;
  const size_t end = FindEnd(Lines, Open);
  for (size_t i = Open + 1; i < end; ++i) {
    if (!StartsWith(Lines[i], indent, Name + " =")) continue;
    size_t last = i;
    if (Lines[i].find('{') != std::string::npos)
      while (last < end && Lines[last].find('}') == std::string::npos) ++last;
    if (last >= end)
      throw std::runtime_error(Name + " at line " + std::to_string(i + 1) + " is not closed");
    Lines.erase(Lines.begin() + static_cast<long>(i), Lines.begin() + static_cast<long>(last) + 1);
    return i;
  }
  return std::string::npos;
}

std::vector<std::string> BinaryProperty(const std::string& Name, size_t Indent,
                                        const std::vector<uint8_t>& Bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::vector<std::string> out{std::string(Indent, ' ') + Name + " = {"};
  for (size_t i = 0; i < Bytes.size(); i += 32) {
    std::string line(Indent + 2, ' ');
    for (size_t j = i; j < Bytes.size() && j < i + 32; ++j) {
      line += hex[Bytes[j] >> 4];
      line += hex[Bytes[j] & 15];
    }
    out.push_back(line);
  }
  out.back() += "}";
  return out;
}

// Where the object opened at Open ends its own properties: its first child
// object or its end.
size_t EndOfProperties(const std::vector<std::string>& Lines, size_t Open) {
  const size_t indent = IndentOf(Lines[Open]) + 2;
  const size_t end = FindEnd(Lines, Open);
  for (size_t i = Open + 1; i < end; ++i)
    for (const char* kind : {"object ", "inherited ", "inline "})
      if (StartsWith(Lines[i], indent, kind)) return i;
  return end;
}

void Insert(std::vector<std::string>& Lines, size_t At, const std::vector<std::string>& Block) {
  Lines.insert(Lines.begin() + static_cast<long>(At), Block.begin(), Block.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: EmbedGraphics DESCRIPTION.dfm CHART.jpg ICON.ico\n");
    return 2;
  }
  try {
    const std::string description = argv[1];
    std::vector<std::string> lines = ReadLines(description);
    const std::vector<uint8_t> jpeg = ReadBytes(argv[2]);
    const std::vector<uint8_t> icon = ReadBytes(argv[3]);
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
      throw std::runtime_error(std::string(argv[2]) + " is not a JPEG file");
    if (icon.size() < 6 || icon[0] != 0 || icon[1] != 0 || icon[2] != 1 || icon[3] != 0)
      throw std::runtime_error(std::string(argv[3]) + " is not an icon file");

    // Image2: Picture.Data as its last property.
    std::vector<uint8_t> picture;
    const std::string className = "TJPEGImage";
    picture.push_back(static_cast<uint8_t>(className.size()));
    picture.insert(picture.end(), className.begin(), className.end());
    const auto length = static_cast<uint32_t>(jpeg.size());
    for (int b = 0; b < 4; ++b) picture.push_back(static_cast<uint8_t>(length >> (8 * b)));
    picture.insert(picture.end(), jpeg.begin(), jpeg.end());
    size_t image = FindObject(lines, "Image2");
    RemoveProperty(lines, image, "Picture.Data");
    image = FindObject(lines, "Image2");
    Insert(lines, EndOfProperties(lines, image),
           BinaryProperty("Picture.Data", IndentOf(lines[image]) + 2, picture));

    // MainForm: Icon.Data after the font, before OldCreateOrder.
    size_t form = FindObject(lines, "MainForm");
    RemoveProperty(lines, form, "Icon.Data");
    form = FindObject(lines, "MainForm");
    const size_t indent = IndentOf(lines[form]) + 2;
    const size_t propsEnd = EndOfProperties(lines, form);
    size_t at = propsEnd;
    for (size_t i = form + 1; i < propsEnd; ++i)
      if (StartsWith(lines[i], indent, "OldCreateOrder") ||
          StartsWith(lines[i], indent, "PixelsPerInch") ||
          StartsWith(lines[i], indent, "TextHeight")) {
        at = i;
        break;
      }
    Insert(lines, at, BinaryProperty("Icon.Data", indent, icon));

    std::ostringstream text;
    for (const std::string& line : lines) text << line << "\n";
    std::ofstream out(description, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out) throw std::runtime_error("cannot write " + description);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "EmbedGraphics: %s\n", e.what());
    return 1;
  }
  return 0;
}
