// Writes the protocol metadata blob from our schema description:
//   generate_metadata -o <output.bin> <description.bsn>...
// The files form one description; any error names its file and line and
// leaves no output behind.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "schema_dsl/compile.hpp"
#include "schema_dsl/description.hpp"

namespace {

int usage() {
  std::fprintf(stderr, "usage: generate_metadata -o <output.bin> <description.bsn>...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o") {
      if (++i >= argc) return usage();
      output = argv[i];
    } else {
      inputs.push_back(arg);
    }
  }
  if (output.empty() || inputs.empty()) return usage();

  schema_dsl::Description description;
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "generate_metadata: cannot read %s\n", path.c_str());
      return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto parsed = schema_dsl::parse(text, std::filesystem::path(path).filename().string());
    if (!parsed) {
      std::fprintf(stderr, "generate_metadata: %s\n", parsed.error().message.c_str());
      return 1;
    }
    if (auto merged = schema_dsl::merge(description, std::move(*parsed)); !merged) {
      std::fprintf(stderr, "generate_metadata: %s\n", merged.error().message.c_str());
      return 1;
    }
  }
  auto compiled = schema_dsl::compile(description);
  if (!compiled) {
    std::fprintf(stderr, "generate_metadata: %s\n", compiled.error().message.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> blob = compiled->builder.build();

  // Write beside the target and rename, so an interrupted build never leaves
  // a truncated blob that a later build would take as up to date.
  const std::filesystem::path target(output);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  const std::filesystem::path temporary = target.string() + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    if (!out) {
      std::fprintf(stderr, "generate_metadata: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::fprintf(stderr, "generate_metadata: cannot replace %s: %s\n", target.c_str(), ec.message().c_str());
    return 1;
  }
  return 0;
}
