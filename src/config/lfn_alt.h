// The long-name form of a path. This platform has no short (8.3) names, so
// the long form of a path is the path as the file system spells it; the
// routines keep the shape of the component-by-component walk.
#ifndef QUORVEL_CONFIG_LFN_ALT_H_
#define QUORVEL_CONFIG_LFN_ALT_H_

#include <string>

namespace quorvel {

/// The name of the entry that `path` denotes (its last component), or empty
/// when there is no such entry. The root "/" has no name.
std::string longNameOf(const std::string& path);

/// `path` with each component in its long form, built from the end. A
/// component whose entry does not exist (a folder removed meanwhile) is kept
/// as given rather than dropped, so the result is always a usable path.
std::string longPathOf(const std::string& path);

}  // namespace quorvel

#endif  // QUORVEL_CONFIG_LFN_ALT_H_
