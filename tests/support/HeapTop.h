#pragma once
// Whether memory the heap got back stays readable, asked in a child process
// so that nothing of it stays in the test's own heap.

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnolix::test {

enum class HeapOf { MainThread, AnotherThread };

// Runs `prepare` in a child, then on the main thread (the main heap) or on a
// thread of its own (a thread arena) allocates `bytes` in 64 KiB blocks (the
// size of llvmpipe's scene memory) and frees them, last first. Returns 0
// when every freed block can still be read, 1 when some cannot (given back
// to the system), -1 when the child failed.
inline int freedBlocksStayReadable(HeapOf heap, size_t bytes, const std::function<void()>& prepare = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (prepare)
            prepare();
        int result = 0;
        const auto run = [&] {
            std::vector<char*> blocks;
            blocks.reserve(bytes / (64 * 1024) + 1);
            for (size_t n = 0; n < bytes; n += 64 * 1024)
                blocks.push_back(static_cast<char*>(std::malloc(64 * 1024 + 16)));
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
                std::free(*it);
            // Read through the kernel: an unmapped page fails the call
            // instead of the process.
            for (char* block : blocks) {
                char byte = 0;
                iovec local{&byte, 1};
                iovec remote{block + 4096, 1};
                if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) != 1)
                    result = 1;
            }
        };
        if (heap == HeapOf::MainThread)
            run();
        else
            std::thread(run).join();
        ::_exit(result);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace tarnolix::test
