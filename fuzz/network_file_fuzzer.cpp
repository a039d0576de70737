// Feeds arbitrary bytes to one network reader (chosen at build time by TERMPLACE_FUZZ_FORMAT).
// Whatever it accepts must obey the graph rules, and written in the same format it must read
// back as the same network.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/graph_rules.h"
#include "input/network_file.h"

namespace {

constexpr termplace::NetworkFormat kFormat = termplace::NetworkFormat::TERMPLACE_FUZZ_FORMAT;

// Aborts, naming the check's line, when it does not hold.
void Check(bool holds, int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "check on line %d failed\n", line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace termplace;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NetworkFile network;
  std::string err;
  if (!ReadNetworkBytes(kFormat, bytes, &network, &err)) {
    Check(!err.empty() && err.size() < 2000 && err.find('\n') == std::string::npos);
    return 0;
  }
  Check(CheckGraphRules(network.graph.KAO, network.graph.FO, nullptr));
  const std::size_t n = VertexCountOf(network.graph.KAO);
  Check(network.names.size() == n);
  Check(network.ownP.empty() || network.ownP.size() == n);
  for (const double p : network.ownP) Check(p == 0 || (p > 0 && p <= 1));
  Check(network.positions.empty() || network.positions.size() == n);

  std::string written;
  if (!WriteNetwork(kFormat, network, {}, &written, nullptr, &err)) return 0;
  NetworkFile back;
  if (!ReadNetworkBytes(kFormat, written, &back, &err)) {
    std::fprintf(stderr, "written:\n%s\nread back: %s\n", written.c_str(), err.c_str());
    std::abort();
  }
  Check(back.graph.KAO == network.graph.KAO && back.graph.FO == network.graph.FO);
  Check(back.names == network.names);
  Check(back.ownP == network.ownP);
  Check(back.positions == network.positions);
  return 0;
}
