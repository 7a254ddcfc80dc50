// TEMPORARY stand-in until the job engine's header lands; not compiled once
// src/job/path_shortening.h exists.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>
namespace quorvel {
enum class TDirection { drFromLeft, drFromRight };
inline std::string UpdateCaption(std::string_view fileName, std::string_view, TDirection, int,
                                 const std::function<int(std::string_view)>&) {
  return std::string(fileName);
}
}  // namespace quorvel
