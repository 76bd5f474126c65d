#include "platform/linux/termios_mapping.h"

#include <cerrno>
#include <utility>

namespace platform_linux {

namespace {

constexpr std::pair<uint32_t, speed_t> kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

speed_t StandardSpeed(uint32_t rate) {
  for (const auto& [bps, speed] : kSpeeds) {
    if (bps == rate) return speed;
  }
  return B0;
}

int MapLineSettings(const cport::LineSettings& line, const termios& current, TermiosPlan& plan) {
  plan = TermiosPlan{};
  termios t = current;
  cfmakeraw(&t);
  // The port is a data line, not a terminal: modem-control lines never block
  // an open or hang the line up, and the receiver is always on.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // Reads are non-blocking and wait with poll(). VMIN must stay 1: with 0 an
  // empty queue reads as 0 bytes, like a hang-up, instead of EAGAIN.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;

  const uint32_t flags = line.Flags;

  // Rate 0 would hang the line up (B0), it is no rate.
  if (line.BaudRate == 0) return EINVAL;
  plan.standardSpeed = StandardSpeed(line.BaudRate);
  if (plan.standardSpeed == B0) {
    plan.customRate = line.BaudRate;
    cfsetspeed(&t, B38400);
  } else {
    cfsetspeed(&t, plan.standardSpeed);
  }
  // A split input rate left by an earlier user would survive cfsetspeed.
  t.c_cflag &= ~CIBAUD;

  // Non-binary transfers do not exist on this side either.
  if (!(flags & cport::kDcbBinary)) return EINVAL;

  switch (line.ByteSize) {
    case 5:
      t.c_cflag |= CS5;
      break;
    case 6:
      t.c_cflag |= CS6;
      break;
    case 7:
      t.c_cflag |= CS7;
      break;
    case 8:
      t.c_cflag |= CS8;
      break;
    default:
      return EINVAL;
  }

  switch (line.Parity) {
    case 0:
      break;
    case 1:
      t.c_cflag |= PARENB | PARODD;
      break;
    case 2:
      t.c_cflag |= PARENB;
      break;
    case 3:
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 4:
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      return EINVAL;
  }

  switch (line.StopBits) {
    case 0:
      break;
    // termios has no 1.5; UARTs send 1.5 stop bits for CSTOPB with five data
    // bits, and only five data bits allow 1.5.
    case 1:
      if (line.ByteSize != 5) return EINVAL;
      t.c_cflag |= CSTOPB;
      break;
    // Two stop bits with five data bits would come out as 1.5.
    case 2:
      if (line.ByteSize == 5) return EINVAL;
      t.c_cflag |= CSTOPB;
      break;
    default:
      return EINVAL;
  }

  // Parity checking. With INPCK the kernel delivers a byte with a parity
  // error as NUL, which is what an error character of 0 asks for. Without a
  // replacement the byte must arrive as received and only the error is
  // reported; the drivers count parity errors whether INPCK is set or not, so
  // checking is then left to the error counters and the byte passes unchanged.
  const bool replace = (flags & cport::kDcbErrorChar) != 0;
  if (replace) {
    if (line.ErrorChar != 0) return EINVAL;  // the kernel can only put NUL there
    if (flags & cport::kDcbParity) t.c_iflag |= INPCK;
  }

  // Hardware flow control: Linux has one switch, CTS gating our output and RTS
  // signalling our input together.
  const uint32_t rtsControl = (flags & cport::kDcbRtsControlMask) >> cport::kDcbRtsControlShift;
  const bool ctsOut = (flags & cport::kDcbOutxCtsFlow) != 0;
  if (ctsOut != (rtsControl == cport::kRtsControlHandshake)) return EINVAL;
  if (ctsOut) t.c_cflag |= CRTSCTS;
  switch (rtsControl) {
    case cport::kRtsControlDisable:
      plan.rts = LineDrive::Off;
      break;
    case cport::kRtsControlEnable:
      plan.rts = LineDrive::On;
      break;
    case cport::kRtsControlHandshake:
      plan.rts = LineDrive::Leave;
      break;
    default:
      return EINVAL;  // RTS raised only while sending: no tty switch for it
  }

  // DSR/DTR handshake, DSR sensitivity and aborting on errors have no
  // termios counterpart.
  if (flags & (cport::kDcbOutxDsrFlow | cport::kDcbDsrSensitivity | cport::kDcbAbortOnError))
    return EINVAL;
  switch ((flags & cport::kDcbDtrControlMask) >> cport::kDcbDtrControlShift) {
    case cport::kDtrControlDisable:
      plan.dtr = LineDrive::Off;
      break;
    case cport::kDtrControlEnable:
      plan.dtr = LineDrive::On;
      break;
    default:
      return EINVAL;
  }

  // Software flow control. The kernel has no thresholds (XonLim, XoffLim are
  // its own) and always keeps sending while it holds the peer back, which is
  // what fTXContinueOnXoff asks for; without it output would also stop, which
  // matters only to writers, and this device has none, so it is accepted.
  const bool outX = (flags & cport::kDcbOutX) != 0;
  const bool inX = (flags & cport::kDcbInX) != 0;
  if (outX || inX) {
    if (line.XonChar == line.XoffChar) return EINVAL;
    t.c_cc[VSTART] = line.XonChar;
    t.c_cc[VSTOP] = line.XoffChar;
  }
  if (outX) t.c_iflag |= IXON;
  if (inX) t.c_iflag |= IXOFF;

  // Discarding NUL bytes cannot be done by the driver, and doing it in the
  // reads would make the queue count disagree with what a read returns.
  if (flags & cport::kDcbNull) return EINVAL;

  // The arrival of an event character cannot be seen without taking the byte
  // out of the queue. 0, the neutral value, is accepted and kEvRxFlag then
  // never fires.
  if (line.EvtChar != 0) return EINVAL;

  // EofChar only matters in non-binary mode, which is refused above.
  plan.attrs = t;
  return 0;
}

}  // namespace platform_linux
