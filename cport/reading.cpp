// Reading received data: the queue count and the read through a transfer
// record of its own.
#include <algorithm>

#include "cport/comport.h"

namespace cport {

namespace {

// Out of line, so that the calls that succeed (every arrival's) stay short.
[[noreturn]] void Raise(int32_t code, OsError e) { throw EComPort(code, e); }

// A read through a transfer record of its own, released on every path, also
// when the start or the wait raises.
int32_t ReadThroughRecord(TCustomComPort& port, void* buffer, int32_t count) {
  std::unique_ptr<TPendingIO> record = port.CreatePendingIO();
  struct Release {
    TCustomComPort& port;
    std::unique_ptr<TPendingIO>& record;
    ~Release() { port.ReleasePendingIO(record); }
  } release{port, record};
  port.StartRead(buffer, count, record.get());
  return port.WaitForPendingIO(record.get());
}

}  // namespace

int32_t TCustomComPort::BytesWaiting() {
  uint32_t errors = 0;  // dropped; the call resets them in the driver
  uint32_t inQueue = 0;
  const OsError e = FDeviceHandle ? FDeviceHandle->ClearError(errors, inQueue) : InvalidHandle();
  if (e != 0) Raise(CError_ClearComFailed, e);
  return static_cast<int32_t>(inQueue);
}

std::unique_ptr<TPendingIO> TCustomComPort::CreatePendingIO() {
  auto record = std::make_unique<TPendingIO>();
  if (FDeviceHandle) record->Overlapped = FDeviceHandle->CreateTransfer();
  return record;
}

void TCustomComPort::ReleasePendingIO(std::unique_ptr<TPendingIO>& record) {
  if (!record) return;
  record->Overlapped.reset();
  record->DataCopy.reset();
  record.reset();
}

int32_t TCustomComPort::StartRead(void* buffer, int32_t count, TPendingIO* record) {
  if (record == nullptr) throw EComPort(CError_InvalidAsync);
  record->Kind = kPendingRead;
  if (!FDeviceHandle || !record->Overlapped) throw EComPort(CError_ReadFailed, InvalidHandle());
  // A negative count asks for nothing; passed on it would read as a huge size.
  const uint32_t size = static_cast<uint32_t>(std::max<int32_t>(count, 0));
  uint32_t immediate = 0;
  const OsError e = FDeviceHandle->StartRead(*record->Overlapped, buffer, size, immediate);
  if (e != 0) throw EComPort(CError_ReadFailed, e);
  return static_cast<int32_t>(immediate);
}

int32_t TCustomComPort::WaitForPendingIO(TPendingIO* record) {
  if (record == nullptr) throw EComPort(CError_InvalidAsync);
  uint32_t transferred = 0;
  const OsError e = FDeviceHandle && record->Overlapped
                        ? FDeviceHandle->WaitTransfer(*record->Overlapped, transferred)
                        : InvalidHandle();
  if (e != 0)
    throw EComPort(record->Kind == kPendingRead ? CError_ReadFailed : CError_WriteFailed, e);
  // Its count is unused: a completed read must reset the driver's pending
  // line errors, so that a later line-error reading no longer reports them.
  if (record->Kind == kPendingRead) BytesWaiting();
  return static_cast<int32_t>(transferred);
}

int32_t TCustomComPort::Read(void* buffer, int32_t count) {
  if (FDeviceHandle) {
    // A read the driver completes at once needs no transfer, and its record
    // is this call alone: it fails, and resets the line errors, as the
    // read through a record below.
    uint32_t got = 0;
    bool done = false;
    const uint32_t size = static_cast<uint32_t>(std::max<int32_t>(count, 0));
    const OsError e = FDeviceHandle->ReadQueued(buffer, size, got, done);
    if (e != 0) Raise(CError_ReadFailed, e);
    if (done) {
      BytesWaiting();
      return static_cast<int32_t>(got);
    }
  }
  return ReadThroughRecord(*this, buffer, count);
}

}  // namespace cport
