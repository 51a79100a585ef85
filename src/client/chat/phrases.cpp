#include "chat/phrases.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "audio/audio.h"
#include "state/hand_state.h"
#include "state/seating_state.h"
#include "state/startup_settings.h"
#include "state/table_state.h"
#include "ui/forms.h"
#include "ui/ini_file.h"
#include "ui/runtime.h"

namespace tg {

namespace {
// The most own phrases chat.txt may list; a larger "num" is read as this many.
constexpr int kMaxOwnPhrases = 200;
constexpr int kVoiceLetter = 97;  // 'a': the built-in phrases' clips are "a" + code

std::size_t At(int i) { return static_cast<std::size_t>(i); }
}  // namespace

const std::array<const char*, Phrases::kBuiltInCount> Phrases::kBuiltIn = {
    "想跑了是吧,全国都解放了!", "别磨叽了,快打!",  "要不我先睡一觉?", "快点!",
    "愣嘛神,相面了?",           "嘛钱不钱的，乐呵乐呵得了!", "打大不打小，打小胡不了!",
    "水上后门 -都是对儿!",      "满把十三不靠!",   "全是字儿了!",     "混都浆了!",
    "会玩吗?净放生张!",         "吊了?",           "还玩吗?别过话!"};

Phrases::Phrases(StartupSettings& settings, TableState& table, SeatingState& seating,
                 HandState& hand, Forms& forms, Runtime& rt, Audio& audio)
    : settings_(settings),
      table_(table),
      seating_(seating),
      hand_(hand),
      forms_(forms),
      rt_(rt),
      audio_(audio) {
    for (int p = 1; p <= 3; ++p)
        forms_.SpeakBox[At(p - 1)].tmrFadeIn.OnTick = rt_.Guarded([this, p] { FadeTick(p); });
}

std::string Phrases::PhraseFile() const {
    // The user's own chat.txt when there is anything under that name (a file the reader refuses
    // stays theirs: it shows no phrases, rather than the shipped ones in its place); else the
    // phrases shipped with the table.
    const TableFolders folders = rt_.ports().host.Folders();
    if (!folders.User.empty()) {
        const std::string own = classIniFile::JoinPath(folders.User, "chat.txt");
        std::error_code error;
        const auto status = std::filesystem::symlink_status(own, error);
        if (!error && status.type() != std::filesystem::file_type::not_found) return own;
    }
    return folders.ShippedPhrases;
}

void Phrases::LoadPhraseWindow() {
    HuifuView& w = forms_.huifu;
    w.form.Loaded = true;
    w.List1->Clear();
    w.List2->Clear();
    // The file is read once for the whole list. A missing file, or one the reader refuses,
    // has no "num" and so no own phrases.
    classIniFile file;
    file.INIFileName = PhraseFile();
    const classIniFile::SectionValues chat =
        file.INIFileName.empty() ? classIniFile::SectionValues{} : file.ReadSection("chat");
    // "num" says how many phrases follow as keys "1" .. num; a row whose key is missing stays,
    // empty, so that row numbers mean the same phrase at every table.
    int count = 0;
    try {
        count = static_cast<int>(std::lround(std::stod(chat.Get("num"))));
    } catch (const std::exception&) {
        count = 0;
    }
    count = std::clamp(count, 0, kMaxOwnPhrases);
    for (int k = 1; k <= count; ++k) w.List1->AddItem(chat.Get(std::to_string(k)));
    for (int row = 0; row < kBuiltInCount; ++row) {
        w.List2->AddItem(kBuiltIn[At(row)]);
        w.List2->ItemData.back() = row + 1;
    }
}

void Phrases::OpenPhraseWindow(int list) {
    HuifuView& w = forms_.huifu;
    MainFormView& m = forms_.Main;
    if (!w.form.Loaded) LoadPhraseWindow();
    Control* shown = list == 1 ? w.List1 : w.List2;
    Control* other = list == 1 ? w.List2 : w.List1;
    forms_.Talk.form.Visible = false;
    forms_.Talk.form.Touch();
    if (w.form.Visible) {
        if (shown->Visible) {
            w.form.Visible = false;
        } else {
            shown->Visible = true;
            other->Visible = false;
        }
        w.form.Touch();
        return;
    }
    w.form.Visible = true;
    w.form.Topmost = true;
    w.form.Left = m.form.Left + (m.form.Width - w.form.Width) / 2;
    w.form.Top = m.form.Top + (m.form.Height - w.form.Height) / 2;
    if (settings_.ScaleX <= 1.0f) {
        if (settings_.ScaleX == 1.0f) {
            w.form.Top = m.Pic1->Top + m.form.Top + 0.66f * m.Pic1->Height;
            w.form.Left = m.Pic1->Left + m.form.Left + 0.3f * m.Pic1->Width;
        } else {
            w.form.Top = m.Pic1->Top + m.form.Top + 0.6f * m.form.Height;
            w.form.Left = m.Pic1->Left + m.form.Left + 0.27f * m.form.Width;
        }
        shown->Visible = true;
        other->Visible = false;
    }
    w.form.Touch();
}

void Phrases::HidePhraseWindow() {
    forms_.huifu.form.Visible = false;
    forms_.huifu.form.Touch();
}

std::string Phrases::PhraseText(int list, int row) {
    HuifuView& w = forms_.huifu;
    if (!w.form.Loaded) LoadPhraseWindow();
    if (list != 1 && list != 2) return "";
    const Control& l = list == 1 ? *w.List1 : *w.List2;
    return row >= 0 && row < static_cast<int>(l.Items.size()) ? l.Items[At(row)] : "";
}

void Phrases::PlayOwnVoice(int code) {
    audio_.PlayPhraseVoice(seating_.Players[0], code);
}

void Phrases::OnPhraseReceived(int p, const wire::msg::ChatFields& fields) {
    if (p < 1 || p > 3 || table_.Seats[0].SeatMask == 0) return;
    const int kind = fields.Kind, code = fields.Phrase;
    if (kind != 1 && kind != 2) return;
    // The receiver's own phrase of that row: the same phrase at every table for the built-in
    // list, the receiver's own file for the other.
    const int row = kind == 1 ? code - 1 : (code < 5 ? code - 1 : code - 2);
    const std::string text = PhraseText(kind, row);
    if (!text.empty() && forms_.Main.form.State == WindowState::Normal) {
        PrepareSpeakBox(p);
        ShowBubble(p, text);
    }
    // Only the built-in clips exist; nothing else a line carries becomes part of a file name.
    if (kind == 2 && fields.Mark == kVoiceLetter && row >= 0 && row < kBuiltInCount &&
        CodeOfRow(row) == code)
        audio_.PlayPhraseVoice(seating_.Players[At(p)], code);
}

// Where the bubble of position p shows, in twips from the table window's corner.
void Phrases::PlaceBubble(int p) {
    static constexpr float kPlaces[3][2] = {{1050, 3000}, {6150, 1050}, {11400, 3000}};
    SpeakBoxView& b = forms_.SpeakBox[At(p - 1)];
    const MainFormView& m = forms_.Main;
    b.form.Left = m.form.Left + kPlaces[p - 1][0] * settings_.ScaleX * kTwip;
    b.form.Top = m.form.Top + kPlaces[p - 1][1] * settings_.ScaleY * kTwip;
}

void Phrases::PrepareSpeakBox(int p) {
    SpeakBoxView& b = forms_.SpeakBox[At(p - 1)];
    if (b.form.Loaded) return;  // made and placed once, the first time a bubble is needed here
    b.labPhrase->Caption = "  ";
    // Parked just off screen beside its place until the first phrase arrives.
    PlaceBubble(p);
    if (p == 1)
        b.form.Left = -b.form.Width;
    else
        b.form.Top = -b.form.Height;
    // The phrase sits in the bubble's body, clear of its tail.
    b.labPhrase->Move(20, 14, b.form.Width - 40, b.form.Height - 36);
    b.form.Topmost = true;
    b.form.Loaded = true;
    b.form.Touch();
}

void Phrases::ShowBubble(int p, const std::string& text) {
    SpeakBoxView& b = forms_.SpeakBox[At(p - 1)];
    PlaceBubble(p);
    b.Perc = kPerc;
    b.FadeIn = kFadeIn;
    b.FadeOut = kFadeOut;
    b.ShowTime = kShowTime;
    b.labPhrase->Caption = text;
    b.Counter = 0;
    b.form.Visible = true;
    b.tmrFadeIn.SetEnabled(true);
    b.form.Touch();
}

void Phrases::FadeTick(int p) {
    SpeakBoxView& b = forms_.SpeakBox[At(p - 1)];
    b.Counter = static_cast<int16_t>(std::min<int>(b.Counter + b.FadeIn, 30000));
    if (b.Counter < b.Perc) b.form.Opacity = b.Counter, b.form.Touch();
    if (b.Counter <= b.Perc + b.ShowTime) return;
    b.Perc = static_cast<int16_t>(b.Perc - b.FadeOut);
    b.form.Opacity = std::max<int>(b.Perc, 0);
    b.form.Touch();
    if (b.Perc > 1) return;
    b.tmrFadeIn.SetEnabled(false);
    b.labPhrase->Caption.clear();
    b.form.Left = -2 * b.form.Width;
    b.form.Visible = false;
    b.form.Touch();
}

void Phrases::OnMainWindowState(WindowState state) {
    for (SpeakBoxView& b : forms_.SpeakBox) {
        if (!b.form.Loaded) continue;
        if (state == WindowState::Minimised) {
            b.form.Visible = false;
        } else if (hand_.HandsPlayed > 0) {
            b.tmrFadeIn.SetEnabled(false);
            b.form.Opacity = 0;
            b.form.Visible = false;
        }
        b.form.Touch();
    }
}

}  // namespace tg
