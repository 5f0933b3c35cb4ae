// Writes the program's icon file: the arch at every size the icon group carries.
#include <cstdio>
#include <fstream>
#include <vector>

#include "look/icon_file.h"
#include "look/standby_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestal-make-icon OUTPUT.ico\n");
    return 2;
  }
  std::vector<kestal::IconImage> images;
  // Each size is rendered on its own rather than scaled from one image.
  for (int size : {16, 20, 24, 32, 48, 64, 128, 256}) {
    images.push_back({size, kestal::render_icon_artwork(size, 8)});
  }
  const auto bytes = kestal::ico_file(images);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked only after close, which flushes the buffer. A stream keeps its failure state, so this
  // one test covers opening, writing and flushing.
  if (!out) {
    std::fprintf(stderr, "kestal-make-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
