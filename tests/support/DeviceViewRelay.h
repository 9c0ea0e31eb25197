/*
 * Forwards view calls, arguments unchanged, to a target view given at construction, and returns
 * the target's answers to the queries. It keeps no state beyond the reference to that target, so a
 * call has reached the target by the time it returns, on the caller's thread. A subclass that
 * overrides a method decides by where it calls the relay's version whether it acts before or after
 * the target, and the target hears nothing if it leaves that call out.
 */
#pragma once

// A view that hands every call on to another, for a test or benchmark that stands between a
// connection and the view it shows on: it overrides what it watches and calls the relay's own.

#include "link/DeviceCommands.h"

namespace qx::test {

class DeviceViewRelay : public link::DeviceView {
 public:
  // The target is held by reference and must outlive the relay.
  explicit DeviceViewRelay(link::DeviceView& target) : m_target(target) {}

  // A subclass that answers this itself changes which modules the caller sees as selected, without
  // touching the target's selection.
  bool isModuleSelected(int module) const override { return m_target.isModuleSelected(module); }
  void setModuleSelected(int module, bool selected) override {
    m_target.setModuleSelected(module, selected);
  }
  void clearReport() override { m_target.clearReport(); }
  void appendReportLine(std::string_view text) override { m_target.appendReportLine(text); }
  void replaceLastReportLine(std::string_view text) override {
    m_target.replaceLastReportLine(text);
  }
  void showProgress(std::uint32_t done, std::uint32_t total) override {
    m_target.showProgress(done, total);
  }
  void showMessageBox(std::string_view text, std::string_view caption,
                      link::MessageIcon icon) override {
    m_target.showMessageBox(text, caption, icon);
  }
  void setPositionCaption(std::string_view text) override { m_target.setPositionCaption(text); }
  void setStepInvalid(bool invalid) override { m_target.setStepInvalid(invalid); }
  void programmingFinished(link::ProgrammingOutcome outcome, std::uint8_t module) override {
    m_target.programmingFinished(outcome, module);
  }
  // The array is passed by reference; a subclass that wants the result after the call must copy
  // it, as with the string views elsewhere.
  void scanFinished(link::ScanOutcome outcome,
                    const std::array<std::uint8_t, kModuleCount>& found) override {
    m_target.scanFinished(outcome, found);
  }
  void positionReported(std::uint8_t address, float position,
                        link::PositionReportKind kind) override {
    m_target.positionReported(address, position, kind);
  }
  void positionSeriesFinished(std::uint8_t address, float position) override {
    m_target.positionSeriesFinished(address, position);
  }
  void addressChanged(std::uint8_t oldAddress, std::uint8_t newAddress) override {
    m_target.addressChanged(oldAddress, newAddress);
  }
  void commandGivenUp(std::uint8_t address) override { m_target.commandGivenUp(address); }
  void linkLost() override { m_target.linkLost(); }
  void showStatus(link::StatusField field, std::string_view text) override {
    m_target.showStatus(field, text);
  }
  void setConnectionSettingsEnabled(bool enabled) override {
    m_target.setConnectionSettingsEnabled(enabled);
  }
  void setTxLabel(std::string_view text) override { m_target.setTxLabel(text); }
  void setRxLabel(std::string_view text) override { m_target.setRxLabel(text); }
  // The line is borrowed for the call, so a watcher that collects lines copies its text.
  void appendPreviewLine(const link::PreviewLine& line) override {
    m_target.appendPreviewLine(line);
  }
  void appendMessageLine(std::string_view text) override { m_target.appendMessageLine(text); }
  bool isTxListed() const override { return m_target.isTxListed(); }
  bool isRxListed() const override { return m_target.isRxListed(); }

 private:
  // Private, so subclasses reach the target only through the relay's methods.
  link::DeviceView& m_target;
};

}  // namespace qx::test
