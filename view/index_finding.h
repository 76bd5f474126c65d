// Where an index may lie beside a capture without being named. The
// recorder's service keeps X.bin with X.idx, and a split recording's
// counted parts (X-0001.bin ...) with X.idx; a candidate is used only when
// its lines fit the capture, so a stranger's file of that name is not
// taken for the index.
#pragma once

#include <string>
#include <vector>

namespace view {

std::vector<std::string> IndexCandidates(const std::string& file);

}  // namespace view
