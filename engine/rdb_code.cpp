// Storage of the engine's program-wide status words.
#include "engine/rdb_code.h"

namespace mox {

rdb_code rdb_status = 0;
rdb_code rdb_errno = 0;

}  // namespace mox
