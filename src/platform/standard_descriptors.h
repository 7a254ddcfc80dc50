// The three standard descriptors of a process, made safe to rely on.
#ifndef QUORVEL_PLATFORM_STANDARD_DESCRIPTORS_H_
#define QUORVEL_PLATFORM_STANDARD_DESCRIPTORS_H_

namespace quorvel {

/// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so
/// that no descriptor the program opens later (a pipe, a file) lands there
/// and receives what is printed or is read as input. Call it first thing in
/// main, before any other thread or descriptor exists. Returns false when
/// /dev/null could not be opened; the descriptors are then as they were.
bool openClosedStandardDescriptors();

/// Whether descriptor `fd` (0, 1 or 2) was closed when
/// openClosedStandardDescriptors opened /dev/null onto it: reading it then
/// gives nothing and writing loses what is written, where the caller meant
/// neither.
bool wasClosedAtStart(int fd);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_STANDARD_DESCRIPTORS_H_
