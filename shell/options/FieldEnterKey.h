#pragma once

// Enter in an editable box of a dialog that has a default button.

class QComboBox;

namespace qx::shell {

// Enter in `field` finishes its text and goes no further, so the dialog's default button is not
// pressed with it.
void keepEnterInField(QComboBox& field);

}  // namespace qx::shell
