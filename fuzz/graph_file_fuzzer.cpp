// Feeds arbitrary bytes to the graph file reader and the rule checks. Whatever they accept
// must be a graph the evaluation can walk without leaving its arrays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "input/graph_file.h"
#include "input/graph_rules.h"

using termplace::CheckGraphRules;
using termplace::ReadGraphBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  termplace::GraphFileContents contents;
  if (!ReadGraphBytes(bytes, &contents, nullptr)) return 0;
  if (!CheckGraphRules(contents.KAO, contents.FO, nullptr)) return 0;

  // Accepted: every neighbour range lies inside FO and names a vertex.
  const std::size_t n = contents.KAO.size() - 1;
  if (n < 1 || contents.KAO[0] != 0 || contents.KAO[n] != contents.FO.size()) std::abort();
  for (std::size_t v = 1; v <= n; ++v) {
    if (contents.KAO[v] < contents.KAO[v - 1]) std::abort();
    for (std::size_t i = contents.KAO[v - 1]; i < contents.KAO[v]; ++i) {
      if (contents.FO[i] < 1 || contents.FO[i] > n) std::abort();
    }
  }
  return 0;
}
