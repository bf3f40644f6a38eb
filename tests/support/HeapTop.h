#pragma once
// Whether the main heap gives its free top back to the system, asked in a
// child process so that nothing of it stays in the test's own heap.

#include <cstdlib>
#include <functional>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace tarnolix::test {

// Runs `prepare` in a child, grows the main heap by 4 MiB of 64 KiB blocks
// (the size of llvmpipe's scene memory), frees them, and returns 0 when the
// heap kept its top, 1 when it gave it back, 2 when the heap never grew, -1
// when the child failed.
inline int heapTopAfterFreeing(const std::function<void()>& prepare = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (prepare)
            prepare();
        std::vector<void*> blocks;
        blocks.reserve(64);
        const char* before = static_cast<const char*>(::sbrk(0));
        for (int i = 0; i < 64; ++i)
            blocks.push_back(std::malloc(64 * 1024 + 16));
        const char* grown = static_cast<const char*>(::sbrk(0));
        for (void* block : blocks)
            std::free(block);
        const char* after = static_cast<const char*>(::sbrk(0));
        ::_exit(grown <= before ? 2 : after < grown ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace tarnolix::test
