#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kavri %s\n", KAVRI_VERSION);
    return 0;
  }
  return 0;
}
