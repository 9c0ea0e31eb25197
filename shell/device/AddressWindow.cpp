/*
 * Builds a small fixed-size tool window with two address lists and reports the user's choice by
 * signal instead of acting on it. OK emits changeRequested() with both addresses and leaves the
 * window open; Cancel and plain Esc only hide it, so the lists keep their choice for the next
 * showing. The first showing decides the position, so setCentreOn() has an effect only if it is
 * called before then.
 */
#include "shell/device/AddressWindow.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

#include "link/DeviceTexts.h"
#include "link/Link.h"

namespace qx::shell {

namespace {

// The controls keep their designed 160 px form; the window is wider so that a window manager's
// title bar, with its icon and buttons, still has room for the whole caption.
constexpr int kFormWidth = 160;
constexpr int kClientWidth = 220;
constexpr int kClientHeight = 154;

// The length is passed along because a string_view need not end in a zero byte.
QString fromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Items run from 0 upwards without a gap, so an item's index is the address it shows: index 5
// reads "5". oldAddress() and newAddress() rely on this and never parse the text.
QComboBox* addressList(QWidget* parent, const char* name, int top) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditable(false);
  // The bound is inclusive: the last module address can be chosen too.
  for (int address = 0; address <= link::kLastModuleAddress; ++address) {
    list->addItem(QString::number(address));
  }
  list->setCurrentIndex(0);
  list->setGeometry(8, top, 145, 21);
  return list;
}

}  // namespace

AddressWindow::AddressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TFAdres"));
  setWindowTitle(fromCore(link::kAdresCaption));
  setFixedSize(kClientWidth, kClientHeight);
  auto* form = new QWidget(this);
  form->setObjectName(QStringLiteral("Form"));
  // Centres the form in the wider window: (220 - 160) / 2 leaves 30 px on either side. The
  // controls below are placed relative to the form, not to the window.
  form->setGeometry((kClientWidth - kFormWidth) / 2, 0, kFormWidth, kClientHeight);
  QFont designFont(font());
  designFont.setFamilies({QStringLiteral("Arial")});
  designFont.setPointSize(8);
  setFont(designFont);

  m_oldLabel = new QLabel(fromCore(link::kAdresOldLabel), form);
  m_oldLabel->setObjectName(QStringLiteral("Label1"));
  m_oldLabel->setGeometry(8, 16, 145, 14);
  m_oldAddress = addressList(form, "old_adr", 32);
  m_oldLabel->setBuddy(m_oldAddress);

  m_newLabel = new QLabel(fromCore(link::kAdresNewLabel), form);
  m_newLabel->setObjectName(QStringLiteral("Label2"));
  m_newLabel->setGeometry(8, 72, 145, 14);
  m_newAddress = addressList(form, "new_adr", 88);
  m_newLabel->setBuddy(m_newAddress);

  m_cancelButton = new QPushButton(QStringLiteral("&Anuluj"), form);
  m_cancelButton->setObjectName(QStringLiteral("CanelButton"));
  m_cancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  m_cancelButton->setGeometry(2, 126, 75, 25);
  m_okButton = new QPushButton(QStringLiteral("&Ok"), form);
  m_okButton->setObjectName(QStringLiteral("OkButton"));
  m_okButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  m_okButton->setGeometry(82, 126, 75, 25);

  // The addresses are read at the click, not when the window opens, so the signal carries the
  // lists' current choice.
  connect(m_okButton, &QPushButton::clicked, this,
          [this] { emit changeRequested(oldAddress(), newAddress()); });
  connect(m_cancelButton, &QPushButton::clicked, this, &QWidget::hide);
}

int AddressWindow::oldAddress() const { return m_oldAddress->currentIndex(); }
int AddressWindow::newAddress() const { return m_newAddress->currentIndex(); }

// Centring is tried at the first showing only. m_placed is set even when there was no window to
// centre on, so one supplied later does not move this window from where it stands.
void AddressWindow::showEvent(QShowEvent* event) {
  if (!m_placed && m_centreOn) {
    QRect frame = geometry();
    frame.moveCenter(m_centreOn->geometry().center());
    move(frame.topLeft());
  }
  m_placed = true;
  QWidget::showEvent(event);
}

// Esc goes through the button's click(), so it follows whatever Cancel is connected to. With a
// modifier held, the key goes to the base class like any other.
void AddressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    m_cancelButton->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace qx::shell
