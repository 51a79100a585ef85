/*
 * Turns the lobby's "$"-separated command line and the size of the screen into a running table
 * window with a connection attempt under way. Load drives it: the records are reset, the window is
 * sized, the line is split and checked into the settings, the login packet is built from them and
 * the connection is begun. The free functions do the parsing and arithmetic without touching the
 * window, while WindowSetup and StartState write the results into the controls and the shared
 * records. The order matters, since later steps read the scale, the checked settings and the
 * caption that earlier ones left behind.
 */
#include "app/startup.h"

#include <charconv>
#include <cstdio>

#include "audio/audio.h"
#include "net/proxy_handshake.h"
#include "net/transport.h"
#include "state/buttons_state.h"
#include "state/hand_state.h"
#include "state/hover_state.h"
#include "state/loop_state.h"
#include "state/reconnect_state.h"
#include "state/seating_state.h"
#include "state/table_state.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/layout.h"
#include "ui/pictures.h"
#include "ui/runtime.h"
#include "wire/account_name.h"
#include "wire/cp936.h"
#include "wire/messages.h"
#include "wire/table_line.h"

namespace tg {

namespace {

// At 15 twips to the pixel the framed window below is 15600 / 15 = 1040 by 11940 / 15 = 796
// pixels.
constexpr float kTwipsPerPixel = 15.0f;
constexpr int kFramedWidthTwips = 15600;
constexpr int kFramedHeightTwips = 11940;
// 1024 * 0.78125 = 800 and 768 * 0.78125 = 600, so this shrinks a 1024 by 768 layout to 800 by
// 600.
constexpr float kSmallScale = 0.78125f;
// The login packet holds the key from 32 up to the session key.
constexpr std::size_t kLoginKeyMax = wire::msg::kLoginKeyBytes;

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A numeric field: empty (0) or a whole decimal number within [lo, hi].
bool ParseNumber(const std::optional<std::string>& field, long lo, long hi, long& out) {
    // Set first, so that a missing or blank field succeeds with 0; a caller that needs a real
    // value has to reject 0 itself.
    out = 0;
    if (!field) return true;
    std::string_view s = Trim(*field);
    if (s.empty()) return true;
    // std::from_chars takes a minus sign but no plus sign, so the plus is dropped here.
    if (s.front() == '+') s.remove_prefix(1);
    long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The ptr test refuses trailing text such as "80x", and ec reports both a field without digits
    // and a number too big for long.
    if (ec != std::errc() || ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Only single-byte characters fit the login packet's one-byte-per-character fields.
bool IsPrintableAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
    return true;
}

}  // namespace

// A field counts only when a "$" closes it. "u$k$h$80$room$1234" fills fields 1 to 5 and leaves
// the rest nullopt; its last character is not "$", so it is a spectator's line, and "1234" ends up
// in AfterFifthDollar.
CommandLine SplitCommandLine(std::string_view processCommandLine) {
    CommandLine out;
    const std::string_view text = Trim(processCommandLine);
    out.SpectatorMode = text.empty() || text.back() != '$';
    std::string_view rest = text;
    for (auto& field : out.Fields) {
        const std::size_t dollar = rest.find('$');
        if (dollar == std::string_view::npos) break;
        field = std::string(rest.substr(0, dollar));
        rest.remove_prefix(dollar + 1);
    }
    // Steps just past each of the first five "$". With fewer than five, at ends as npos and
    // AfterFifthDollar stays empty; when the fifth is the last character, at equals the length and
    // substr gives an empty string.
    std::size_t at = 0;
    for (int n = 0; n < 5 && at != std::string_view::npos; ++n) {
        at = text.find('$', at);
        if (at != std::string_view::npos) ++at;
    }
    if (at != std::string_view::npos) out.AfterFifthDollar = std::string(text.substr(at));
    return out;
}

long long LeadingNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The test comes before the multiplication, so v stays below about 10^13: it cannot
        // overflow, and it is still exact when TakeCommandLine turns it into a double.
        if (v > 1'000'000'000'000LL) break;  // far beyond any number a field carries
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

// On false, whyNot names the field at fault and the settings may be partly filled, so they are not
// to be used. The returns use the comma operator: the reason is assigned, then false is returned.
bool ApplyCommandLine(const CommandLine& line, StartupSettings& s, std::string& whyNot) {
    const auto& f = line.Fields;
    // text counts fields from 1, while the ParseNumber calls below index the array from 0: f[3] is
    // field 4, the server port.
    const auto text = [&](int i) { return f[i - 1].value_or(std::string()); };
    s.SpectatorMode = line.SpectatorMode;
    s.UserName = text(1);
    s.LoginKey = text(2);
    s.ServerHost = text(3);
    s.LocationText = text(5);
    s.ProxyHost = text(7);
    s.ProxyUser = text(9);
    s.ProxyPassword = text(10);
    s.LobbyTitle = text(12);
    s.WindowCaption = text(13);

    // The numbers are gathered as long and stored only after all six have passed their ranges, so
    // the narrowing casts below lose nothing.
    long port = 0, proxyMode = 0, proxyPort = 0, custom = 0, propsSwitch = 0, propsParameter = 0;
    if (!ParseNumber(f[3], 0, 65535, port)) return whyNot = "server port", false;
    if (!ParseNumber(f[5], -32768, 32767, proxyMode)) return whyNot = "proxy mode", false;
    if (!ParseNumber(f[7], 0, 65535, proxyPort)) return whyNot = "proxy port", false;
    if (!ParseNumber(f[10], -32768, 32767, custom)) return whyNot = "caption switch", false;
    if (!ParseNumber(f[13], -32768, 32767, propsSwitch)) return whyNot = "props switch", false;
    if (!ParseNumber(f[14], -32768, 32767, propsParameter)) return whyNot = "props parameter", false;
    s.ServerPort = static_cast<uint16_t>(port);
    s.ProxyMode = static_cast<int16_t>(proxyMode);
    s.ProxyPort = static_cast<uint16_t>(proxyPort);
    s.CustomCaptionOn = custom == 1;
    s.PropsSwitch = static_cast<int16_t>(propsSwitch);
    s.PropsParameter = static_cast<int16_t>(propsParameter);

    // The login packet's 16 bytes hold no more, and the server takes no other spelling.
    if (const auto problem = wire::AccountNameProblem(s.UserName); !problem.empty())
        return whyNot = "user name " + std::string(problem), false;
    if (s.LoginKey.size() > kLoginKeyMax || !IsPrintableAscii(s.LoginKey))
        return whyNot = "login key", false;
    // ParseNumber lets port 0 through, as an empty field gives it. It is refused here only for the
    // modes listed; with another proxy mode a zero server port still passes.
    if ((s.ProxyMode == 0 || s.ProxyMode == 5) && s.ServerPort == 0)
        return whyNot = "server port", false;
    if (s.ProxyMode == 5 && s.ProxyPort == 0) return whyNot = "proxy port", false;
    // SOCKS5 carries each length in one byte.
    const std::size_t userChars = wire::SplitUtf8(s.ProxyUser).size();
    const std::size_t passwordChars = wire::SplitUtf8(s.ProxyPassword).size();
    if (userChars > 255 || passwordChars > 255) return whyNot = "proxy credentials", false;
    // Both counts are at most 255 by now, so they fit uint8_t.
    s.ProxyUserLength = static_cast<uint8_t>(userChars);
    s.ProxyPasswordLength = static_cast<uint8_t>(passwordChars);
    return true;
}

std::optional<std::string> LineFromChannel(std::string_view processCommandLine,
                                           std::string_view channelLine, std::string& whyNot) {
    // Measured before trimming, so blanks and a line ending count towards the limit too.
    if (channelLine.size() > wire::kTableLineMax) {
        whyNot = "the lobby's line is longer than " + std::to_string(wire::kTableLineMax) + " bytes";
        return std::nullopt;
    }
    // Trimming first takes off a closing line break, which the control character test below would
    // otherwise refuse. A tab inside the line is still refused.
    const std::string_view line = Trim(channelLine);
    if (line.empty()) {
        whyNot = "the lobby's pipe held no line";
        return std::nullopt;
    }
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from being negative where char is
    // signed and so failing the test as control characters.
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            whyNot = "the lobby's line holds a control character";
            return std::nullopt;
        }
    // Only the two secrets may differ: the command line is what everybody can see, and whoever
    // wrote it must not get the user's key or password for another name or another server.
    if (wire::TableLineWithoutSecrets(line) != wire::TableLineWithoutSecrets(Trim(processCommandLine))) {
        whyNot = "the lobby's line does not agree with the command line";
        return std::nullopt;
    }
    return std::string(line);
}

// Expects settings that ApplyCommandLine has accepted, since the name and key lengths are checked
// there and not here.
wire::PacketBytes BuildLoginPacket(const StartupSettings& s) {
    return wire::msg::Login(s.UserName, s.LoginKey);
}

// Width and height are judged separately. A 1920 by 1080 screen gives a framed 1040 by 796 window
// with Pic1 at (8, 20), 1024 by 768. An 800 by 600 screen is filled without a frame at the small
// scale. A 1280 by 720 screen is framed in width only: either axis sets FramePainted, but full
// scale needs both to be large enough.
WindowGeometry GeometryForScreen(int w, int h) {
    WindowGeometry g;
    if (h <= 768) {
        g.Height = g.Pic1Height = static_cast<float>(h);
    } else {
        g.Height = kFramedHeightTwips / kTwipsPerPixel;
        // The 420 twips are the frame's 300 at the top plus 120 at the bottom; the 240 below are
        // 120 on each side.
        g.Pic1Height = (kFramedHeightTwips - 420) / kTwipsPerPixel;
        g.Pic1Top = 300 / kTwipsPerPixel;
        g.FramePainted = true;
    }
    if (w <= 1024) {
        g.Width = g.Pic1Width = static_cast<float>(w);
    } else {
        g.Width = kFramedWidthTwips / kTwipsPerPixel;
        g.Pic1Width = (kFramedWidthTwips - 240) / kTwipsPerPixel;
        g.Pic1Left = 120 / kTwipsPerPixel;
        g.FramePainted = true;
    }
    g.Scale = (h >= 768 && w >= 1024) ? 1.0f : kSmallScale;
    return g;
}

// The pieces form a three by three grid without its middle. Corners keep their size while edges
// are stretched: at 15600 by 11940 the top strip is 15360 wide from a source of 120, and the side
// strips are 11520 high from 2880. The space left inside is 15360 by 11520 twips, the 1024 by 768
// pixels of Pic1. The top row is 300 high, which makes room for the title bar.
std::array<FramePiece, 8> FramePieces(int W, int H) {
    return {{
        {0, 0, 120, 300, 0, 0, 120, 300},
        {120, 0, W - 240, 300, 120, 0, 120, 300},
        {W - 120, 0, 120, 300, 570, 0, 120, 300},
        {0, 300, 120, H - 420, 0, 300, 120, 2880},
        {W - 120, 300, 120, H - 420, 570, 300, 120, 2880},
        {0, H - 120, 120, 120, 0, 3180, 120, 120},
        {120, H - 120, W - 240, 120, 120, 3180, 120, 120},
        {W - 120, H - 120, 120, 120, 570, 3180, 120, 120},
    }};
}

void WindowSetup::ApplyScreen() {
    MainFormView& m = main_;
    Host& host = rt_.ports().host;
    const WindowGeometry g = GeometryForScreen(host.ScreenWidthPx(), host.ScreenHeightPx());
    m.form.Left = g.Left;
    m.form.Top = g.Top;
    m.form.Width = g.Width;
    m.form.Height = g.Height;
    m.Pic1->Move(g.Pic1Left, g.Pic1Top, g.Pic1Width, g.Pic1Height);
    settings_.FramePainted = g.FramePainted;
    settings_.ScaleX = settings_.ScaleY = g.Scale;
    // PlaceTitleBar reads form.Width, so the size has to be set before this.
    if (g.FramePainted) PlaceTitleBar();
    if (g.Scale < 1.0f) {
        m.Pic1->Picture = m.Pic2->Picture;  // the smaller background
        m.form.ZOrder(*m.Pic1, 1);
        m.Host->Move(6, 192);
        m.Zhuang->Move(45, 192);
        m.Time_Img->Move(6, 223);
        m.Number->Move(53, 224);
        m.Sysmsg[0]->FontSize = m.Sysmsg[1]->FontSize = 8;
    }
    m.form.Touch();
}

void WindowSetup::PlaceTitleBar() {
    MainFormView& m = main_;
    const float twip = 1.0f / kTwipsPerPixel;
    const float width = m.form.Width;
    // The comma keeps both the move and the showing under the if, so a form without an icon leaves
    // ImgIcon untouched.
    if (m.form.Icon) m.ImgIcon->Move(50 * twip, 50 * twip, 240 * twip, 240 * twip), m.ImgIcon->Visible = true;
    Control& close = *m.ImgClose[0];
    Control& min = *m.ImgMin[0];
    close.Picture = m.ImgClose[1]->Picture;
    min.Picture = m.ImgMin[1]->Picture;
    // The bar is laid from the right edge inwards: the close button from the window's width, the
    // minimise button from the close button, and LbMove over what remains between 290 twips and
    // the minimise button. Moving one of them shifts those that follow.
    close.Move(width - close.Width - 70 * twip, 25 * twip);
    min.Move(close.Left - min.Width - 30 * twip, 25 * twip);
    close.Visible = min.Visible = true;
    m.form.ZOrder(close, 0);
    m.form.ZOrder(min, 0);
    m.LbMove->Move(290 * twip, 0, min.Left - 290 * twip, close.Height + 50 * twip);
    m.LbMove->Visible = true;
    m.lcaption->Move(300 * twip, 25 * twip);
    m.lcaption->ForeColor = 0xFFFFFF;
    m.lcaption->Visible = true;
}

void WindowSetup::ApplyLocation() {
    Control& location = *main_.Location;
    // Needs the scale that ApplyScreen has set.
    if (settings_.ScaleX < 1.0f) location.FontSize = 10;
    // Counts characters, not bytes: ten Chinese characters take 30 bytes in UTF-8 but do not
    // shrink the text. At the small scale a longer text goes from 10 to 8. At full scale the cut
    // is taken from the current size, so a second call would cut again.
    if (wire::SplitUtf8(settings_.LocationText).size() > 10) location.FontSize -= 2;
    location.Caption = settings_.LocationText;
    main_.form.ZOrder(location, 0);
}

void WindowSetup::ApplyCaption() {
    if (settings_.CustomCaptionOn) {
        main_.form.Caption = settings_.WindowCaption;
    } else {
        main_.form.Caption = kDefaultWindowCaption;
        settings_.LobbyTitle = kDefaultLobbyTitle;
    }
}

void StartState::Reset() {
    table_.TurnSeconds = 8;
    buttonsState_.ContinueNeverPressed = true;
    hoverState_.TitleHover = -1;
    // Replacing the whole record clears every counter and flag of the loop at once, so a field
    // added to LoopState starts from its own default without a line here.
    loop_ = LoopState{};
    settings_.LoginInFlight = false;
    rejoin_.ReconnectAllowed = false;
    seating_.ShuffleTexts = {"正在随机换座中..", "正在随机换座中...", "正在随机换座中....",
                             "正在随机换座中....."};
}

void StartState::TakeCommandLine(const CommandLine& line) {
    // LeadingNumber stops at the first character that is not a digit, so both "1234" and "1234$x"
    // give 1234.
    if (settings_.SpectatorMode && !line.AfterFifthDollar.empty())
        seating_.Players[0].UserKey = static_cast<double>(LeadingNumber(line.AfterFifthDollar));
    table_.Seats[0].Name = settings_.UserName;
    // Overrides the 8 seconds set by Reset, so Reset has to come first.
    if (settings_.CustomCaptionOn) table_.TurnSeconds = 1;
}

void StartState::NotSeatedYet() {
    table_.Seats[0].SeatMask = 0;
    loop_.LoggedIn = false;
    hand_.Rejoined = false;
    seating_.TableGone = false;
    if (settings_.SpectatorMode) hand_.HandsPlayed = 0;
}

void Startup::Load(const std::string& processCommandLine) {
    MainFormView& m = main_;

    // Taken before anything else, so a second copy is turned away before it touches sound,
    // pictures or the connection.
    if (!rt_.ports().host.AcquireInstanceLock()) {
        rt_.ShowMessage(" 银鹤迎春局游戏已经运行！", "警告");
        rt_.EndProgram(0);
    }

    net_.ResetRings();
    startState_.Reset();
    m.WebBrowser2->Visible = false;

    // Has to come before the pictures are loaded and the location line is set, as both depend on
    // the scale it stores.
    window_.ApplyScreen();

    net_.SendPending = false;
    net_.DataArrived = false;

    audio_.StartUp();

    m.TimerShuffle.SetEnabled(false);
    m.LblShuffle->Visible = false;
    m.ImgShuffle->Visible = false;

    pictures_.Load(settings_.ScaleX);
    layout_.FirstStage();
    // Tested apart from the field checks, so a start by hand gets the message without the line on
    // stderr.
    if (Trim(processCommandLine).empty()) {
        rt_.ShowMessage("本游戏需从游戏大厅中启动！", "警告");
        rt_.EndProgram(0);
    }
    const CommandLine line = SplitCommandLine(processCommandLine);
    std::string whyNot;
    if (!ApplyCommandLine(line, settings_, whyNot)) {
        // A line the lobby cannot have built: the table can only be started from the lobby.
        // The reason names the field, never its text (the key may be in it).
        std::fprintf(stderr, "TableGame: cannot start from this command line (%s)\n", whyNot.c_str());
        rt_.ShowMessage("本游戏需从游戏大厅中启动！", "警告");
        rt_.EndProgram(0);
    }
    window_.ApplyLocation();
    startState_.TakeCommandLine(line);

    m.Sysmsg[0]->Clear();
    m.Sysmsg[0]->AddItem("正在连接服务器...");
    m.TimerBong.SetEnabled(false);
    net_.TransportReady = true;
    // Built before the connection is begun, so the packet is ready whenever the login is to be
    // sent.
    settings_.LoginPacket = BuildLoginPacket(settings_);

    proxy_.ConnectToServer();

    m.form.Visible = true;
    m.form.State = WindowState::Minimised;
    window_.ApplyCaption();

    layout_.SecondStage();
    // The first hand finds the table as every later one does.
    general_.ResetTableState(true);
    // Comes after the reset, so its values for the seat mask, login and rejoin flags are the ones
    // that stand.
    startState_.NotSeatedYet();

    // The lobby channel is given the window's caption, so ApplyCaption must have run by now.
    rt_.ports().lobby.Listen(m.form.Caption);
    m.form.Touch();
}

}  // namespace tg
