// One fuzz target's entry point fed every file of its corpus, built by the plain compiler without libFuzzer
// (tests/CMakeLists.txt links it with one fuzz_*.cpp and names the corpus in TW_FUZZ_CORPUS): a test per
// file, so that an input found once stays a regression test. A corpus with no files fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The fuzz run's -max_len (tarnwick.sh): it never feeds more, so a larger corpus file is kept by mistake.
constexpr std::uintmax_t kMaxInput = 65536;

void feed(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  ASSERT_FALSE(ec) << file << ": " << ec.message();
  ASSERT_LE(size, kMaxInput) << file << " is larger than the fuzz run's inputs";
  // A heap block of just the input's size, as libFuzzer gives, so that a read past its end is caught.
  auto data = std::make_unique<std::uint8_t[]>(std::max<std::uintmax_t>(size, 1));
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(data.get()), std::streamsize(size));
  ASSERT_EQ(std::uintmax_t(in.gcount()), size) << file << " could not be read whole";
  EXPECT_EQ(LLVMFuzzerTestOneInput(data.get(), std::size_t(size)), 0) << file;
}

class Replay : public ::testing::Test {
public:
  explicit Replay(std::filesystem::path file) : file_(std::move(file)) {}
  void TestBody() override { feed(file_); }

private:
  std::filesystem::path file_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  const std::filesystem::path corpus = TW_FUZZ_CORPUS;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(corpus, ec))
    if (e.is_regular_file()) files.push_back(e.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "no corpus to replay in %s%s%s\n", corpus.c_str(), ec ? ": " : "",
                 ec ? ec.message().c_str() : "");
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files)
    ::testing::RegisterTest("Corpus", f.filename().c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [f] { return new Replay(f); });
  return RUN_ALL_TESTS();
}
