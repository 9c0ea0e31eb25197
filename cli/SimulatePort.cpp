// qx simulate --port: the modules of this process answer on a serial port. Bytes the port
// receives go to the modules as a host's writes would; what the modules send goes out on the
// port. The wire paces both ways, so the modules themselves take no wire time.

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <vector>

#include "cli/SimulateServe.h"
#include "cli/SystemConsole.h"
#include "cli/Verb.h"
#include "serial/SerialDriver.h"
#include "serial/SimulatedModules.h"

namespace qx::cli {

namespace {

constexpr std::uint32_t kDefaultBaud = 9600;

// Every byte `from` holds; false when it failed.
bool takeAll(link::Driver& from, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  std::uint32_t waiting = 0, unused = 0, events = 0;
  if (from.getStatus(waiting, unused, events) != link::kStatusOk) return false;
  for (std::uint32_t i = 0; i < waiting; ++i) {
    std::uint8_t byte = 0;
    if (from.readByte(byte) != link::kStatusOk) return false;
    bytes.push_back(byte);
  }
  return true;
}

}  // namespace

int serveOnPort(const SimOptions& options) {
  const std::uint32_t baud = options.baud != 0 ? options.baud : kDefaultBaud;
  serial::SerialDriver port(QString::fromStdString(serial::deviceLocation(options.port)));
  const bool opened = port.deviceCount() == 1 && port.openByDescription({}) == link::kStatusOk &&
                      port.setBaudRate(baud) == link::kStatusOk &&
                      port.setDataCharacteristics(8, 0, 0) == link::kStatusOk &&
                      port.setFlowControl(0, 0, 0) == link::kStatusOk;
  if (!opened) {
    const std::string why =
        port.openProblem().empty() ? options.port + ": cannot be opened" : port.openProblem();
    std::fprintf(stderr, "qx simulate: %s\n", why.c_str());
    return kExitUsage;
  }

  sim::SimulatorOptions modulesOptions = options;
  modulesOptions.baud = 0;  // the port's wire gives the bytes their time
  serial::SimulatedModules modules;
  if (const Result started = modules.start(modulesOptions); !started.ok()) {
    std::fprintf(stderr, "qx simulate: %s\n", started.error.c_str());
    return kExitFailed;
  }
  if (modules.openByDescription({}) != link::kStatusOk) {
    std::fprintf(stderr, "qx simulate: the simulated modules did not start\n");
    return kExitFailed;
  }

  QEventLoop loop;
  int exitCode = kExitOk;
  const auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "qx simulate: %s\n", why.c_str());
    exitCode = kExitFailed;
    loop.quit();
  };
  std::vector<std::uint8_t> bytes;
  QObject::connect(&port, &serial::SerialDriver::attention, &loop, [&] {
    if (!takeAll(port, bytes)) return fail(options.port + ": the port failed");
    if (!bytes.empty() && modules.write(bytes.data(), bytes.size()) != link::kStatusOk) {
      fail("the simulated modules ended");
    }
  });
  QObject::connect(&modules, &serial::SimulatedModules::attention, &loop, [&] {
    if (!takeAll(modules, bytes)) return fail("the simulated modules ended");
    if (!bytes.empty() && port.write(bytes.data(), bytes.size()) != link::kStatusOk) {
      fail(options.port + ": the port failed");
    }
  });
  QObject::connect(&modules, &serial::SimulatedModules::problem, &loop, [](const QString& text) {
    std::fprintf(stderr, "qx simulate: %s\n", text.toLocal8Bit().constData());
  });
  watchInterrupts(&loop, [&](int) { loop.quit(); });

  std::printf("ready %s\n", options.port.c_str());
  std::fflush(stdout);
  loop.exec();
  modules.close();
  modules.stop();
  port.close();
  return exitCode;
}

}  // namespace qx::cli
