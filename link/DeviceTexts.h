#pragma once

// Texts of the device commands: the programming report, the boxes, the scan result and the
// position read-out, and the reading of the step text. Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/Model.h"
#include "compiler/TextFormat.h"

namespace qx::link {

inline constexpr std::string_view kTextNoConnection = "No connection";
inline constexpr std::string_view kCaptionConnection = "Connection";
inline constexpr std::string_view kTextTooManyDevices = "Too many devices selected";
inline constexpr std::string_view kTextNoDevice = "No device selected";
inline constexpr std::string_view kCaptionControl = "Control";
inline constexpr std::string_view kTextAddressesEqual = "Addresses can not be equal";
inline constexpr std::string_view kCaptionChangeAddress = "Change address";
inline constexpr std::string_view kTextScanCompleted = "Searching for devices was completed";
inline constexpr std::string_view kPositionPrefix = "X = ";

// Captions of the change-address window.
inline constexpr std::string_view kAdresCaption = "Change address";
inline constexpr std::string_view kAdresOldLabel = "Old address";
inline constexpr std::string_view kAdresNewLabel = "New address";

inline constexpr std::string_view kTextProgrammingSuccess = "Programming completed - SUCCESS";
inline constexpr std::string_view kTextProgrammingError = "Programming completed - ERROR";

// "Programming started: " + date + " on " + time.
std::string programmingStartLine(std::string_view date, std::string_view time);

// The label before a module number: the first form while the Program command itself walks the
// boxes and after a header answer, the plural form after a record answer or a finished module.
enum class ProgressForm { Device, Devices };
// "Programming device:" / "Programming devices:", padded so that N starts in one column,
// then N and "   [" + bracket + "]".
std::string programmingLine(ProgressForm form, std::uint8_t module, std::string_view bracket);
std::string waitingLine(ProgressForm form, std::uint8_t module);
std::string noRecordsLine(ProgressForm form, std::uint8_t module);
std::string progressLine(ProgressForm form, std::uint8_t module, std::uint32_t sent,
                         std::uint32_t total);

// The last report line of a download the connection's end cut off:
// "Programming interrupted: device " + N + " holds " + k + " of " + T + " records".
std::string interruptedLine(std::uint8_t module, std::uint32_t confirmed, std::uint32_t total);

// "Devices: " + count + " [" + one digit per address, 0 first + "]".
std::string scanResultText(const std::array<std::uint8_t, kModuleCount>& moduleFound);

// "Device address " + old + " was changed to " + new.
std::string addressChangedText(std::uint8_t oldAddress, std::uint8_t newAddress);
// The warning before a module is given an address that answered the last scan.
std::string addressInUseText(std::uint8_t newAddress);

// Fixed notation with two decimals, rounded half away from zero; at 1e15 and above, exponent
// form with at most 15 significant digits ("1.5E20"); "NAN", "INF", "-INF".
std::string positionNumber(float value, std::string_view decimalSeparator);
// "X = " + positionNumber.
std::string positionCaption(float value, std::string_view decimalSeparator);

// The steps the jog group's step box offers; `qx left` and `qx right` take steps of these sizes.
inline constexpr int kSmallestStep = 1;
inline constexpr int kLargestStep = 20;

// The step text as a number: optional blanks, sign, digits with at most one
// `decimalSeparator`, optional exponent (E or e, sign, digits), optional blanks. Nothing when
// the text is not such a number or does not fit a single precision float.
std::optional<float> parseStep(std::string_view text, std::string_view decimalSeparator);

}  // namespace qx::link
