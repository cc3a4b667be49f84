// Preloaded into tslink-cli by the end-to-end tests (LD_PRELOAD): a serial
// line whose far end holds CTS down under hardware flow control. The driver
// then never passes our bytes on: the output queue (TIOCOUTQ) never empties
// and tcdrain() never returns. A pseudo-terminal cannot do this by itself.
#include <cstdarg>
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (request == TIOCOUTQ && arg) {
        *static_cast<int*>(arg) = 1;
        return 0;
    }
    using Real = int (*)(int, unsigned long, ...);
    static Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, arg);
}

extern "C" int tcdrain(int) {
    for (;;) ::pause();
}
