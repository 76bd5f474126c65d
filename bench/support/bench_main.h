// The start of every benchmark program: Qt offscreen unless a platform is
// chosen, a private runtime folder, and the sizes from the environment.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

namespace bench {

// Sets up the environment Qt reads; call first thing in main.
void PrepareQtEnvironment();

// $name as a number, or `fallback`.
inline std::size_t EnvSize(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value ? static_cast<std::size_t>(std::strtoull(value, nullptr, 10))
                                    : fallback;
}

}  // namespace bench
