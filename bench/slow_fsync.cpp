// A disk whose every flush is slow (a cheap SD card): preloaded, it makes
// fsync and fdatasync wait JIYIN_FSYNC_MS (default 150) ms before flushing.
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

void Wait()
{
    const char* ms = std::getenv("JIYIN_FSYNC_MS");
    usleep(static_cast<useconds_t>((ms ? std::atoi(ms) : 150) * 1000));
}

}  // namespace

extern "C" int fsync(int fd)
{
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    Wait();
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    Wait();
    return real(fd);
}
