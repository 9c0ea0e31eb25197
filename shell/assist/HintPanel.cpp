/*
 * Builds a tool window with two buttons per command, one to insert it into the editor and one to
 * show its help. Widgets and pictures are all created once in the constructor, and showHelp() then
 * only refills the texts and swaps the visible picture. Command ids index the shared help table,
 * which supplies each command's place, colour, description and picture. insertCommand() asks for
 * the insertion mode at each click, so a changed choice takes effect at once.
 */
#include "shell/assist/HintPanel.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>

#include "shell/assist/CommandPicture.h"
#include "shell/assist/ParameterDialog.h"
#include "shell/editing/CaretLineInsertion.h"

namespace qx::shell {

namespace {

const QColor kAmber(255, 204, 0);
const QColor kNavy(0, 51, 102);

QColor colourOf(HelpColour colour) { return colour == HelpColour::Amber ? kAmber : kNavy; }

QString fromCore(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont courier(int pixels, bool bold) {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QFrame* whitePanel(const QRect& place, QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setGeometry(place);
  panel->setFrameShape(QFrame::StyledPanel);
  // The white palette colour set below is painted only because the frame fills its own background.
  panel->setAutoFillBackground(true);
  QPalette colours = panel->palette();
  colours.setColor(QPalette::Window, Qt::white);
  panel->setPalette(colours);
  return panel;
}

QPlainTextEdit* memo(const char* name, const QRect& place, Qt::ScrollBarPolicy scrolling,
                     QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(place);
  edit->setReadOnly(true);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setVerticalScrollBarPolicy(scrolling);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setFont(courier(13, false));
  // Tabs only pad the titles at their end; kept narrow they neither show nor wrap the title.
  edit->setTabStopDistance(1);
  return edit;
}

void renderLines(QPlainTextEdit* edit, const std::vector<std::string>& lines) {
  // Appending keeps what is already there, so the caller clears the edit first.
  for (const std::string& line : lines) edit->appendPlainText(QString::fromStdString(line));
  // Back to the start, so a text longer than the edit is read from its first line.
  edit->moveCursor(QTextCursor::Start);
}

// The small button's picture: an arrow into a line, in the command's colour.
QIcon insertIcon(const QColor& colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(1, 1, 14, 14), 2, 2);
  // White on navy and black on amber, to keep the arrow visible on either button.
  painter.setBrush(colour == kNavy ? Qt::white : Qt::black);
  const QPointF arrow[] = {{4, 4}, {11, 8}, {4, 12}};
  painter.drawPolygon(arrow, 3);
  return QIcon(pixmap);
}

}  // namespace

HintPanel::HintPanel(QsciScintilla* editor, std::function<int()> insertionMode,
                     ParameterDialog* dialog, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      m_editor(editor),
      m_insertionMode(std::move(insertionMode)),
      m_dialog(dialog) {
  setObjectName(QStringLiteral("TFProg"));
  setWindowTitle(QStringLiteral("Podpowiedzi"));
  // Children are placed by absolute coordinates with no layout, so the window must not be resized.
  setFixedSize(549, 911);
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);

  for (std::uint8_t id = 0; id < kCommandKinds; ++id) {
    const CommandHelp& help = commandHelp()[id];
    // Rows are 24 apart, and each group adds a gap of 16: slot 3 in group 1 lies at 8 + 72 + 16 =
    // 96. The buttons are 25 high, so neighbours in a group overlap by one pixel and share a
    // border.
    const int top = 8 + 24 * help.panelSlot + 16 * help.panelGroup;
    // Padded to two digits, so command 7 gets the object names ba07 and bn07.
    const QString number = QStringLiteral("%1").arg(id, 2, 10, QLatin1Char('0'));

    auto* insert = new QPushButton(this);
    // The insert button of JumpVal has always been called b18.
    insert->setObjectName(id == 18 ? QStringLiteral("b18") : QStringLiteral("ba") + number);
    insert->setGeometry(8, top, 25, 25);
    insert->setIcon(insertIcon(colourOf(help.colour)));
    // The id is captured by value, since the loop variable is gone by the time of a click.
    connect(insert, &QPushButton::clicked, this, [this, id] { insertCommand(id); });

    auto* name = new QPushButton(completionEntry(id).c_str(), this);
    name->setObjectName(QStringLiteral("bn") + number);
    name->setGeometry(32, top, 113, 25);
    name->setFont(courier(11, true));
    connect(name, &QPushButton::clicked, this, [this, id] { showHelp(id); });
  }

  m_group = new QGroupBox(this);
  m_group->setObjectName(QStringLiteral("GroupBox1"));
  m_group->setGeometry(152, 2, 385, 720);

  QFrame* namePanel = whitePanel(QRect(8, 16, 369, 33), m_group);
  m_name = new QLabel(namePanel);
  m_name->setObjectName(QStringLiteral("func_name"));
  m_name->setGeometry(8, 4, 353, 25);
  m_name->setFont(courier(19, true));

  whitePanel(QRect(8, 56, 369, 112), m_group);
  // A sibling of the white panel rather than its child, so it has to be created after it to lie on
  // top; the same holds for the two memos below.
  m_shape = new QFrame(m_group);
  m_shape->setObjectName(QStringLiteral("Shape"));
  m_shape->setGeometry(13, 62, 356, 100);
  m_shape->setAutoFillBackground(true);
  m_shape->hide();

  whitePanel(QRect(8, 176, 369, 249), m_group);
  m_description = memo("func_desc", QRect(13, 184, 356, 233), Qt::ScrollBarAlwaysOn, m_group);
  whitePanel(QRect(8, 432, 369, 201), m_group);
  m_parameters = memo("func_param", QRect(13, 440, 356, 185), Qt::ScrollBarAlwaysOff, m_group);

  for (int pictureId = 0; pictureId < kPictureCount; ++pictureId) {
    const PictureScene& scene = pictureScenes()[pictureId];
    // The picture's number also indexes the command table, so its background has the colour of the
    // command with that number.
    auto* picture = new CommandPicture(scene, colourOf(commandHelp()[pictureId].colour), m_group);
    picture->setObjectName(QStringLiteral("img%1").arg(pictureId, 2, 10, QLatin1Char('0')));
    picture->move(40, 62);
    // Hidden pictures run no timer, so only the one showHelp() shows is animated.
    picture->hide();
    m_pictures[pictureId] = picture;
  }

  const auto note = [this](std::string_view text, int top) {
    auto* label = new QLabel(fromCore(text), m_group);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(8, top, 369, 36);
  };
  note(kLinearUnitsNote, 640);
  note(kRotaryUnitsNote, 678);
}

// The id must be below kCommandKinds, as it indexes the help table unchecked.
void HintPanel::showHelp(std::uint8_t id) {
  const CommandHelp& help = commandHelp()[id];
  m_name->setText(completionEntry(id).c_str());
  // Hides the previous command's picture, which would otherwise stay on screen when the new
  // command has none.
  for (CommandPicture* picture : m_pictures) picture->hide();
  m_shape->show();
  m_description->clear();
  m_parameters->clear();
  renderLines(m_description, splitHelpText(help.description));
  renderLines(m_parameters, parameterHelpLines(id));

  QPalette colours = m_shape->palette();
  colours.setColor(QPalette::Window, colourOf(help.colour));
  m_shape->setPalette(colours);
  // A negative value means no picture, which leaves just the coloured area. Otherwise it is an
  // index into m_pictures, so several commands can share one picture.
  if (help.pictureOf >= 0) {
    CommandPicture* picture = m_pictures[help.pictureOf];
    picture->move(40, 62);
    picture->show();
    // The picture covers part of the coloured shape in the same group box, so it is brought to the
    // front.
    picture->raise();
  }
}

void HintPanel::insertCommand(std::uint8_t id) {
  // Without a callback the mode is -1, which matches no case, and the click inserts nothing.
  const int mode = m_insertionMode ? m_insertionMode() : -1;
  switch (mode) {
    case static_cast<int>(InsertionMode::BlankCommand):
    case static_cast<int>(InsertionMode::CommandWithCommas): {
      const auto text = commandTemplate(id, static_cast<InsertionMode>(mode));
      insertBeforeCaretLine(m_editor, QString::fromStdString(text));
      break;
    }
    case static_cast<int>(InsertionMode::CompletedCommand):
      // Nothing is inserted here; the dialog receives the command's id, and without a dialog the
      // click has no effect.
      if (m_dialog != nullptr) m_dialog->prepare(id);
      break;
    default:
      break;  // no mode chosen
  }
}

}  // namespace qx::shell
