#pragma once

// The highlighter of the command language for QScintilla: keywords (the command names and the
// language's own words, in any case), "%" comments, "#" definitions, strings and numbers.
// One class, two colour sets: the program editor's and the black preview pages'.

#include <Qsci/qscilexercustom.h>

namespace qx::shell {

class CommandLexer : public QsciLexerCustom {
  Q_OBJECT

 public:
  enum class Palette { ProgramEditor, PreviewPage };

  enum Style {
    Default = 0,  // spaces and line ends
    Comment,
    Number,
    Definition,  // from "#" to the end of the line
    String,
    Keyword,
    Identifier,
    Symbol,
  };

  // The object is named "SynGeneralSyn1" for the program editor, "SynGeneralSyn2" for the
  // preview pages. Attach it with QsciScintilla::setLexer(); the editor does not own it.
  explicit CommandLexer(Palette palette, QObject* parent = nullptr);

  Palette palette() const { return m_palette; }

  const char* language() const override;
  QString description(int style) const override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;
  void styleText(int start, int end) override;

  // Writes one style byte per byte of `text` (any number of lines) into `styles`.
  static void styleBytes(const char* text, int length, char* styles);

 private:
  Palette m_palette;
};

}  // namespace qx::shell
