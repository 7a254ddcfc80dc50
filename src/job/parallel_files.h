// Work on a list of files spread over a few threads, with the results handed
// back in the order of the list: what a run prints stays the same whatever
// the number of threads, only the time changes.
#ifndef QUORVEL_JOB_PARALLEL_FILES_H_
#define QUORVEL_JOB_PARALLEL_FILES_H_

#include <cstddef>

#include "job/file_conversion.h"
#include "job/ordered_pool.h"

namespace quorvel {

using FileWork = WorkOf<FileConversion>;
using FileDelivery = DeliveryOf<FileConversion>;
using FileBatchDone = BatchDoneOf<FileConversion>;
using ParallelFilesOptions = OrderedRunOptions<FileConversion>;

/// runInOrderOf (ordered_pool.h) for file conversions.
size_t runInOrder(size_t count, const ParallelFilesOptions& options, const FileWork& work, const FileDelivery& deliver);

/// runInOrderWhileListingOf (ordered_pool.h) for file conversions.
size_t runInOrderWhileListing(const ItemLister& lister, const ParallelFilesOptions& options, const FileWork& work,
                              const FileDelivery& deliver);

/// The cores this process may run on (at least 1), as counted at the first
/// call.
size_t usableCores();

}  // namespace quorvel

#endif  // QUORVEL_JOB_PARALLEL_FILES_H_
