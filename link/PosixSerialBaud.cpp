// Baud rates outside the termios table (14400, 56000, 128000 ...): on Linux
// the driver takes any rate through the termios2 interface. This file holds
// no <termios.h>, whose struct clashes with the kernel's.
#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetOtherBaudRate(int fd, int baud) {
    struct termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}
#elif !defined(_WIN32)
#include <cerrno>

bool SetOtherBaudRate(int, int) {
    errno = EINVAL;
    return false;
}
#endif
