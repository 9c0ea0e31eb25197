/*
 * Drives a serial port through plain Win32 calls and lists the COM ports the system has.
 * openPort() sets the timeouts, resets the shared state and starts a reader thread, which moves
 * bytes from ReadFile into m_received and calls the attention hook. The owner takes them out with
 * getStatus() and readByte(). m_mutex guards the queue and the flags m_lost and m_stopping, and
 * m_readable wakes waitForBytes(). A failed read or write sets m_lost, after which calls that need
 * the port fail until it is opened again. close() ends the reader before it closes the handle.
 */
#include "serial/windows/ComPortDriver.h"

// windows.h first: the others build on it.
// clang-format off
#include <windows.h>
#include <devpropdef.h>
#include <setupapi.h>
// clang-format on

#include <timeapi.h>

#include <utility>

namespace qx::serial {

using link::DriverStatus;
using link::kStatusDeviceNotFound;
using link::kStatusDeviceNotOpened;
using link::kStatusInvalidHandle;
using link::kStatusIoError;
using link::kStatusOk;

namespace {

// How long a read waits for the first byte before it looks whether the port is being closed.
// A synchronous handle does one thing at a time, so a write may wait as long for the read in
// progress: under wine 20 ms here made a download ten times its wire time, 2 ms kept it beside
// the Linux qx (bench/windows_download_bench.sh). Cancelling the read for the write
// (CancelSynchronousIo) did not help under wine.
constexpr DWORD kReadWaitMs = 2;

// The Ports device class and the bus-reported description key, spelled out so that no GUID
// library is needed.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr DEVPROPKEY kBusReportedDescription = {
    {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}}, 4};

// The size asked for first counts the terminating zero: COM3 gives 5, and the string is cut to 4.
// A size of 1 is an empty text and 0 a failed conversion; both give an empty string.
std::string utf8Of(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  bytes.resize(static_cast<std::size_t>(size - 1));
  return bytes;
}

std::wstring wideOf(const std::string& text) {
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 1) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  wide.resize(static_cast<std::size_t>(size - 1));
  return wide;
}

// FormatMessageW allocates the text itself, so it is given back with LocalFree. A code without a
// text becomes, say, "error 1234". Trailing dots, blanks and line ends are cut.
std::string systemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length != 0 ? utf8Of(text) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// COM10 and above open only through the device namespace; every name is given it.
std::wstring devicePathOf(const std::string& name) {
  // A name that starts with two backslashes is already a full path and passes unchanged; COM12
  // becomes \\.\COM12.
  if (name.rfind("\\\\", 0) == 0) return wideOf(name);
  return L"\\\\.\\" + wideOf(name);
}

// Both calls are told of one character less than the array holds, so the zeroed last element ends
// the text. The bus's text wins; when it is missing, empty or of another type, the device
// description is used, and failing that an empty string.
std::string deviceText(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  wchar_t text[256] = {};
  DEVPROPTYPE type = 0;
  if (::SetupDiGetDevicePropertyW(devices, &device, &kBusReportedDescription, &type,
                                  reinterpret_cast<BYTE*>(text), sizeof(text) - sizeof(wchar_t),
                                  nullptr, 0) &&
      type == DEVPROP_TYPE_STRING && text[0] != L'\0') {
    return utf8Of(text);
  }
  if (::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_DEVICEDESC, nullptr,
                                          reinterpret_cast<BYTE*>(text),
                                          sizeof(text) - sizeof(wchar_t), nullptr)) {
    return utf8Of(text);
  }
  return {};
}

HANDLE handleOf(void* handle) { return static_cast<HANDLE>(handle); }

}  // namespace

std::vector<ComPortEntry> comPorts() {
  std::vector<ComPortEntry> ports;
  HDEVINFO devices = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return ports;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t name[64] = {};
    DWORD size = sizeof(name) - sizeof(wchar_t);
    DWORD type = 0;
    const bool named = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                          reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
                       type == REG_SZ;
    // FTDI's driver keeps its latency timer beside the port's name.
    DWORD latency = 0;
    DWORD latencySize = sizeof(latency);
    const bool hasLatency =
        ::RegQueryValueExW(key, L"LatencyTimer", nullptr, &type, reinterpret_cast<BYTE*>(&latency),
                           &latencySize) == ERROR_SUCCESS &&
        type == REG_DWORD;
    ::RegCloseKey(key);
    // The class holds printer ports too.
    if (!named || std::wstring_view(name).rfind(L"COM", 0) != 0) continue;
    ports.push_back({utf8Of(name), deviceText(devices, device),
                     hasLatency ? std::optional<int>(static_cast<int>(latency)) : std::nullopt});
  }
  ::SetupDiDestroyDeviceInfoList(devices);
  return ports;
}

ComPortDriver::ComPortDriver(std::string portName, ComPortHooks hooks)
    : m_portName(std::move(portName)), m_hooks(std::move(hooks)) {}

ComPortDriver::~ComPortDriver() { close(); }

std::uint32_t ComPortDriver::deviceCount() {
  if (!m_portName.empty()) {
    wchar_t target[512];
    const std::wstring name = wideOf(m_portName);
    return ::QueryDosDeviceW(name.c_str(), target, 512) != 0 ? 1 : 0;
  }
  m_enumerated = comPorts();
  return static_cast<std::uint32_t>(m_enumerated.size());
}

// Without a port name the answer rests on the list the last deviceCount() made, so that call comes
// first; before it the list is empty and every index is refused. With a name only index 0 is
// valid.
DriverStatus ComPortDriver::deviceDetail(std::uint32_t index) {
  const std::size_t count = m_portName.empty() ? m_enumerated.size() : 1;
  return index < count ? kStatusOk : kStatusDeviceNotFound;
}

DriverStatus ComPortDriver::openByDescription(std::string_view description) {
  // A port still open is closed first: openPort() assigns m_reader, and assigning to a thread that
  // is still joinable ends the program.
  close();
  m_openProblem.clear();
  if (!m_portName.empty()) return openPort(m_portName);
  // The ports are listed afresh rather than taken from m_enumerated. Of several with the same
  // description the first one listed is opened. When none matches, m_openProblem stays empty.
  for (const ComPortEntry& port : comPorts()) {
    if (port.description == description) return openPort(port.name);
  }
  return kStatusDeviceNotFound;
}

std::optional<int> ComPortDriver::openedLatencyTimerMs() const {
  if (m_openedName.empty()) return std::nullopt;
  std::string name = m_openedName;
  // The listing holds bare names, so \\.\COM12 is cut to COM12 before the comparison.
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  for (const ComPortEntry& port : comPorts()) {
    if (port.name == name) return port.latencyTimerMs;
  }
  return std::nullopt;
}

DriverStatus ComPortDriver::openPort(const std::string& name) {
  // A share mode of 0 keeps the port exclusive: a second open fails while this handle lives.
  HANDLE handle = ::CreateFileW(devicePathOf(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    m_openProblem = name + ": " + systemMessage(error);
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kStatusDeviceNotFound
                                                                          : kStatusDeviceNotOpened;
  }
  // A read returns what is there at once, waits for the first byte when nothing is, and gives
  // up after kReadWaitMs so that the reader can see the port close. Writes never time out.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = kReadWaitMs;
  if (!::SetCommTimeouts(handle, &timeouts)) {
    m_openProblem = name + ": " + systemMessage(::GetLastError());
    ::CloseHandle(handle);
    return kStatusDeviceNotOpened;
  }
  ::SetupComm(handle, 4096, 4096);
  // The read's timeout counts in the system's timer ticks, 15.6 ms unless asked for 1 ms.
  ::timeBeginPeriod(1);
  {
    // This is set before the reader starts: it takes m_handle at once, and an m_stopping left true
    // by the last close() would end it after its first read.
    const std::lock_guard lock(m_mutex);
    m_handle = handle;
    m_lost = false;
    m_stopping = false;
    m_received.clear();
  }
  m_openedName = name;
  m_reader = std::thread([this] { readUntilStopped(); });
  return kStatusOk;
}

DriverStatus ComPortDriver::setBaudRate(std::uint32_t baud) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  DCB state{};
  state.DCBlength = sizeof(state);
  // The present settings are read first, so only the speed changes.
  if (!::GetCommState(handleOf(m_handle), &state)) return kStatusIoError;
  state.BaudRate = baud;
  return ::SetCommState(handleOf(m_handle), &state) ? kStatusOk : kStatusIoError;
}

DriverStatus ComPortDriver::setDataCharacteristics(std::uint8_t wordLength, std::uint8_t stopBits,
                                                   std::uint8_t parity) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  // The bus runs 8N1 only; other framings are refused rather than guessed.
  if (wordLength != 8 || stopBits != 0 || parity != 0) return kStatusIoError;
  DCB state{};
  state.DCBlength = sizeof(state);
  if (!::GetCommState(handleOf(m_handle), &state)) return kStatusIoError;
  state.fBinary = TRUE;
  state.ByteSize = 8;
  state.StopBits = ONESTOPBIT;
  state.Parity = NOPARITY;
  state.fParity = FALSE;
  return ::SetCommState(handleOf(m_handle), &state) ? kStatusOk : kStatusIoError;
}

DriverStatus ComPortDriver::setFlowControl(std::uint16_t mode, std::uint8_t, std::uint8_t) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  // Mode 0 alone is accepted; the handshakes are then switched off, and DTR and RTS are held on.
  if (mode != 0) return kStatusIoError;
  DCB state{};
  state.DCBlength = sizeof(state);
  if (!::GetCommState(handleOf(m_handle), &state)) return kStatusIoError;
  state.fOutxCtsFlow = FALSE;
  state.fOutxDsrFlow = FALSE;
  state.fDsrSensitivity = FALSE;
  state.fOutX = FALSE;
  state.fInX = FALSE;
  state.fDtrControl = DTR_CONTROL_ENABLE;
  state.fRtsControl = RTS_CONTROL_ENABLE;
  return ::SetCommState(handleOf(m_handle), &state) ? kStatusOk : kStatusIoError;
}

DriverStatus ComPortDriver::purge(std::uint32_t mask) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  DWORD flags = 0;
  if (mask & link::kPurgeReceive) flags |= PURGE_RXCLEAR;
  if (mask & link::kPurgeTransmit) flags |= PURGE_TXCLEAR;
  // Received bytes sit in two places, the system's buffer and m_received, so both are cleared. A
  // mask with neither bit makes no system call and succeeds.
  if (mask & link::kPurgeReceive) {
    const std::lock_guard lock(m_mutex);
    m_received.clear();
  }
  return flags == 0 || ::PurgeComm(handleOf(m_handle), flags) ? kStatusOk : kStatusIoError;
}

DriverStatus ComPortDriver::getStatus(std::uint32_t& rxQueueLength, std::uint32_t& txQueueLength,
                                      std::uint32_t& eventStatus) {
  rxQueueLength = 0;
  txQueueLength = 0;
  eventStatus = 0;
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  const std::lock_guard lock(m_mutex);
  rxQueueLength = static_cast<std::uint32_t>(m_received.size());
  return kStatusOk;
}

DriverStatus ComPortDriver::readByte(std::uint8_t& byte) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  const std::lock_guard lock(m_mutex);
  // An empty queue gives the same status as a lost port, so ask getStatus() for the count first.
  if (m_received.empty()) return kStatusIoError;
  byte = m_received.front();
  m_received.pop_front();
  return kStatusOk;
}

DriverStatus ComPortDriver::write(const std::uint8_t* data, std::size_t count) {
  if (const DriverStatus status = portStatus(); status != kStatusOk) return status;
  DWORD done = 0;
  // A write that ends short of count is a loss just like one that fails, and markLost() then calls
  // the hook on the writer's thread.
  const bool written =
      ::WriteFile(handleOf(m_handle), data, static_cast<DWORD>(count), &done, nullptr) &&
      done == count;
  if (!written) {
    markLost();
    return kStatusIoError;
  }
  return kStatusOk;
}

bool ComPortDriver::waitForBytes(Clock::time_point until) {
  std::unique_lock lock(m_mutex);
  // The predicate is checked before the first wait, so bytes already queued or an earlier loss
  // return true at once. The result is false when the time runs out with neither.
  return m_readable.wait_until(lock, until, [this] { return !m_received.empty() || m_lost; });
}

DriverStatus ComPortDriver::close() {
  bool wasInUse = false;
  {
    const std::lock_guard lock(m_mutex);
    wasInUse = m_handle != nullptr;
  }
  // A second close, or one without an open, ends here, so timeEndPeriod() stays paired with the
  // timeBeginPeriod() of the open.
  if (!wasInUse) return kStatusInvalidHandle;
  // The reader uses the handle until it is joined, so this comes before CloseHandle. The join also
  // means that close() must not run on the reader thread, and so not straight from the attention
  // hook.
  stopReader();
  ::CloseHandle(handleOf(m_handle));
  ::timeEndPeriod(1);
  m_openedName.clear();
  const std::lock_guard lock(m_mutex);
  m_handle = nullptr;
  m_lost = false;
  m_received.clear();
  return kStatusOk;
}

void ComPortDriver::stopReader() {
  {
    const std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  // The read in progress ends within kReadWaitMs.
  if (m_reader.joinable()) m_reader.join();
}

void ComPortDriver::readUntilStopped() {
  HANDLE handle = handleOf(m_handle);
  std::uint8_t buffer[512];
  for (;;) {
    DWORD done = 0;
    const bool read = ::ReadFile(handle, buffer, sizeof(buffer), &done, nullptr) != 0;
    {
      const std::lock_guard lock(m_mutex);
      // Looked at before the read's result, so a read that fails during a close is not reported as
      // a loss; bytes it brought are dropped.
      if (m_stopping) break;
    }
    if (!read) {
      markLost();
      break;
    }
    if (done == 0) continue;
    {
      const std::lock_guard lock(m_mutex);
      m_received.insert(m_received.end(), buffer, buffer + done);
    }
    m_readable.notify_all();
    // Called after the lock is released: m_mutex is not recursive, and a hook that calls
    // getStatus() or readByte() would otherwise lock up.
    if (m_hooks.attention) m_hooks.attention();
  }
}

void ComPortDriver::markLost() {
  {
    const std::lock_guard lock(m_mutex);
    // A loss is reported once, even when a read and a write both fail; during a close none is
    // reported.
    if (m_lost || m_stopping) return;
    m_lost = true;
  }
  m_readable.notify_all();
  if (m_hooks.attention) m_hooks.attention();
}

// Takes and releases m_mutex itself, so callers ask it before they lock. The loss is checked
// before the handle, because a lost port keeps its handle until close().
DriverStatus ComPortDriver::portStatus() const {
  const std::lock_guard lock(m_mutex);
  if (m_lost) return kStatusIoError;
  return m_handle != nullptr ? kStatusOk : kStatusInvalidHandle;
}

}  // namespace qx::serial
