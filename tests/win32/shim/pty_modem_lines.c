/*
 * Modem lines for pseudo-terminals, loaded into Wine with LD_PRELOAD.
 *
 * A pseudo-terminal has no modem lines: the kernel refuses TIOCMGET and its
 * kin, and Wine's serial driver then fails every wait for events and every
 * modem-status query on a port mapped to one. This library answers those
 * requests for terminals that refuse them, as a cable with no device
 * signals would: DTR and RTS read back as last set, CTS, DSR, RI and CD
 * are off. Every other request, and every descriptor whose driver answers
 * itself, goes to the C library unchanged.
 *
 * Wine's 32-bit ntdll calls __ioctl_time64 (64-bit time on i386); other
 * code calls ioctl. Both are answered.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

/* The output lines of every emulated terminal; one set is enough for the
 * tests' one port pair. */
static int output_lines = 0;

static int is_modem_request(unsigned long request) {
  return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

static int emulate(unsigned long request, int* arg) {
  const int outputs = TIOCM_DTR | TIOCM_RTS;
  switch (request) {
    case TIOCMGET:
      *arg = output_lines;
      return 0;
    case TIOCMSET:
      output_lines = *arg & outputs;
      return 0;
    case TIOCMBIS:
      output_lines |= *arg & outputs;
      return 0;
    case TIOCMBIC:
      output_lines &= ~*arg;
      return 0;
  }
  errno = EINVAL;
  return -1;
}

static int forward(const char* name, ioctl_fn* real, int fd, unsigned long request, void* arg) {
  if (*real == NULL) *real = (ioctl_fn)dlsym(RTLD_NEXT, name);
  if (*real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  const int saved = errno;
  const int r = (*real)(fd, request, arg);
  if (r == 0 || !is_modem_request(request) || arg == NULL) return r;
  if ((errno != ENOTTY && errno != EINVAL) || !isatty(fd)) return r;
  errno = saved;
  return emulate(request, (int*)arg);
}

int ioctl(int fd, unsigned long request, ...) {
  static ioctl_fn real;
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return forward("ioctl", &real, fd, request, arg);
}

int __ioctl_time64(int fd, unsigned long request, ...) {
  static ioctl_fn real;
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return forward("__ioctl_time64", &real, fd, request, arg);
}
