// A program for the Windows tests that writes the arguments it got, as the
// C runtime splits its command line, into the file named by the first one:
// each on a line of its own, ended by a line feed alone.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 2;
  for (int i = 2; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0 ? 0 : 2;
}
