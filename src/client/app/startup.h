#pragma once
// From process start to the first connection attempt: the single-instance rule, the window
// size and scale for this screen, the lobby's command line and the login packet.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "state/forward.h"
#include "state/startup_settings.h"

namespace tg {

struct PictureTables;
class General;
class Runtime;
class Transport;
struct MainFormView;

class ProxyHandshake;
class Audio;
class Layout;

// What the lobby's "$" command line carries, before it is checked.
struct CommandLine {
    std::array<std::optional<std::string>, 15> Fields;  // fields 1..15 at 0..14
    bool SpectatorMode = false;
    std::string AfterFifthDollar;  // a spectator's watched user number follows the fifth "$"
};

// Splits the (trimmed) process command line into its fields.
CommandLine SplitCommandLine(std::string_view processCommandLine);

// The ordinary string-to-number rule: leading blanks, an optional sign, then digits; anything
// after them is ignored and no digits give 0.
long long LeadingNumber(std::string_view text);

// Fills the settings from a split command line. False when the line cannot start a table
// (a field that must be a number is not one, a port out of range, a user name that is no
// account name (wire/account_name.h), a key that does not fit the login packet).
bool ApplyCommandLine(const CommandLine& line, StartupSettings& settings, std::string& whyNot);

// The line to start with when the lobby's pipe held channelLine (wire/table_line.h): the pipe's
// line, trimmed, when it agrees with the process command line in every field but the login
// key and the proxy password; nullopt with the reason otherwise (an empty or overlong pipe, a
// control character, a disagreement). The reason never quotes either line.
std::optional<std::string> LineFromChannel(std::string_view processCommandLine,
                                           std::string_view channelLine, std::string& whyNot);

wire::PacketBytes BuildLoginPacket(const StartupSettings& settings);

// Window geometry for a screen, all in pixels.
struct WindowGeometry {
    float Left = 0, Top = 0, Width = 0, Height = 0;
    float Pic1Left = 0, Pic1Top = 0, Pic1Width = 0, Pic1Height = 0;
    bool FramePainted = false;
    float Scale = 1.0f;
};
WindowGeometry GeometryForScreen(int screenWidthPx, int screenHeightPx);

// One stretched piece of the frame picture, in twips.
struct FramePiece {
    int DestX, DestY, DestW, DestH;
    int SrcX, SrcY, SrcW, SrcH;
};
std::array<FramePiece, 8> FramePieces(int windowWidthTwips, int windowHeightTwips);

// The main window for this screen: its size and scale, the title bar of the framed window,
// the location line and the caption.
class WindowSetup {
public:
    WindowSetup(StartupSettings& settings, MainFormView& main, Runtime& rt)
        : settings_(settings), main_(main), rt_(rt) {}

    // The window's size, scale and background for the screen it is on.
    void ApplyScreen();
    // Lays the title-bar controls of the framed window.
    void PlaceTitleBar();
    void ApplyLocation();
    // The lobby's own caption when its switch is on, else the table's default (and the
    // lobby's default title).
    void ApplyCaption();

private:
    StartupSettings& settings_;
    MainFormView& main_;
    Runtime& rt_;
};

// The records as the table starts them.
class StartState {
public:
    StartState(StartupSettings& settings, LoopState& loop, TableState& table,
               SeatingState& seating, HandState& hand, ButtonsState& buttonsState,
               ReconnectState& rejoin, HoverState& hoverState)
        : settings_(settings),
          loop_(loop),
          table_(table),
          seating_(seating),
          hand_(hand),
          buttonsState_(buttonsState),
          rejoin_(rejoin),
          hoverState_(hoverState) {}

    // Before anything is shown: the loop at rest, no login or reconnect under way.
    void Reset();
    // What the command line says of the user's seat: the name, the watched user of a
    // spectator, and the short turns of a table with the lobby's own caption.
    void TakeCommandLine(const CommandLine& line);
    // After the first clear-up: nobody seated yet, no hand rejoined.
    void NotSeatedYet();

private:
    StartupSettings& settings_;
    LoopState& loop_;
    TableState& table_;
    SeatingState& seating_;
    HandState& hand_;
    ButtonsState& buttonsState_;
    ReconnectState& rejoin_;
    HoverState& hoverState_;
};

class Startup {
public:
    Startup(StartupSettings& settings, PictureTables& pictures, MainFormView& main, Runtime& rt,
            Transport& net, ProxyHandshake& proxy, Audio& audio, Layout& layout,
            General& general, WindowSetup& window, StartState& startState)
        : settings_(settings),
          pictures_(pictures),
          main_(main),
          rt_(rt),
          net_(net),
          proxy_(proxy),
          audio_(audio),
          layout_(layout),
          general_(general),
          window_(window),
          startState_(startState) {}

    // The main window's Load event.
    void Load(const std::string& processCommandLine);

private:
    StartupSettings& settings_;
    PictureTables& pictures_;
    MainFormView& main_;
    Runtime& rt_;
    Transport& net_;
    ProxyHandshake& proxy_;
    Audio& audio_;
    Layout& layout_;
    General& general_;
    WindowSetup& window_;
    StartState& startState_;
};

}  // namespace tg
