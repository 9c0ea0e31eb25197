#include "link/DeviceCommands.h"

#include "link/DeviceTexts.h"

namespace qx::link {

DeviceCommands::DeviceCommands(Link& link, CompiledProgram& comp, DeviceView& view)
    : m_link(link), m_comp(comp), m_view(&view) {}

bool DeviceCommands::requireConnection() {
  if (m_link.isConnected()) return true;
  m_view->showMessageBox(kTextNoConnection, kCaptionConnection, MessageIcon::Warning);
  return false;
}

std::uint8_t DeviceCommands::nextSelectedModule(std::uint8_t start) const {
  for (int module = start; module < kModuleCount; ++module) {
    if (m_view->isModuleSelected(module)) return static_cast<std::uint8_t>(module);
  }
  return kNoModule;
}

ModuleSelection DeviceCommands::singleSelectedModule() const {
  ModuleSelection selection;
  for (int module = 0; module < kModuleCount; ++module) {
    if (!m_view->isModuleSelected(module)) continue;
    if (selection.kind != ModuleSelection::Kind::None) return {ModuleSelection::Kind::Several};
    selection = {ModuleSelection::Kind::One, static_cast<std::uint8_t>(module)};
  }
  return selection;
}

void DeviceCommands::onReceiveQuiet(Link& link) {
  // The download first: if it sends, a pending scan probe has lost the bus to it anyway.
  sequenceQuiet(link);
  scanQuiet(link);
}

void DeviceCommands::onLinkLost(Link& /*link*/) {
  endWaitingCommands();
  m_view->linkLost();
}

void DeviceCommands::onDisconnected(Link& link) {
  // A scan's probes and a download's frame would go nowhere, each given up in turn as if a
  // module had stayed silent: they end here with their supervision.
  if (m_scanning || isProgramming()) link.stopSupervision();
  endWaitingCommands();
}

void DeviceCommands::endWaitingCommands() {
  // What the bus has shown belongs to the connection that showed it.
  m_slowestAnswer.reset();
  m_lateAnswerSeen = false;
  // Nothing will answer, re-send or time out any more: end what waits, visibly.
  if (isProgramming()) {
    finishProgramming(ProgrammingOutcome::ConnectionLost, m_sequence.currentModule);
  }
  if (m_scanning) {
    m_scanning = false;
    m_scanReprobe = false;
    m_view->scanFinished(ScanOutcome::ConnectionLost, m_moduleFound);
  }
}

}  // namespace qx::link
