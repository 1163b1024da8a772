// Recognising a forked child by its process id: the id of the process that loaded the
// library is taken when the library is loaded.
#include "parallel/threads.h"

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>

namespace {
const pid_t loading_process = getpid();
}

bool in_forked_child() { return getpid() != loading_process; }
#else
bool in_forked_child() { return false; }
#endif
