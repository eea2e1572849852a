#include "offer/sources/process_memory.h"

#include <malloc.h>

namespace quor {

void return_free_memory() { ::malloc_trim(0); }

}  // namespace quor
