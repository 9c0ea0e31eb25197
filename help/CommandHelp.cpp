/*
 * Holds compile-time tables with the Polish help text, dialog labels, colours, pictures and list
 * positions of the commands, and derives from them the strings and offsets an editor shows while a
 * call is typed. A command's id is its row number in kHelp and also its index in
 * commandCatalogue(), so both tables must keep the same order. The static_asserts check the tables
 * while compiling, which lets the functions index them without run-time checks; of the functions
 * taking an id, only pictureOfCommand tests its range. callAtCaret finds the command and comma
 * count at the caret, and callTip builds the text and parameter spans those two values refer to.
 * The code keeps no changing state, so its functions can be called in any order.
 */
#include "help/CommandHelp.h"

#include <algorithm>
#include <cctype>

namespace qx {

namespace {

// The colour goes with panelGroup throughout the table: rows in groups 0, 3 and 5 are amber, and
// rows in groups 1, 2 and 4 are navy. No static_assert checks this, so a row moved to another
// group needs its colour looked at by hand.
constexpr HelpColour kAmber = HelpColour::Amber;
constexpr HelpColour kNavy = HelpColour::Navy;

// One text piece per displayed line, so each reads as it shows.
// clang-format off
constexpr std::array<CommandHelp, kCommandKinds> kHelp{{
    // 0 CfgDriver
    {.description = "Konfiguracja podziału kroku dla sterownika $$"
                    "Funkcja umożliwia ustawienie podziału krokowego z jakim ma pracować sterownik. $"
                    "Funkcja ta powinna być umieszczona na początku programu.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Podział kroku                           $"
                   "    [2,8,16,32,64,10,20,40]",
     .dialogLabels = {"Podział kroku sterownika", "", ""},
     .colour = kAmber, .pictureOf = 0, .panelGroup = 0, .panelSlot = 0, .completionPosition = 0},
    // 1 SetVmin
    {.description = "Konfiguracja prędkości minimalnej          $$"
                    "Funkcja umożliwia ustawienie prędkości z jaką silnik będzie odjeżdżał do zadanej pozycji. Dodatkowo parametr ten określa dolną granicę prędkości. $"
                    "Funkcja ta powinna być umieszczona na początku programu.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Prędkość mimimalna                      $"
                   "    [0.2 : 1500.0]",
     .dialogLabels = {"Prędkość mimimalna [0.2 : 1500.0]", "", ""},
     .colour = kAmber, .pictureOf = 1, .panelGroup = 0, .panelSlot = 1, .completionPosition = 1},
    // 2 SetVmax
    {.description = "Konfiguracja prędkości maksymalnej         $$"
                    "Funkcja umożliwia ustawienie największej prędkości jaką uzyskuje silnik podczas osiągania zadanej pozycji. Dodatkowo parametr ten określa górną granicę prędkości. $"
                    "Funkcja ta powinna być umieszczona na początku programu.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Prędkość maksymalna                     $"
                   "    [0.3 : 1500.0]",
     .dialogLabels = {"Prędkość maksymalna [0.3 : 1500.0]", "", ""},
     .colour = kAmber, .pictureOf = 2, .panelGroup = 0, .panelSlot = 2, .completionPosition = 2},
    // 3 SetAmax
    {.description = "Konfiguracja przyspieszenia maksymalnego   $$"
                    "Funkcja umożliwia ustawienie przyspieszenia jakie będzie realizował silnik podczas rozpędzania oraz hamowania. Parametr ten powinien być dobrany odpowiednio do obciążenia silnika. $"
                    "Funkcja ta powinna być umieszczona na początku programu.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Przyspieszenie maksymalne               $"
                   "    [0.3 : 1500.0]",
     .dialogLabels = {"Przyspieszenie maksymalne [0.2 : 600.0]", "", ""},
     .colour = kAmber, .pictureOf = 3, .panelGroup = 0, .panelSlot = 3, .completionPosition = 3},
    // 4 MotorEnable
    {.description = "Ustawienie sygnału ENABLE\t\t\t\t\t$$"
                    "Funkcja umożliwia ustawienie sygnału ENABLE sterownika w stan aktywny",
     .parameters = "(A)       $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] ",
     .dialogLabels = {"", "", ""},
     .colour = kAmber, .pictureOf = 4, .panelGroup = 3, .panelSlot = 15, .completionPosition = 4},
    // 5 MotorDisable
    {.description = "Ustawienie sygnału ENABLE\t\t\t\t\t$$"
                    "Funkcja umożliwia ustawienie sygnału ENABLE sterownika w stan nieaktywny",
     .parameters = "(A)       $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] ",
     .dialogLabels = {"", "", ""},
     .colour = kAmber, .pictureOf = 5, .panelGroup = 3, .panelSlot = 16, .completionPosition = 5},
    // 6 SetVdest
    {.description = "Ustawienie prędkości zadanej\t\t\t\t$$"
                    "Funkcja umożliwia ustawienie prędkości zadanej dla silnika oraz automatyczne przejście w tryb regulacji prędkości.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Prędkość zadana                         $"
                   "    [-1500.0 : 1500.0]",
     .dialogLabels = {"Prędkość zadana [-1500.0 : 1500.0]", "", ""},
     .colour = kAmber, .pictureOf = 6, .panelGroup = 3, .panelSlot = 17, .completionPosition = 6},
    // 7 SetXdest
    {.description = "Ustawienie pozycji zadanej (bezwzględnej)\t$$"
                    "Funkcja umożliwia ustawienie pozycji bezwzględnej jaką ma osiągnąć silnik oraz automatyczne przejście w tryb regulacji położenia",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Pozycja zadana (bezwzględna)            $"
                   "    [-3000.0 : 3000.0]",
     .dialogLabels = {"Pozycja zadana (bezwzględna) [-3000.0 : 3000.0]", "", ""},
     .colour = kAmber, .pictureOf = 7, .panelGroup = 3, .panelSlot = 18, .completionPosition = 7},
    // 8 GoHome
    {.description = "Bazowanie silnika\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia automatyczne bazowanie silnika przy pomocy czujnika krańcowego.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Prędkość bazowania                      $"
                   "    [-1000.0 : 1000.0]",
     .dialogLabels = {"Prędkość bazowania [-1000.0 : 1000.0]", "", ""},
     .colour = kAmber, .pictureOf = 8, .panelGroup = 3, .panelSlot = 20, .completionPosition = 9},
    // 9 Brake
    {.description = "Hamowanie silnika\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia zatrzymanie silnika uwzględniając zdefiniowane wcześniej parametry ruchu.",
     .parameters = "(A)       $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] ",
     .dialogLabels = {"", "", ""},
     .colour = kAmber, .pictureOf = 9, .panelGroup = 3, .panelSlot = 21, .completionPosition = 10},
    // 10 Stop
    {.description = "Zatrzymanie silnika \t\t\t\t\t\t$$"
                    "Funkcja umożliwia natychmiastowe zatrzymanie silnika bez uwzględniania parametrów ruchu.",
     .parameters = "(A)       $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] ",
     .dialogLabels = {"", "", ""},
     .colour = kAmber, .pictureOf = 10, .panelGroup = 3, .panelSlot = 22, .completionPosition = 11},
    // 11 SetOut
    {.description = "Ustaw wyjście\t\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia ustawienie wyjścia w określony stan.",
     .parameters = "(A,B,C)   $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Adres wyjścia                           $"
                   "    [1, 2]                     $"
                   "C - Nowy stan wyjścia      $"
                   "    [on, off]",
     .dialogLabels = {"Adres wyjścia [1, 2]", "Nowy stan wyjścia [on, off]", ""},
     .colour = kNavy, .pictureOf = 11, .panelGroup = 4, .panelSlot = 23, .completionPosition = 12},
    // 12 SetVal
    {.description = "Ustaw zmienną\t\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia przypisanie do określonej zmiennej w pamięci dowolnej, ustalonej wartości.",
     .parameters = "(A,B,C)   $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Zmienna w pamięci                       $"
                   "    [mem_1, mem_2 ... mem_9]   $"
                   "C - Nowa wartość zmiennej  $"
                   "    [0 : 999999]",
     .dialogLabels = {"Zmienna w pamięci [mem_1, mem_2 ... mem_9]", "Nowa wartość zmiennej [0 : 999999]", ""},
     .colour = kNavy, .pictureOf = 12, .panelGroup = 4, .panelSlot = 24, .completionPosition = 13},
    // 13 IncVal
    {.description = "Inkrementuj zmienną\t\t\t\t\t\t$$"
                    "Funkcja umożliwia inkrementację (zwiększenie o 1) określonej zmiennej w pamięci.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Zmienna w pamięci                       ",
     .dialogLabels = {"Zmienna w pamięci [mem_1, mem_2 ... mem_9]", "", ""},
     .colour = kNavy, .pictureOf = 13, .panelGroup = 4, .panelSlot = 25, .completionPosition = 14},
    // 14 DecVal
    {.description = "Dekrementuj zmienną\t\t\t\t\t\t$$"
                    "Funkcja umożliwia dekrementację (zmniejszenie o 1) określonej zmiennej w pamięci.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Zmienna w pamięci                       ",
     .dialogLabels = {"Zmienna w pamięci [mem_1, mem_2 ... mem_9]", "", ""},
     .colour = kNavy, .pictureOf = 14, .panelGroup = 4, .panelSlot = 26, .completionPosition = 15},
    // 15 Label
    {.description = "Etykieta\t\t\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia ustawienie etykiety, czyli miejsca do którego ma zostać wykonany skok.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Dowolna etykieta                        $"
                   "    [max. 4 znaki]",
     .dialogLabels = {"Dowolna etykieta [max. 4 znaki]", "", ""},
     .colour = kNavy, .pictureOf = 15, .panelGroup = 1, .panelSlot = 5, .completionPosition = 16},
    // 16 Jump
    {.description = "Skok\t\t\t\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia wykonanie bezwarunkowego skoku do określonej etykiety.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Etykieta do której ma by wykanany skok  $"
                   "    [max. 4 znaki]",
     .dialogLabels = {"Etykieta do której ma by wykanany skok [max. 4 znaki]", "", ""},
     .colour = kNavy, .pictureOf = 16, .panelGroup = 1, .panelSlot = 6, .completionPosition = 17},
    // 17 JumpInput
    {.description = "Skok jeśli wejście\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia wykonanie skoku do określonej etykiety pod warunkiem, że dane wejście przyjmie ustalony stan.",
     .parameters = "(A,B,C,D) $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Etykieta do której ma by wykanany skok  $"
                   "    [max. 4 znaki]             $"
                   "C - Adres wejścia          $"
                   "    [1, 2]                   $"
                   "D - Stan wejścia           $"
                   "    [on, off]",
     .dialogLabels = {"Etykieta do której ma by wykanany skok [max. 4 znaki]", "Adres wejścia [1, 2]", "Stan wejścia [on, off]"},
     .colour = kNavy, .pictureOf = 17, .panelGroup = 1, .panelSlot = 7, .completionPosition = 19},
    // 18 JumpVal
    {.description = "Skok jeśli zmienna w pamięci równa\t\t\t$$"
                    "Funkcja umożliwia wykonanie skoku do określonej etykiety pod warunkiem, że dana zmienna w pamięci będzie równa wartości zadanej.",
     .parameters = "(A,B,C,D) $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Etykieta do której ma by wykanany skok  $"
                   "    [max. 4 znaki]             $"
                   "C - Zmienna w pamięci      $"
                   "    [mem_1, mem_2 ... mem_9] $"
                   "D - Wartość do porównania  $"
                   "    [0 : 999999]",
     .dialogLabels = {"Etykieta do której ma by wykanany skok [max. 4 znaki]", "Zmienna w pamięci [mem_1, mem_2 ... mem_9]", "Wartość do porównania [0 : 999999]"},
     .colour = kNavy, .pictureOf = 18, .panelGroup = 1, .panelSlot = 8, .completionPosition = 20},
    // 19 WaitTime
    {.description = "Czekaj\t\t\t\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia realizacje opóźnienia czasowego.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Wartość opóźnienia (ms)                 $"
                   "    [0:999999]",
     .dialogLabels = {"Wartość opóźnienia (ms) [0:999999]", "", ""},
     .colour = kNavy, .pictureOf = 19, .panelGroup = 2, .panelSlot = 12, .completionPosition = 22},
    // 20 WaitMsg
    {.description = "Czekaj na wiadomość\t\t\t\t\t\t$$"
                    "Funkcja umożliwia realizację oczekiwania na wiadomość wysłaną przez inny Quexa/slinik.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Dowolna wiadomość                       $"
                   "    [max. 4 znaki]",
     .dialogLabels = {"Dowolna wiadomość [max. 4 znaki]", "", ""},
     .colour = kNavy, .pictureOf = 20, .panelGroup = 2, .panelSlot = 13, .completionPosition = 23},
    // 21 WaitInput
    {.description = "Czekaj na wejście\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia realizację oczekiwania, aż dane wejście przyjmie określony stan.",
     .parameters = "(A,B,C)   $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Adres wejścia                           $"
                   "    [1, 2]                     $"
                   "C - Stan wejścia           $"
                   "    [on, off]",
     .dialogLabels = {"Adres wejścia [1, 2]", "Stan wejścia [on, off]", ""},
     .colour = kNavy, .pictureOf = 21, .panelGroup = 2, .panelSlot = 14, .completionPosition = 24},
    // 22 SendMsg
    {.description = "Wyślij wiadomość\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia wyslanie krótkiej wiadomości do pozostałych Quexa/silników.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Dowolna wiadomość                       $"
                   "    [max. 4 znaki]",
     .dialogLabels = {"Dowolna wiadomość [max. 4 znaki]", "", ""},
     .colour = kNavy, .pictureOf = 22, .panelGroup = 4, .panelSlot = 27, .completionPosition = 25},
    // 23 JumpNotVal
    {.description = "Skok jeśli zmienna w pamięci różna\t\t\t$$"
                    "Funkcja umożliwia wykonanie skoku do określonej etykiety pod warunkiem, że dana zmienna w pamięci będzie różna wartości zadanej.",
     .parameters = "(A,B,C,D) $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Etykieta do której ma by wykanany skok  $"
                   "    [max. 4 znaki]             $"
                   "C - Zmienna w pamięci      $"
                   "    [mem_1, mem_2 ... mem_9] $"
                   "D - Wartość do porównania  $"
                   "    [0 : 999999]",
     .dialogLabels = {"Etykieta do której ma by wykanany skok [max. 4 znaki]", "Zmienna w pamięci [mem_1, mem_2 ... mem_9]", "Wartość do porównania [0 : 999999]"},
     .colour = kNavy, .pictureOf = 23, .panelGroup = 1, .panelSlot = 9, .completionPosition = 21},
    // 24 Interrupt
    {.description = "Konfiguruj przerwanie\t\t\t\t\t\t$$"
                    "Funkcja umożliwia konfgurację skoku do danej etykiety w przypadku, gdy na określonym wejściu pojawi się ustalony stan. $"
                    "Skok ten jest wykonywany niezależnie od realizowanego programu. $"
                    "Funkcja ta powinna być umieszczona na początku programu.",
     .parameters = "(A,B,C,D) $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Etykieta do której ma by wykanany skok  $"
                   "    [max. 4 znaki]             $"
                   "C - Adres wejścia          $"
                   "    [1, 2]                   $"
                   "D - Typ zbocza             $"
                   "    [falling, rising lub falling_rising]",
     .dialogLabels = {"Etykieta do której ma by wykanany skok [max. 4 znaki]", "Adres wejścia [1, 2]", "Typ zbocza [falling, rising lub falling_rising]"},
     .colour = kNavy, .pictureOf = 24, .panelGroup = 1, .panelSlot = 10, .completionPosition = 26},
    // 25 CfgPower
    {.description = "Konfiguracja mocy sterowania\t\t\t\t$$"
                    "Funkcja umożliwia konfigurację mocy sterownika wyrażoną w procentach mocy maksymalnej.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Moc napędu                              $"
                   "    [20 : 100]",
     .dialogLabels = {"Moc napędu [20 : 100]", "", ""},
     .colour = kAmber, .pictureOf = 25, .panelGroup = 0, .panelSlot = 4, .completionPosition = 27},
    // 26 End
    {.description = "Koniec programu\t\t\t\t\t\t\t$$"
                    "Funkcja umożliwia zakończenie programu.",
     .parameters = "(A)       $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] ",
     .dialogLabels = {"", "", ""},
     .colour = kNavy, .pictureOf = 26, .panelGroup = 4, .panelSlot = 28, .completionPosition = 28},
    // 27 JumpMsg
    {.description = "Skok jeśli wiadomość\t\t\t\t\t\t$$"
                    "Funkcja umożliwia wykonanie skoku do określonej etykiety pod warunkiem, że został wczesiej wysłany komunikat przez inny moduł.",
     .parameters = "(A,B,C)   $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Etykieta do której ma by wykanany skok  $"
                   "    [max. 4 znaki]             $"
                   "C - Dowolna wiadomość                       $"
                   "    [max. 4 znaki]",
     .dialogLabels = {"Etykieta do której ma by wykanany skok [max. 4 znaki]", "Dowolna wiadomość [max. 4 znaki]", ""},
     .colour = kNavy, .pictureOf = -1, .panelGroup = 1, .panelSlot = 11, .completionPosition = 18},
    // 28 SetXmove
    {.description = "Ustawienie pozycji zadanej (względnej)\t\t$$"
                    "Funkcja umożliwia ustawienie pozycji względnej jaką ma osiągnąć silnik oraz automatyczne przejście w tryb regulacji położenia",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Pozycja zadana (względna)               $"
                   "    [-3000.0 : 3000.0]",
     .dialogLabels = {"Pozycja zadana (względna) [-3000.0 : 3000.0]", "", ""},
     .colour = kAmber, .pictureOf = 7, .panelGroup = 3, .panelSlot = 19, .completionPosition = 8},
    // 29 Return
    {.description = "Powrót z przerwania\t\t\t\t\t\t$$"
                    "Funkcja umożliwia powrót z aktualnie obsługiwanego przerwania.",
     .parameters = "(A)       $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] ",
     .dialogLabels = {"", "", ""},
     .colour = kAmber, .pictureOf = -1, .panelGroup = 5, .panelSlot = 29, .completionPosition = 29},
    // 30 IntEnable
    {.description = "Odblokuj przerwanie\t\t\t\t\t\t$$"
                    "Funkcja umożliwia odblokowanie danego przerwania.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Adres wejścia                           $"
                   "    [1, 2]",
     .dialogLabels = {"Adres wejścia [1, 2]", "", ""},
     .colour = kAmber, .pictureOf = -1, .panelGroup = 5, .panelSlot = 30, .completionPosition = 30},
    // 31 IntDisable
    {.description = "Zablokuj przerwanie\t                    $$"
                    "Funkcja umożliwia zablokowanie danego przerwania.",
     .parameters = "(A,B)     $$"
                   "A - Adres Quexa/silnika $"
                   "    [0:15] $"
                   "B - Adres wejścia                           $"
                   "    [1, 2]",
     .dialogLabels = {"Adres wejścia [1, 2]", "", ""},
     .colour = kAmber, .pictureOf = -1, .panelGroup = 5, .panelSlot = 31, .completionPosition = 31},

}};
// clang-format on

constexpr PictureScene axis(std::string_view caption, AxisMotion motion) {
  // Fills only the fields an axis picture needs and leaves the program fields at their defaults.
  // The caption must not be empty, or scenesAreComplete stops the build.
  PictureScene scene;
  scene.kind = PictureKind::Axis;
  scene.caption = caption;
  scene.motion = motion;
  return scene;
}

// Each character of steps is a digit naming an index into lines, in the order the bar visits them,
// so a repeated digit keeps the bar on a line and a smaller one jumps back. "012012" runs three
// lines twice. switchStep is a position in steps, not a line number: the WaitTime scene uses 7,
// which no line has, but which is the last position of its eight-character "01111112". A scene
// with fewer than four lines leaves the rest empty.
constexpr PictureScene program(std::array<std::string_view, 4> lines, std::string_view steps,
                               std::uint8_t switchStep, std::string_view before,
                               std::string_view after) {
  PictureScene scene;
  scene.kind = PictureKind::ProgramLines;
  scene.lines = lines;
  scene.steps = steps;
  scene.switchStep = switchStep;
  scene.before = before;
  scene.after = after;
  return scene;
}

// Lies past the end of every steps string in kScenes, the longest of which has eight characters,
// so no position in them equals it. Scenes whose text does not change from before to after use it.
constexpr std::uint8_t kNoSwitch = 255;

constexpr std::array<PictureScene, kPictureCount> kScenes{{
    axis("CfgDriver(0,16)", AxisMotion::StepDivision),
    axis("SetVmin(0,0.5)", AxisMotion::MinimumSpeed),
    axis("SetVmax(0,120.5)", AxisMotion::MaximumSpeed),
    axis("SetAmax(0,250)", AxisMotion::Acceleration),
    axis("MotorEnable(0)", AxisMotion::Enable),
    axis("MotorDisable(0)", AxisMotion::Disable),
    axis("SetVdest(0,50)", AxisMotion::ConstantSpeed),
    axis("SetXdest(0,120)", AxisMotion::AbsoluteTarget),
    axis("GoHome(0,-20)", AxisMotion::Homing),
    axis("Brake(0)", AxisMotion::Brake),
    axis("Stop(0)", AxisMotion::Stop),
    program({"SetOut(0,1,off)", "WaitTime(0,500)", "SetOut(0,1,on)", "End(0)"}, "0123", 2,
            "OUT1: off", "OUT1: on"),
    program({"SetVal(0,mem_1,0)", "WaitTime(0,100)", "SetVal(0,mem_1,25)", "End(0)"}, "0123", 2,
            "mem_1 = 0", "mem_1 = 25"),
    program({"SetVal(0,mem_2,4)", "IncVal(0,mem_2)", "End(0)"}, "012", 1, "mem_2 = 4", "mem_2 = 5"),
    program({"SetVal(0,mem_2,4)", "DecVal(0,mem_2)", "End(0)"}, "012", 1, "mem_2 = 4", "mem_2 = 3"),
    program({"Label(0,L1)", "IncVal(0,mem_1)", "Jump(0,L1)"}, "012012", kNoSwitch, "", ""),
    program({"Label(0,L1)", "SetOut(0,1,on)", "Jump(0,L1)", "End(0)"}, "012012", kNoSwitch, "", ""),
    program({"Label(0,L1)", "WaitTime(0,100)", "JumpInput(0,L1,1,on)", "End(0)"}, "0120123", 3,
            "IN1: on", "IN1: off"),
    program({"SetVal(0,mem_3,5)", "JumpVal(0,L1,mem_3,5)", "End(0)", "Label(0,L1)"}, "013",
            kNoSwitch, "mem_3 = 5", ""),
    program({"SetOut(0,1,on)", "WaitTime(0,500)", "SetOut(0,1,off)"}, "01111112", 7, "0 ms",
            "500 ms"),
    program({"WaitMsg(0,GO)", "SetOut(0,1,on)", "End(0)"}, "0000012", 4, "msg: -", "msg: GO"),
    program({"WaitInput(0,2,on)", "SetOut(0,1,on)", "End(0)"}, "0000012", 4, "IN2: off", "IN2: on"),
    program({"SetOut(0,1,on)", "SendMsg(0,DONE)", "End(0)"}, "012", 1, "", "-> DONE"),
    program({"SetVal(0,mem_4,7)", "JumpNotVal(0,L1,mem_4,5)", "End(0)", "Label(0,L1)"}, "013",
            kNoSwitch, "mem_4 = 7", ""),
    program({"Interrupt(0,IRQ,1,rising)", "WaitTime(0,100)", "Label(0,IRQ)", "Return(0)"},
            "0111231", 3, "IN1: low", "IN1: high"),
    axis("CfgPower(0,80)", AxisMotion::Power),
    program({"SetOut(0,1,on)", "End(0)", "SetOut(0,1,off)"}, "0111111", 1, "RUN", "END"),
}};

// Checks that the field stays below N and that no two rows share a value. Both uses pass N equal
// to the number of rows, so distinct values below N must also cover each number from 0 to N - 1,
// leaving no gap. With a larger N a gap would go unnoticed.
template <std::size_t N, typename Field>
constexpr bool isPermutation(Field field) {
  std::array<bool, N> seen{};
  for (const auto& row : kHelp) {
    // The conversion to std::size_t turns a negative field into a huge number, which the range
    // test then rejects.
    const std::size_t value = field(row);
    // The range test has to come first, because seen[value] is only a valid access for values
    // below N.
    if (value >= N || seen[value]) return false;
    seen[value] = true;
  }
  return true;
}
// Two rows in one panel slot would hide one another, and with 32 rows a doubled slot also means an
// empty one. A new command therefore needs a slot of its own, with the later rows renumbered if it
// goes in the middle.
static_assert(isPermutation<kCommandKinds>([](const CommandHelp& r) { return r.panelSlot; }));
// completionOrder writes through this field without a check. Uniqueness and range together
// guarantee that it stays inside its array and fills each entry exactly once.
static_assert(isPermutation<kCommandKinds>([](const CommandHelp& r) {
  return r.completionPosition;
}));

// Checks what the functions below take for granted about a single row. It runs only in the
// static_assert, so a bad row stops the build instead of failing while the program runs.
constexpr bool rowsAreComplete() {
  for (std::size_t id = 0; id < kHelp.size(); ++id) {
    const CommandHelp& row = kHelp[id];
    // Besides catching forgotten text, this must precede the next test, since front() on an empty
    // view is undefined.
    if (row.description.empty() || row.parameters.empty()) return false;
    // The opening bracket matters twice: parameterHelpLines joins the command name straight onto
    // it, and callTip takes the first line as the bracketed parameter list. It also ensures that
    // splitting the text gives at least one line.
    if (row.parameters.front() != '(') return false;
    // Commands 0..26 show their own picture; the others borrow one or show none.
    if (id < kPictureCount && row.pictureOf != static_cast<int>(id)) return false;
    // Only the upper end is tested, because a negative pictureOf is allowed and means that the
    // command has no picture. JumpMsg, Return, IntEnable and IntDisable use -1, while SetXmove
    // borrows scene 7 from SetXdest.
    if (row.pictureOf >= kPictureCount) return false;
    // Keeps the group number usable as an index into kPanelGroups groups; the table uses 0 to 5.
    if (row.panelGroup >= kPanelGroups) return false;
  }
  return true;
}
static_assert(rowsAreComplete());

// Groups run top to bottom: a row further down never belongs to an earlier group.
constexpr bool groupsFollowSlots() {
  // Compares every pair in both directions, so the rows need not be sorted by slot. They are not:
  // CfgPower is row 25 but has slot 4 in group 0, and SetXmove is row 28 but has slot 19 in group
  // 3, between SetXdest at 18 and GoHome at 20. Moving a command to another group thus usually
  // means renumbering slots as well, so that each group stays one unbroken run.
  for (const auto& a : kHelp) {
    for (const auto& b : kHelp) {
      if (a.panelSlot < b.panelSlot && a.panelGroup > b.panelGroup) return false;
    }
  }
  return true;
}
static_assert(groupsFollowSlots());

// A program picture's bar only visits lines it has.
constexpr bool scenesAreComplete() {
  // Covers the kind, the caption and the steps. switchStep, before and after are not looked at, so
  // after changing steps, check by hand that switchStep still marks the position where the text
  // should change.
  for (const auto& scene : kScenes) {
    if (scene.kind == PictureKind::None) return false;
    if (scene.kind == PictureKind::Axis && scene.caption.empty()) return false;
    // Axis scenes are finished here; the steps checks below apply to program scenes alone.
    if (scene.kind != PictureKind::ProgramLines) continue;
    if (scene.steps.empty()) return false;
    for (char step : scene.steps) {
      // The digit range is tested before the subtraction, so the index is within 0 to 3 when lines
      // is read. The emptiness test then catches a digit that is in range but names an unused
      // line, such as '3' in a scene with three lines.
      if (step < '0' || step > '3' || scene.lines[static_cast<std::size_t>(step - '0')].empty()) {
        return false;
      }
    }
  }
  return true;
}
static_assert(scenesAreComplete());

// The words an argument may consist of, as opposed to command names. The size is written out here
// and again in the return type of languageKeywords, and both must change together. Raising it
// without adding a word would leave an empty entry, which highlightKeywords would pass on as an
// empty keyword.
constexpr std::array<std::string_view, 15> kLanguageKeywords{
    "mem_0", "mem_1", "mem_2", "mem_3", "mem_4",   "mem_5",  "mem_6",         "mem_7",
    "mem_8", "mem_9", "on",    "off",   "falling", "rising", "falling_rising"};

// The cast is needed because std::isalnum is undefined for negative values other than EOF, and a
// plain char holding a byte of a Polish letter can be negative. The underscore counts as part of a
// word, as in names like mem_1.
bool isWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Strips spaces and tabs only. The result is a view into the caller's text, so it must not outlive
// that text.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // A text of nothing but blanks ends here, so the search from the back below is sure to find a
  // character.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  // Both positions are inclusive, hence the + 1: for "    [0:15] " they are 4 and 9, giving the
  // six characters "[0:15]".
  return text.substr(first, last - first + 1);
}

}  // namespace

// The reference is to a constant with static lifetime, so callers may keep it, and pointers into
// it, for as long as the program runs.
const std::array<CommandHelp, kCommandKinds>& commandHelp() { return kHelp; }

const std::array<PictureScene, kPictureCount>& pictureScenes() { return kScenes; }

// Returns null both for an id beyond the table and for a command without a picture, so callers
// must test the result. Otherwise the pointer leads into the constant scene table and stays valid.
// Two ids can yield the same pointer: 7 and 28 share a scene, so it cannot be used to identify a
// command.
const PictureScene* pictureOfCommand(std::uint8_t id) {
  // The id is tested before it is used as an index. Together with the upper bound checked in
  // rowsAreComplete, this puts the index below in range.
  if (id >= kHelp.size() || kHelp[id].pictureOf < 0) return nullptr;
  return &kScenes[static_cast<std::size_t>(kHelp[id].pictureOf)];
}

// Each '$' ends a line, so "$$" ends one and adds an empty one after it: "A$$B" gives "A", "" and
// "B". Text after the last '$' becomes a final line only if there is any, so "A$" gives just "A"
// and an empty text gives no lines at all. Padding blanks and tabs are kept; callers that don't
// want them must trim.
std::vector<std::string> splitHelpText(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '$') {
      lines.push_back(std::move(line));
      // A moved-from string is valid but its content is unspecified, so it is cleared before the
      // next line is collected.
      line.clear();
    } else {
      line += c;
    }
  }
  // Without this the last line would be lost, since the help texts do not end in '$'.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Puts the catalogue name directly before the bracket that opens the parameters text, so the first
// line reads as a call, and then splits the whole. The id must be below kCommandKinds. Indents and
// trailing blanks stay as in the table, unlike in callTip.
std::vector<std::string> parameterHelpLines(std::uint8_t id) {
  std::string text(commandCatalogue()[id].name);
  text += kHelp[id].parameters;
  return splitHelpText(text);
}

const std::array<std::string_view, 15>& languageKeywords() { return kLanguageKeywords; }

// Gives command names and language keywords as one list in upper case, so whoever looks a word up
// has to turn it into upper case first. Duplicates, should a name ever equal a keyword, would both
// stay in.
std::vector<std::string> highlightKeywords() {
  std::vector<std::string> words;
  auto add = [&words](std::string_view word) {
    std::string upper(word);
    // std::toupper, like std::isalnum, needs a value in the unsigned char range.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    words.push_back(std::move(upper));
  };
  for (const auto& row : commandCatalogue()) add(row.name);
  for (std::string_view word : kLanguageKeywords) add(word);
  // Sorting comes after the change of case because the order is by byte: '_' sorts after the
  // capital letters but before the small ones, so sorting first could leave the finished list out
  // of order.
  std::sort(words.begin(), words.end());
  return words;
}

// Turns completionPosition round, from position per command to command per position. For example,
// GoHome is id 8 at position 9 and SetXmove is id 28 at position 8, so entry 8 holds 28 and entry
// 9 holds 8.
std::array<std::uint8_t, kCommandKinds> completionOrder() {
  std::array<std::uint8_t, kCommandKinds> ids{};
  for (std::size_t id = 0; id < kHelp.size(); ++id) {
    ids[kHelp[id].completionPosition] = static_cast<std::uint8_t>(id);
  }
  return ids;
}

// The id must be below kCommandKinds. Unlike commandTemplate, this adds no space after the
// brackets.
std::string completionEntry(std::uint8_t id) {
  return std::string(commandCatalogue()[id].name) + "()";
}

// Builds the text for a call whose arguments are still to be typed. With commas, a command of
// three parameters gives its name followed by "(,,) "; any other mode leaves the brackets empty.
// The trailing space is part of the result, which matters to code that places the caret by
// counting back from the end.
std::string commandTemplate(std::uint8_t id, InsertionMode mode) {
  const CatalogueRow& row = commandCatalogue()[id];
  std::string text(row.name);
  text += '(';
  // One comma fewer than there are parameters. The subtraction is unsigned, so it relies on
  // paramCount being at least 1: zero would wrap round to an enormous count. The help table gives
  // every command at least the address A.
  if (mode == InsertionMode::CommandWithCommas) text.append(row.paramCount - 1u, ',');
  text += ") ";
  return text;
}

// Joins the arguments as they are, without trimming, quoting or checking their number against the
// catalogue. The name SetOut with "0", "1" and "on" gives "SetOut(0,1,on)", and an empty list
// gives a bare pair of brackets.
std::string commandCall(std::string_view name, const std::vector<std::string>& arguments) {
  std::string text(name);
  text += '(';
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Writing the comma before each argument but the first avoids a trailing one.
    if (i > 0) text += ',';
    text += arguments[i];
  }
  text += ')';
  return text;
}

// Flattens the help lines into one line of text and records where each parameter lies in it, so
// that one can be picked out. The spans are begin and end offsets in bytes, not characters, which
// differ once a Polish letter has come before. For CfgDriver the text starts with "(A,B)" and two
// spaces, so parameter A begins at 7 and, with its range "[0:15]", ends at 37.
CallTip callTip(std::uint8_t id) {
  // The memo's lines, minus the name: "(A,B)", "", then a name line per parameter, each
  // followed by its indented range line when it has one.
  const std::vector<std::string> lines = splitHelpText(kHelp[id].parameters);
  CallTip tip;
  // front() is valid because rowsAreComplete ensures that the text starts with '('.
  tip.text = trimmed(lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Indented lines are passed over here because the parameter above them has already taken them
    // in. A name line in the table must therefore never start with a space, or its parameter would
    // vanish from the tip.
    if (line.empty() || line.front() == ' ') continue;
    tip.text += "  ";
    // Taken after the two separating spaces, so they belong to no span.
    const std::size_t begin = tip.text.size();
    tip.text += trimmed(line);
    // The bounds test is needed for commands such as IncVal, whose last parameter has no range
    // line after it. A range line must be indented by at least four spaces: with fewer it would
    // not be attached here, and the loop would skip it as well.
    if (i + 1 < lines.size() && lines[i + 1].starts_with("    ")) {
      tip.text += ' ';
      tip.text += trimmed(lines[i + 1]);
    }
    // Spans are added in parameter order, so the comma count from callAtCaret can serve as an
    // index. That count has no upper limit, as a user may type too many commas, so it has to be
    // compared with the number of spans first.
    tip.parameterSpans.emplace_back(begin, tip.text.size());
  }
  return tip;
}

// Takes the end of the given text as the caret, so callers pass only the part of the line before
// it; a closing bracket further right would otherwise end the call. It keeps a stack of the
// brackets still open and reports the innermost one that belongs to a command. "SetOut(0,1," gives
// the id of SetOut, 2 commas and bracket offset 6. The result is empty when no command's bracket
// is open.
std::optional<CallPosition> callAtCaret(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  // A line whose first character after any blanks is '#' never yields a call. The npos test keeps
  // an empty or blank line from being indexed.
  if (first != std::string_view::npos && line[first] == '#') return std::nullopt;
  // One bracket not yet closed: the command named before it, if there is one, the commas seen
  // directly inside it, and its offset in the line.
  struct Open {
    std::optional<std::uint8_t> id;
    int commas;
    std::size_t paren;
  };
  std::vector<Open> open;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '%') return std::nullopt;  // the caret is inside a comment
    if (c == '(') {
      std::size_t start = i;
      while (start > 0 && isWordByte(line[start - 1])) --start;
      // A bracket is pushed even when no command precedes it, so that its own ')' closes it and
      // its commas are not counted for the call around it. In "SetVal(0,foo(1,2" the second comma
      // goes to foo's bracket, so SetVal still reports one comma.
      open.push_back({findCommand(line.substr(start, i - start)), 0, i});
    } else if (c == ',' && !open.empty()) {
      // Only the innermost bracket counts the comma; one outside all brackets is ignored.
      ++open.back().commas;
    } else if (c == ')' && !open.empty()) {
      // The emptiness test above lets a stray ')' pass without popping an empty stack.
      open.pop_back();
    }
  }
  // A bracket inside an argument is not a call; the command around it is.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    // Walking from the back of the stack meets the innermost bracket first, so a command nested in
    // another one wins over it.
    if (it->id) return CallPosition{*it->id, it->commas, it->paren};
  }
  return std::nullopt;
}

// Finds the word around the caret by widening an empty range in both directions until a character
// of kEnds or the end of the line. In "x SetV" with the caret at 4, the range becomes 2 to 6, the
// end being one past the last character. What ends a word differs from isWordByte: anything not
// listed in kEnds, a comma included, belongs to the word.
WordRange completionWord(std::string_view line, std::size_t caret) {
  constexpr std::string_view kEnds = "()[]. ";
  // A caret beyond the line would make the loops below read outside it, so it is moved back to the
  // end.
  caret = std::min(caret, line.size());
  // Both ends start at the caret, so with a stop character on either side the result is an empty
  // range at the caret, which is a place to insert at.
  WordRange range{caret, caret};
  // Looks at the character before the range, so the test for zero must come first to keep the
  // index from wrapping.
  while (range.begin > 0 && kEnds.find(line[range.begin - 1]) == std::string_view::npos) {
    --range.begin;
  }
  while (range.end < line.size() && kEnds.find(line[range.end]) == std::string_view::npos) {
    ++range.end;
  }
  return range;
}

}  // namespace qx
