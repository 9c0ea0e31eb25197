// The language features over a small program of two modules, each a table of requests and the
// exact answers; diagnostics as documents open and change; positions in the agreed units.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LspSession.h"

namespace {

using namespace qx::lsp;
using namespace qx::lsp::test;

const std::string kUri = "file:///work/conveyor.txt";

// Line numbers (0-based) in the comments.
// clang-format off
const std::string kProgram =
    "% conveyor\n"                 // 0
    "#feed=120.5\n"                // 1
    "#go=GO\n"                     // 2
    "#lab=LOOP\n"                  // 3
    "CfgDriver(0,16)\n"            // 4
    "SetVmax(0,feed)\n"            // 5
    "MotorEnable(0)\n"             // 6
    "Label(0,LOOP)\n"              // 7
    "SendMsg(0,go)\n"              // 8
    "WaitMsg(0,BACK)\n"            // 9
    "Jump(0,lab)\n"                // 10
    "\n"                           // 11
    "MotorEnable(1)\n"             // 12
    "  Label (1, LOOP)\n"          // 13
    "WaitMsg(1,GO)   % from 0\n"   // 14
    "SendMsg(1,BACK)\n"            // 15
    "JumpInput(1,LOOP,1,on)\n"     // 16
    "End(1)";                      // 17
// clang-format on

class LanguageServerFeatures : public ::testing::Test {
 protected:
  // The program must open with an empty array as the answer. The assertion is fatal, so GoogleTest
  // does not run the test body when it fails, and the tables are not checked against a program in
  // an unexpected state.
  void SetUp() override { ASSERT_EQ(m_session.open(kUri, kProgram), Json::array()); }
  // GoogleTest makes a new fixture for each test, so documents opened by one test are not seen by
  // another. Made without capabilities, this session gets the plain answers: flat symbols, and
  // completions without placeholders.
  LspSession m_session;
};

// One request and its whole answer. The position is a caret between characters, so a word at
// [12,16) is also met at character 16. A null answer means JSON null, which differs from an empty
// array.
struct PositionCase {
  const char* name;
  int line;
  int character;
  Json answer;
};

TEST_F(LanguageServerFeatures, GoesToDefinitions) {
  const std::vector<PositionCase> table = {
      {"a jump's label, in its own module", 16, 13, Json::array({location(kUri, 13, 12, 16)})},
      {"a label through a named parameter: the parameter", 10, 8,
       Json::array({location(kUri, 3, 1, 4)})},
      {"the caret just after the word", 16, 16, Json::array({location(kUri, 13, 12, 16)})},
      {"a label's own definition", 7, 9, Json::array({location(kUri, 7, 8, 12)})},
      {"a message waited for: its senders", 14, 10, Json::array({location(kUri, 8, 10, 12)})},
      {"a message sent: its senders", 15, 11, Json::array({location(kUri, 15, 10, 14)})},
      {"a named parameter a command uses", 5, 12, Json::array({location(kUri, 1, 1, 5)})},
      {"a command name", 5, 2, nullptr},
      {"a number", 4, 13, nullptr},
      {"a comment", 0, 4, nullptr},
      {"an empty line", 11, 0, nullptr},
      {"a line past the end", 40, 0, nullptr},
  };
  // A failed row does not end the loop, so one run shows every row that differs, each by its name.
  for (const PositionCase& c : table) {
    EXPECT_EQ(
        m_session.request("textDocument/definition", LspSession::at(kUri, c.line, c.character)),
        c.answer)
        << c.name;
  }
}

TEST_F(LanguageServerFeatures, FindsReferences) {
  const std::vector<PositionCase> table = {
      {"a label: its definition and its jumps in the module", 7, 9,
       Json::array({location(kUri, 7, 8, 12), location(kUri, 10, 7, 10)})},
      {"the same name in another module is another label", 13, 13,
       Json::array({location(kUri, 13, 12, 16), location(kUri, 16, 12, 16)})},
      {"a message: senders and waiters of every module", 14, 10,
       Json::array({location(kUri, 8, 10, 12), location(kUri, 14, 10, 12)})},
      {"a message sent by module 1", 9, 11,
       Json::array({location(kUri, 9, 10, 14), location(kUri, 15, 10, 14)})},
      {"a named parameter: its definition and uses", 1, 2,
       Json::array({location(kUri, 1, 1, 5), location(kUri, 5, 10, 14)})},
      {"a command name", 6, 3, nullptr},
  };
  for (const PositionCase& c : table) {
    Json params = LspSession::at(kUri, c.line, c.character);
    // The flag travels in the request's context, beside the position. With true, the definition of
    // a label or named parameter is part of the list.
    params["context"] = {{"includeDeclaration", true}};
    EXPECT_EQ(m_session.request("textDocument/references", params), c.answer) << c.name;
  }
  Json params = LspSession::at(kUri, 7, 9);
  params["context"] = {{"includeDeclaration", false}};
  EXPECT_EQ(m_session.request("textDocument/references", params),
            Json::array({location(kUri, 10, 7, 10)}));
}

// A hover joins fixed help texts with values taken from the open program: 120.5 is shown with
// three decimals as 120.500, next to the definition as it was written. Labels and messages list
// the lines that use them, each with its module.
TEST_F(LanguageServerFeatures, HoverTellsTheHintPanelsTextAndValues) {
  // Compared byte for byte, so the blank lines, the four-space indents and the missing newline at
  // the end all count.
  const std::string setVmaxHelp =
      "Konfiguracja prędkości maksymalnej\n"
      "\n"
      "Funkcja umożliwia ustawienie największej prędkości jaką uzyskuje silnik podczas "
      "osiągania zadanej pozycji. Dodatkowo parametr ten określa górną granicę prędkości.\n"
      "Funkcja ta powinna być umieszczona na początku programu.\n"
      "\n"
      "SetVmax(A,B)\n"
      "\n"
      "A - Adres Quexa/silnika\n"
      "    [0:15]\n"
      "B - Prędkość maksymalna\n"
      "    [0.3 : 1500.0]";
  const auto hover = [](const std::string& text, int line, int begin, int end) {
    return Json{{"contents", {{"kind", "plaintext"}, {"value", text}}},
                {"range", range(line, begin, end)}};
  };
  const std::vector<PositionCase> table = {
      {"a command", 5, 3, hover(setVmaxHelp, 5, 0, 7)},
      {"a named parameter's value", 5, 11,
       hover("# feed = 120.500\ndefined on line 2: #feed=120.5", 5, 10, 14)},
      {"a named parameter where it is defined", 2, 1,
       hover("# go = GO\ndefined on line 3: #go=GO", 2, 1, 3)},
      {"a label", 16, 14,
       hover("label LOOP of module 1\ndefined on line 14 (module 1)\njumped to from lines 17 "
             "(module 1)",
             16, 12, 16)},
      {"a message", 14, 11,
       hover("message GO\nsent on lines 9 (module 0)\nwaited for on lines 15 (module 1)", 14, 10,
             12)},
      {"a number", 4, 13, nullptr},
      {"a comment", 14, 20, nullptr},
  };
  for (const PositionCase& c : table) {
    EXPECT_EQ(m_session.request("textDocument/hover", LspSession::at(kUri, c.line, c.character)),
              c.answer)
        << c.name;
  }
}

TEST_F(LanguageServerFeatures, DocumentSymbolsAreModuleSectionsLabelsAndNamedParameters) {
  // The whole range covers the line's statement and the selection only the name, which the
  // protocol wants inside the first: for feed, characters 0 to 11 and 1 to 5.
  const auto symbol = [](const std::string& name, const std::string& detail, int kind,
                         const Json& whole, const Json& selection) {
    return Json{{"name", name},
                {"detail", detail},
                {"kind", kind},
                {"range", whole},
                {"selectionRange", selection}};
  };
  // A range over several lines, from the start of the first to character end of the last. Module 0
  // ends at 11, the length of Jump(0,lab).
  const auto span = [](int first, int last, int end) {
    return Json{{"start", {{"line", first}, {"character", 0}}},
                {"end", {{"line", last}, {"character", end}}}};
  };
  Json module0 = symbol("Module 0", "7 commands", 2, span(4, 10, 11), range(4, 0, 15));
  // Children are set apart from symbol() so that labels and named parameters are expected without
  // that key; an empty array there would not compare equal.
  module0["children"] =
      Json::array({symbol("LOOP", "label of module 0", 12, range(7, 0, 13), range(7, 8, 12))});
  Json module1 = symbol("Module 1", "6 commands", 2, span(12, 17, 6), range(12, 0, 14));
  module1["children"] =
      Json::array({symbol("LOOP", "label of module 1", 12, range(13, 2, 17), range(13, 12, 16))});
  const Json expected = Json::array({
      symbol("feed", "= 120.500", 14, range(1, 0, 11), range(1, 1, 5)),
      symbol("go", "= GO", 14, range(2, 0, 6), range(2, 1, 3)),
      symbol("lab", "= LOOP", 14, range(3, 0, 9), range(3, 1, 4)),
      module0,
      module1,
  });
  // Capabilities are given when a session is made, so the nested form needs a session of its own,
  // with the document opened again in it.
  LspSession hierarchical(
      Json{{"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}});
  hierarchical.open(kUri, kProgram);
  EXPECT_EQ(
      hierarchical.request("textDocument/documentSymbol", Json{{"textDocument", {{"uri", kUri}}}}),
      expected);

  // A client without nesting gets each symbol with its location, labels in their section.
  const Json flat =
      m_session.request("textDocument/documentSymbol", Json{{"textDocument", {{"uri", kUri}}}});
  // Three named parameters, two modules and one label in each make 7. The assertion is fatal
  // because the checks below index into the array.
  ASSERT_EQ(flat.size(), 7u);
  EXPECT_EQ(flat[3], (Json{{"name", "Module 0"},
                           {"kind", 2},
                           {"location", {{"uri", kUri}, {"range", span(4, 10, 11)}}}}));
  EXPECT_EQ(flat[4], (Json{{"name", "LOOP"},
                           {"kind", 12},
                           {"location", {{"uri", kUri}, {"range", range(7, 0, 13)}}},
                           {"containerName", "Module 0"}}));
}

// The active parameter is counted by the commas before the caret: SetOut(0,1, with the caret at 11
// has two, which gives index 2, the third parameter.
TEST_F(LanguageServerFeatures, SignatureHelpShowsTheParameterDialogsLabels) {
  const std::string uri = "file:///work/typing.txt";
  // The lists are left open, as they are while being typed, so help has to work without a closing
  // parenthesis.
  m_session.open(uri,
                 "SetOut(0,1,\n"
                 "JumpVal(2,\n"
                 "Stop(0) % SetOut(0,\n"
                 "#x=SetOut(\n"
                 "Set Vmax ( 0 ,");
  // Each parameter label repeats a piece of the signature's label exactly, down to the two blanks
  // before [0:15], because a client finds the part to highlight by that text.
  const Json setOut{
      {"label",
       "SetOut(Adres Quexa/silnika  [0:15], Adres wyjścia [1, 2], Nowy stan wyjścia [on, off])"},
      {"documentation", "Ustaw wyjście"},
      {"parameters", Json::array({{{"label", "Adres Quexa/silnika  [0:15]"}},
                                  {{"label", "Adres wyjścia [1, 2]"}},
                                  {{"label", "Nowy stan wyjścia [on, off]"}}})}};
  EXPECT_EQ(
      m_session.request("textDocument/signatureHelp", LspSession::at(uri, 0, 11)),
      (Json{
          {"signatures", Json::array({setOut})}, {"activeSignature", 0}, {"activeParameter", 2}}));
  const Json jumpVal = m_session.request("textDocument/signatureHelp", LspSession::at(uri, 1, 10));
  EXPECT_EQ(jumpVal["signatures"][0]["label"],
            "JumpVal(Adres Quexa/silnika  [0:15], Etykieta do której ma by wykanany skok [max. 4 "
            "znaki], Zmienna w pamięci [mem_1, mem_2 ... mem_9], Wartość do porównania [0 : "
            "999999])");
  EXPECT_EQ(jumpVal["activeParameter"], 1);
  // Character 7 lies between JumpVal and its parenthesis, so no list is open yet.
  EXPECT_EQ(m_session.request("textDocument/signatureHelp", LspSession::at(uri, 1, 7)), nullptr)
      << "before the list";
  EXPECT_EQ(m_session.request("textDocument/signatureHelp", LspSession::at(uri, 2, 19)), nullptr)
      << "in a comment";
  EXPECT_EQ(m_session.request("textDocument/signatureHelp", LspSession::at(uri, 3, 10)), nullptr)
      << "in a definition";
  const Json spaced = m_session.request("textDocument/signatureHelp", LspSession::at(uri, 4, 14));
  EXPECT_EQ(spaced["activeParameter"], 1) << "blanks are read as the compiler reads them";
  EXPECT_EQ(spaced["signatures"][0]["parameters"][1]["label"],
            "Prędkość maksymalna [0.3 : 1500.0]");
}

// at() throws when a key is missing, so an empty result proves that the server sent an empty list
// of items and not null.
std::vector<std::string> labelsOf(const Json& completion) {
  std::vector<std::string> labels;
  for (const Json& item : completion.at("items")) labels.push_back(item.at("label"));
  return labels;
}

// The typed letters do not narrow the list: after SetV every command is still offered, in a fixed
// order, and filtering is left to the client.
TEST_F(LanguageServerFeatures, CompletesCommandsWithTheirParameters) {
  const std::string uri = "file:///work/typing.txt";
  m_session.open(uri, "SetV\n  Stop(0) Set\n% Set\nJump(0,L)\nSetVm(0,1)");
  const Json commands = m_session.request("textDocument/completion", LspSession::at(uri, 0, 4));
  EXPECT_EQ(labelsOf(commands),
            (std::vector<std::string>{
                "CfgDriver", "SetVmin",   "SetVmax",   "SetAmax",    "MotorEnable", "MotorDisable",
                "SetVdest",  "SetXdest",  "SetXmove",  "GoHome",     "Brake",       "Stop",
                "SetOut",    "SetVal",    "IncVal",    "DecVal",     "Label",       "Jump",
                "JumpMsg",   "JumpInput", "JumpVal",   "JumpNotVal", "WaitTime",    "WaitMsg",
                "WaitInput", "SendMsg",   "Interrupt", "CfgPower",   "End",         "Return",
                "IntEnable", "IntDisable"}));
  EXPECT_EQ(commands["isIncomplete"], false);
  // Index 2 relies on the order checked above. The sort text has two digits so that sorting as
  // text keeps that order; "10" would come before "2".
  const Json setVmax = commands["items"][2];
  EXPECT_EQ(setVmax["kind"], 3);
  EXPECT_EQ(setVmax["detail"],
            "SetVmax(A,B)  A - Adres Quexa/silnika [0:15]  B - Prędkość maksymalna [0.3 : 1500.0]");
  EXPECT_EQ(setVmax["sortText"], "02");
  EXPECT_EQ(setVmax["insertTextFormat"], 1);
  // The edit replaces the typed SetV, characters 0 to 4, and adds the parentheses, as none follow.
  EXPECT_EQ(setVmax["textEdit"], (Json{{"range", range(0, 0, 4)}, {"newText", "SetVmax()"}}));
  EXPECT_TRUE(setVmax["documentation"]["value"].get<std::string>().starts_with(
      "Konfiguracja prędkości maksymalnej\n\nFunkcja umożliwia"));

  EXPECT_EQ(labelsOf(m_session.request("textDocument/completion", LspSession::at(uri, 1, 13))),
            std::vector<std::string>{})
      << "a second command on a line is no command";
  EXPECT_EQ(labelsOf(m_session.request("textDocument/completion", LspSession::at(uri, 2, 5))),
            std::vector<std::string>{})
      << "in a comment";
  // A name before its list is completed without a second list.
  const Json before = m_session.request("textDocument/completion", LspSession::at(uri, 4, 3));
  EXPECT_EQ(before["items"][2]["textEdit"],
            (Json{{"range", range(4, 0, 5)}, {"newText", "SetVmax"}}));

  // Placeholders go only to a client that claims snippet support; another would insert ${1:A} as
  // plain text.
  LspSession snippets(
      Json{{"textDocument", {{"completion", {{"completionItem", {{"snippetSupport", true}}}}}}}});
  snippets.open(uri, "JumpI");
  const Json items =
      snippets.request("textDocument/completion", LspSession::at(uri, 0, 5))["items"];
  EXPECT_EQ(items[19]["label"], "JumpInput");
  EXPECT_EQ(items[19]["insertTextFormat"], 2);
  EXPECT_EQ(items[19]["textEdit"]["newText"], "JumpInput(${1:A},${2:B},${3:C},${4:D})");
}

// Offers depend on the command, on the parameter the caret is in and on the values of named
// parameters: feed is a number, so it is offered for the speed of SetVmax, while go and lab are
// offered where a text fits.
TEST_F(LanguageServerFeatures, CompletesParametersByWhatTheyAre) {
  const std::string uri = "file:///work/typing.txt";
  // The typed lines stand after the program, so its named parameters are defined before them.
  m_session.open(uri, kProgram +
                          "\nJump(1,\n"
                          "WaitMsg(0,B\n"
                          "SetOut(0,1,\n"
                          "SetVmax(0,\n"
                          "IncVal(0,\n"
                          "Interrupt(1,L,2,\n"
                          "#x=\n"
                          "Stop(0,");
  struct Case {
    int line;
    // The length of the typed line, which puts the caret after its last character.
    int end;
    std::vector<std::string> labels;
  };
  const std::vector<Case> table = {
      {18, 7, {"LOOP", "go", "lab"}},         // labels of the module, names of texts
      {19, 11, {"GO", "BACK", "go", "lab"}},  // every message but the one typed, names of texts
      {20, 11, {"on", "off", "go", "lab"}},
      {21, 10, {"feed"}},  // names of numbers
      {22,
       9,
       {"mem_0", "mem_1", "mem_2", "mem_3", "mem_4", "mem_5", "mem_6", "mem_7", "mem_8", "mem_9",
        "go", "lab"}},
      {23, 16, {"falling", "rising", "falling_rising", "go", "lab"}},
      {24, 3, {"feed", "go", "lab", "LOOP", "GO", "BACK", "B"}},  // a definition's value
      {25, 7, {}},                                                // past the command's parameters
  };
  for (const auto& [line, end, labels] : table) {
    EXPECT_EQ(
        labelsOf(m_session.request("textDocument/completion", LspSession::at(uri, line, end))),
        labels)
        << "line " << line;
  }
  const Json message =
      m_session.request("textDocument/completion", LspSession::at(uri, 19, 11))["items"][1];
  EXPECT_EQ(message, (Json{{"label", "BACK"},
                           {"kind", 23},
                           {"detail",
                            "message; sent on lines 16 (module 1); waited for on lines "
                            "10 (module 0)"},
                           {"sortText", "0BACK"},
                           {"textEdit", {{"range", range(19, 10, 11)}, {"newText", "BACK"}}}}));
}

}  // namespace
