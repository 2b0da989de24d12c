// Runs a fuzz target once over every file of the folders (or the files) it is given, in name
// order, without the fuzzing engine: the corpus a target keeps, seeds and inputs that once
// crashed it, is replayed by the ordinary test suite in every build, so a fixed crash stays fixed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputsOf(const fs::path& given)
{
    std::vector<fs::path> files;
    if (fs::is_directory(given)) {
        for (const fs::directory_entry& e : fs::directory_iterator(given))
            if (e.is_regular_file())
                files.push_back(e.path());
    } else if (fs::is_regular_file(given)) {
        files.push_back(given);
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::vector<fs::path> files = inputsOf(argv[i]);
        if (files.empty()) {
            // A target without inputs would pass while testing nothing.
            std::fprintf(stderr, "%s: no inputs in %s\n", argv[0], argv[i]);
            return 1;
        }
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
            // A null pointer for an empty input, as the fuzzing engine may pass.
            LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++replayed;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
