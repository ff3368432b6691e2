// Runs a fuzz target's entry on the files given (directories are read
// whole), so that a corpus replays under any compiler, without libFuzzer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replay(const std::filesystem::path& path, size_t& count) {
  std::ifstream file(path, std::ios::binary);
  // Stream buffer iterators read unformatted, so whitespace bytes reach the target unchanged.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()),
                         bytes.size());
  ++count;
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        // Nested directories are passed over, not entered.
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      // Directory iteration has no specified order; sorting makes runs repeatable.
      std::sort(files.begin(), files.end());
      for (const auto& file : files) replay(file, count);
    } else if (std::filesystem::exists(path)) {
      replay(path, count);
    } else {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      // Stops at the first missing path: inputs named before it have already run, later ones do
      // not.
      return 2;
    }
  }
  std::printf("replayed %zu inputs\n", count);
  // Replaying nothing, as with an empty directory, counts as failure, so a misplaced corpus does
  // not pass. A broken check aborts before reaching this.
  return count == 0 ? 1 : 0;
}
