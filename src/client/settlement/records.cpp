#include "settlement/records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "state/seating_state.h"
#include "ui/forms.h"
#include "ui/ini_file.h"
#include "ui/pictures.h"
#include "ui/runtime.h"

namespace tg {

namespace {
std::size_t At(int i) { return static_cast<std::size_t>(i); }
std::string Section(int n) { return "juNum:" + std::to_string(n); }
std::string NameKey(int p) { return "name( " + std::to_string(p) + " )"; }
std::string PictureKey(int p) { return "PicIndex( " + std::to_string(p) + " )"; }
std::string CountKey(int k) { return "count( " + std::to_string(k) + " )"; }
// Item 5 of list 2 is stored under "count( 2 )( 5 )", blanks included.
std::string ItemKey(int k, int j) { return CountKey(k) + "( " + std::to_string(j) + " )"; }
std::string ColourKey(int p) { return CountKey(p) + " ForeColor"; }
}  // namespace

// Swaps the lowest and third bytes and drops the top one: 0x000000FF becomes 0x00FF0000. The swap
// is its own inverse, so the opposite direction can reuse it.
uint32_t ColorFromBgr(uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}
uint32_t ColorToBgr(uint32_t rgb) { return ColorFromBgr(rgb); }

std::string Records::FilePath() const {
    // The user's own folder: the program's in a build, the user's data folder when installed.
    const std::string folder = rt_.ports().host.Folders().User;
    return folder.empty() ? std::string() : classIniFile::JoinPath(folder, "info.kx");
}

void Records::SaveHandRecord(int n) {
    ScoreView& score = forms_.Score;
    classIniFile ini;
    ini.INIFileName = FilePath();
    if (ini.INIFileName.empty()) return;  // nowhere to keep records: the boards stay as they are
    // The hand goes into the file whole, in one write: a table stopped meanwhile leaves it
    // filed or not at all, never cut short.
    std::vector<classIniFile::Entry> entries;
    for (int p = 0; p < 4; ++p) {
        entries.emplace_back(NameKey(p), seating_.BoardPlayers[At(p)].Nickname);
        entries.emplace_back(PictureKey(p), seating_.BoardPlayers[At(p)].HeadIndex);
    }
    for (int k = 0; k < 8; ++k) {
        const auto& items = score.State[At(k)]->Items;
        entries.emplace_back(CountKey(k), std::to_string(items.size()));
        for (std::size_t j = 0; j < items.size(); ++j) entries.emplace_back(ItemKey(k, static_cast<int>(j)), items[j]);
    }
    for (int p = 0; p < 4; ++p)
        entries.emplace_back(ColourKey(p), std::to_string(ColorToBgr(score.State[At(p)]->ForeColor)));
    ini.WriteIniKeys(Section(n), entries);
}

void Records::LoadHandRecord(int n) {
    if (n == 0) return;
    ScoreView& score = forms_.Score;
    classIniFile file;
    file.INIFileName = FilePath();
    if (file.INIFileName.empty()) return;
    // The file is read once; a long evening's file holds a thousand hands.
    const classIniFile::SectionValues ini = file.ReadSection(Section(n));
    for (int p = 0; p < 4; ++p) score.State[At(p)]->Clear();
    for (int p = 0; p < 4; ++p) {
        score.ID[At(p)]->Caption = ini.Get(NameKey(p));
        const std::string picture = ini.Get(PictureKey(p));
        if (!picture.empty()) {
            const long index = std::lround(std::atof(picture.c_str()));
            if (index >= 0 && index < 20)
                score.Tou[At(p)]->Picture = pictures_.HeadPictures[At(static_cast<int>(index))];
        }
    }
    for (int k = 0; k < 8; ++k) {
        const std::string count = ini.Get(CountKey(k));
        // A section cut short (or none at all) shows what it holds; the lists after it and the
        // colours stay as the board had them.
        if (count.empty()) {
            score.form.Touch();
            return;
        }
        const long items = std::clamp<long>(std::lround(std::atof(count.c_str())), 0, 1000);
        Control& list = *score.State[At(k)];
        list.Items.resize(static_cast<std::size_t>(items), " ");
        list.ItemData.resize(static_cast<std::size_t>(items), 0);
        for (int j = 0; j < items; ++j) {
            const std::string value = ini.Get(ItemKey(k, j));
            list.Items[At(j)] = value.empty() ? " " : value;
        }
    }
    for (int p = 0; p < 4; ++p) {
        const std::string colour = ini.Get(ColourKey(p));
        score.State[At(p)]->ForeColor = ColorFromBgr(static_cast<uint32_t>(std::strtoul(colour.c_str(), nullptr, 10)));
    }
    score.form.Touch();
}

void Records::DeleteFile() {
    const std::string path = FilePath();
    if (!path.empty()) std::remove(path.c_str());
}

// Pic1's position is relative to the main window, hence the sum. A 300 wide form over an 800 wide
// Pic1 starts 250 from its left edge.
void Records::CentreOnTable(Form& form) const {
    const MainFormView& m = forms_.Main;
    form.Left = m.form.Left + m.Pic1->Left + (m.Pic1->Width - form.Width) / 2;
    form.Top = m.form.Top + m.Pic1->Top + (m.Pic1->Height - form.Height) / 2;
}

// With 30 rows the top index becomes 29; an empty list gets 0, not -1.
void Records::ScrollHistoryToEnd() {
    HeroView& hero = forms_.Hero;
    hero.form.State = WindowState::Normal;
    // A top row past the end shows the last page; the lists keep their rows side by side.
    for (Control* list : {hero.Num, hero.Grade[0], hero.Grade[1], hero.Grade[2], hero.Grade[3]})
        list->TopIndex = std::max(0, static_cast<int>(list->Items.size()) - 1);
    hero.form.Touch();
}

void Records::ShowHandOfRow(const Control& clicked, int row) {
    HeroView& hero = forms_.Hero;
    if (row < 0 || row >= static_cast<int>(clicked.Items.size())) return;
    const int top = clicked.TopIndex;
    for (Control* list : {hero.Num, hero.Grade[0], hero.Grade[1], hero.Grade[2], hero.Grade[3]}) {
        list->ListIndex = row;
        list->TopIndex = top;
    }
    hero.form.Touch();

    Form& score = forms_.Score.form;
    score.Topmost = true;
    CentreOnTable(score);
    // Hands are numbered from 1, and LoadHandRecord ignores 0.
    LoadHandRecord(row + 1);
    score.Visible = score.Loaded = true;
    score.Touch();
}

void Records::ScoreF1() {
    Forms& f = forms_;
    // A board has no place on the task bar of its own: it goes with the table.
    f.Score.form.Visible = false;
    f.Main.form.State = WindowState::Minimised;
    // These windows are hidden, while the table itself is minimised.
    for (Form* window : {&f.Score.form, &f.Talk.form, &f.huifu.form, &f.Information.form}) {
        window->Visible = false;
        window->Touch();
    }
    f.Main.form.Touch();
    rt_.MinimiseLobby();
}

}  // namespace tg
