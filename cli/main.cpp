#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/Output.h"
#include "cli/SystemConsole.h"
#include "cli/Verb.h"

namespace qx::cli {

std::vector<Verb>& verbRegistry() {
  static std::vector<Verb> verbs;
  return verbs;
}

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform asks for a runtime folder that it never uses; without XDG_RUNTIME_DIR
// (as root, in CI) Qt warns about that at every start, which tells a qx user nothing.
void dropRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
  if (message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
  if (g_previousHandler) {
    g_previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

bool isHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

void printOverview(std::FILE* out) {
  std::fprintf(out, "Usage: qx VERB [ARGUMENTS]\n\nVerbs:\n");
  auto verbs = verbRegistry();
  std::sort(verbs.begin(), verbs.end(),
            [](const Verb& a, const Verb& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const auto& verb : verbs) std::fprintf(out, "  %-12s %s\n", verb.name, verb.summary);
  std::fprintf(out, "\nRun 'qx VERB --help' for the arguments of a verb.\n");
}

// Output that never arrived is a failure, whatever the verb made of its work: a report that
// went nowhere must not pass for one that was printed.
int checkedOutput(int exitCode) {
  if (flushOutput()) return exitCode;
  const std::string reason = outputFailureReason();
  std::fprintf(stderr, "qx: cannot write to stdout%s%s\n", reason.empty() ? "" : ": ",
               reason.c_str());
  return kExitUsage;
}

}  // namespace
}  // namespace qx::cli

int main(int argc, char** argv) {
  using namespace qx::cli;
  useBinaryStandardStreams();
  // `qx try --plot` draws with Qt Charts, which needs a widgets application; qx has no display,
  // so that one renders offscreen.
  const bool plots =
      argc > 1 && std::strcmp(argv[1], "try") == 0 &&
      std::any_of(argv + 2, argv + argc, [](const char* argument) {
        return std::strcmp(argument, "--plot") == 0 || std::strncmp(argument, "--plot=", 7) == 0;
      });
  std::unique_ptr<QCoreApplication> application;
  if (plots) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_previousHandler = qInstallMessageHandler(dropRuntimeFolderWarning);
    application = std::make_unique<QApplication>(argc, argv);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("qx");

  Arguments arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    printOverview(stderr);
    return kExitUsage;
  }
  if (isHelp(arguments.front())) {
    printOverview(stdout);
    return checkedOutput(kExitOk);
  }
  const auto& verbs = verbRegistry();
  const auto verb = std::find_if(verbs.begin(), verbs.end(),
                                 [&](const Verb& v) { return arguments.front() == v.name; });
  if (verb == verbs.end()) {
    std::fprintf(stderr, "qx: unknown verb '%s'\n\n", arguments.front().c_str());
    printOverview(stderr);
    return kExitUsage;
  }
  Arguments rest(arguments.begin() + 1, arguments.end());
  if (std::any_of(rest.begin(), rest.end(), isHelp)) {
    std::fputs(verb->usage, stdout);
    return checkedOutput(kExitOk);
  }
  return checkedOutput(verb->run(rest));
}
