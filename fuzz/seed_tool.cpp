// fuzz_seed_tool OUTDIR DESCRIPTION...: writes OUTDIR/<name>.bin, the binary
// form of each text description with the stream signature in front.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ClassLibError.h"
#include "TTextForm.h"

// Converts each description file named after OUTDIR into its binary form and writes it to OUTDIR
// as the input's stem plus ".bin". Each output starts with the four-byte "TPF0" signature,
// followed by the converted data. OUTDIR and its parents are created first. A conversion error
// prints the input's name and message and ends with status 1, leaving earlier outputs written; too
// few arguments give status 2.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTDIR DESCRIPTION...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    // The whole file is read as raw bytes, so line endings reach the converter unchanged.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      const TObjectBinary binary = ObjectTextToBinary(text);
      std::ofstream file(out / (std::filesystem::path(argv[i]).stem().string() + ".bin"),
                         std::ios::binary);
      file.write("TPF0", 4);
      file.write(reinterpret_cast<const char*>(binary.Data.data()),
                 static_cast<std::streamsize>(binary.Data.size()));
    } catch (const EClassLibError& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
      return 1;
    }
  }
  return 0;
}
