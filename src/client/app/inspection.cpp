// The inspection snapshot: every window with its controls, every list's items, and the
// table's named state, as JSON.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "app/client.h"

namespace tg {

namespace {

// A small append-only JSON writer. It inserts commas by itself from two flags, but it does not
// check nesting: the caller must pair each Open with the matching Close and follow each Key with
// exactly one value. The finished text is read straight from out.
class Json {
public:
    std::string out;

    // Writes a quoted string without a separator, so that both Key and Text can use it after their
    // own Sep. The loop variable is unsigned because a signed char would make bytes above 0x7F
    // negative, and they would then pass the control character test below. As it stands,
    // multi-byte UTF-8 goes through byte by byte, unchanged.
    void Str(std::string_view s) {
        out.push_back('"');
        for (unsigned char c : s) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
        }
        out.push_back('"');
    }
    // The separator goes before the key, and afterKey_ then tells the next Sep to write nothing
    // between the colon and the value. Key a, Int 1, Key b, Int 2 inside an object gives
    // "a":1,"b":2.
    void Key(std::string_view k) {
        Sep();
        Str(k);
        out.push_back(':');
        first_ = true;
        afterKey_ = true;
    }
    // The shortest text that reads back as the same number of the field's own type (a float
    // field 0.78125 is written 0.78125, 632.03f as 632.03); JSON has no infinities or NaN, so
    // those are written as null.
    template <typename T>
    void Num(T v) {
        // Whole numbers belong in Int; passing one here stops the build.
        static_assert(std::is_floating_point_v<T>);
        Sep();
        if (!std::isfinite(v)) {
            out += "null";
            return;
        }
        char buf[64];
        // to_chars writes no terminating zero, so the length has to come from the returned
        // pointer.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }
    void Int(long long v) { Sep(), out += std::to_string(v); }
    void Bool(bool v) { Sep(), out += v ? "true" : "false"; }
    void Null() { Sep(), out += "null"; }
    void Text(std::string_view s) { Sep(), Str(s); }
    // The bracket is itself a value and may need a comma before it; first_ is then set so that the
    // first element inside gets none.
    void Open(char c) { Sep(), out.push_back(c), first_ = true; }
    // Inserts text that is already JSON, with no quoting or checking, so the fragment must be one
    // complete value.
    void Raw(std::string_view fragment) { Sep(), out += fragment; }
    // Clearing first_ marks the closed container as an element of its parent, so the next sibling
    // gets a comma even when the container was empty. No stack of levels is needed for that.
    void Close(char c) { out.push_back(c), first_ = false; }

private:
    // Called before each value and key. Straight after a key it only uses up the flag; otherwise
    // it writes a comma unless this is the first element since the last Open.
    void Sep() {
        if (afterKey_) {
            afterKey_ = false;
            first_ = false;
            return;
        }
        if (!first_) out.push_back(',');
        first_ = false;
    }
    bool first_ = true;
    bool afterKey_ = false;
};

// Any state other than minimised or maximised is reported as normal.
const char* StateName(WindowState s) {
    switch (s) {
        case WindowState::Minimised: return "minimised";
        case WindowState::Maximised: return "maximised";
        default: return "normal";
    }
}

}  // namespace

// Builds a complete JSON array, one object per seat in table order, from the table passed in
// rather than from the client's own. InspectionJson places the result in its output with Raw.
std::string Client::SeatsJson(const TableState& table) {
    Json j;
    j.Open('[');
    for (const SeatHand& s : table.Seats) {
        j.Open('{');
        // The comma operator runs left to right, so the key is always written before its value;
        // the same holds for the pairs that follow.
        j.Key("Name"), j.Text(s.Name);
        j.Key("SeatMask"), j.Int(s.SeatMask);
        j.Key("IsBanker"), j.Int(s.IsBanker);
        j.Key("HandStart"), j.Int(s.HandStart);
        j.Key("HandCount"), j.Int(s.HandCount);
        j.Key("MeldEnd"), j.Int(s.MeldEnd);
        j.Key("RedAsideCount"), j.Int(s.RedAsideCount);
        j.Key("AsideCount"), j.Int(s.AsideCount);
        j.Key("DiscardsLaid"), j.Int(s.DiscardsLaid);
        j.Key("HandY"), j.Int(s.HandY);
        j.Key("Slots");
        j.Open('[');
        // Every slot is written, whatever its content, so an entry's place in the array is its
        // slot index.
        for (const TileSlot& slot : s.Slots) {
            j.Open('{');
            j.Key("Kind"), j.Int(slot.Kind);
            j.Key("Code"), j.Int(slot.Code);
            j.Key("Image"), j.Int(slot.Image);
            j.Close('}');
        }
        j.Close(']');
        j.Close('}');
    }
    j.Close(']');
    return j.out;
}

// Writes one object with three members: forms, lists and state. It reads the live objects field by
// field and changes none of them, so the snapshot shows what they hold at the moment of the call.
std::string Client::InspectionJson() const {
    Json j;
    // The method is const while the forms are walked through non-const pointers. The cast serves
    // only that walk, and nothing below writes to a form; keep it so, or a const method would
    // change the windows.
    auto& forms = const_cast<Forms&>(F);
    j.Open('{');
    j.Key("forms");
    j.Open('[');
    for (Form* form : forms.All()) {
        j.Open('{');
        j.Key("name"), j.Text(form->Name);
        j.Key("caption"), j.Text(form->Caption);
        j.Key("visible"), j.Bool(form->Visible);
        j.Key("windowState"), j.Text(StateName(form->State));
        j.Key("left"), j.Num(form->Left);
        j.Key("top"), j.Num(form->Top);
        j.Key("width"), j.Num(form->Width);
        j.Key("height"), j.Num(form->Height);
        j.Key("opacity"), j.Int(form->Opacity);
        j.Key("accessibleDescription"), j.Text(form->AccessibleDescription);
        j.Key("controls");
        j.Open('[');
        for (const Control* c : form->Controls()) {
            j.Open('{');
            j.Key("name"), j.Text(c->Name);
            j.Key("index");
            // A negative index means the control is not part of a control array, and null keeps
            // that apart from element 0.
            if (c->Index < 0) j.Null(); else j.Int(c->Index);
            j.Key("parent");
            // The parent is named by its Key, the same text that names list boxes under lists;
            // null stands for a control without a parent.
            if (c->Parent) j.Text(c->Parent->Key()); else j.Null();
            j.Key("left"), j.Num(c->Left);
            j.Key("top"), j.Num(c->Top);
            j.Key("width"), j.Num(c->Width);
            j.Key("height"), j.Num(c->Height);
            j.Key("visible"), j.Bool(c->Visible);
            j.Key("enabled"), j.Bool(c->Enabled);
            j.Key("picture");
            // Picture is optional, so null means no picture is set, which differs from a picture
            // with id 0.
            if (c->Picture) j.Int(*c->Picture); else j.Null();
            j.Key("caption"), j.Text(c->Caption);
            j.Key("foreColor"), j.Int(c->ForeColor);
            j.Key("fontSize"), j.Num(c->FontSize);
            j.Key("z"), j.Int(form->ZOf(*c));
            // What the user is told of it, where there is anything.
            if (!c->ToolTip.empty()) j.Key("toolTip"), j.Text(c->ToolTip);
            // Like toolTip above, this member is left out when empty, so a reader must allow for
            // its absence. The comma operator keeps key and value together under the one if.
            if (!c->AccessibleName.empty()) j.Key("accessibleName"), j.Text(c->AccessibleName);
            j.Close('}');
        }
        j.Close(']');
        j.Close('}');
    }
    j.Close(']');

    // List contents are gathered in a second pass over the same forms, as one flat object with an
    // array of strings per list box.
    j.Key("lists");
    j.Open('{');
    for (Form* form : forms.All()) {
        for (const Control* c : form->Controls()) {
            if (c->Kind != ControlKind::ListBox) continue;
            // Lists on the main form go by their bare key, others carry the form's name in front:
            // key L on a form named F becomes F.L. Without the prefix, equal keys on two forms
            // would give duplicate members.
            j.Key((form->Name == "MainForm" ? "" : form->Name + ".") + c->Key());
            j.Open('[');
            for (const std::string& item : c->Items) j.Text(item);
            j.Close(']');
        }
    }
    j.Close('}');

    j.Key("state");
    j.Open('{');
    j.Key("ScaleX"), j.Num(R.Settings.ScaleX);
    j.Key("ScaleY"), j.Num(R.Settings.ScaleY);
    j.Key("UserName"), j.Text(R.Settings.UserName);
    j.Key("SpectatorMode"), j.Bool(R.Settings.SpectatorMode);
    j.Key("LoginInFlight"), j.Bool(R.Settings.LoginInFlight);
    j.Key("LoggedIn"), j.Bool(R.Loop.LoggedIn);
    j.Key("HandInProgress"), j.Bool(R.Loop.HandInProgress);
    j.Key("TurnSeconds"), j.Int(R.Table.TurnSeconds);
    j.Key("TurnCountdown"), j.Int(R.Table.TurnCountdown);
    j.Key("TimeoutLimit"), j.Int(R.Auto.TimeoutLimit);
    j.Key("AutoPlayMode"), j.Bool(R.Auto.AutoPlayMode);
    j.Key("ChatHasFocus"), j.Bool(R.Chat.ChatHasFocus);
    j.Key("ChatReady"), j.Bool(R.Chat.ChatReady);
    j.Key("LastVoiceClip"), j.Text(audio.LastVoiceClip);
    j.Key("LastSoundFile"), j.Text(audio.LastFile);
    j.Key("SoundOn"), j.Bool(audio.SoundOn);
    j.Key("MusicOn"), j.Bool(audio.MusicOn);
    j.Key("PhraseVoiceOn"), j.Bool(audio.PhraseVoiceOn);
    j.Key("ReconnectAllowed"), j.Bool(R.Rejoin.ReconnectAllowed);
    // Worked out here from the tiles: one non-zero code in any row makes it true, and it stays
    // true for the rest of the scan.
    bool revealing = false;
    for (const auto& row : R.Table.RevealedTiles)
        for (int16_t code : row) revealing = revealing || code != 0;
    j.Key("Revealing"), j.Bool(revealing);
    j.Key("DealState"), j.Int(R.Table.DealState);
    j.Key("WinnerPos"), j.Int(R.Table.WinnerPos);
    // Where the user's own decisions stand: a discard owed, the offer and its buttons.
    j.Key("MustDiscard"), j.Int(R.Table.MustDiscard);
    j.Key("OptionState");
    j.Open('[');
    for (int16_t v : R.Table.OptionState) j.Int(v);
    j.Close(']');
    j.Key("OfferBits"), j.Int(R.Table.OfferBits);
    j.Key("ClaimSent"), j.Int(R.Table.ClaimSent);
    j.Key("ActionLock"), j.Int(R.Table.ActionLock);
    j.Key("ButtonLocked");
    j.Open('[');
    for (auto v : R.Buttons.ButtonLocked) j.Int(v);
    j.Close(']');
    j.Key("LastDiscard"), j.Int(R.Table.LastDiscard);
    j.Key("LastDiscardPos"), j.Int(R.Table.LastDiscardPos);
    // The player's hints: the switches, the waits the strip shows and the unseen counts of the
    // panel (kinds in the rules' order), and what the table lays face up by kind.
    j.Key("Hints");
    j.Open('{');
    j.Key("WaitsOn"), j.Bool(R.Hints.WaitsOn);
    j.Key("UnseenOn"), j.Bool(R.Hints.UnseenOn);
    j.Key("StripShown"), j.Bool(R.Hints.StripShown);
    j.Key("DiscardCode"), j.Int(R.Hints.DiscardCode);
    j.Key("CannotWin"), j.Bool(R.Hints.CannotWin);
    j.Key("Waits");
    j.Open('[');
    // Each wait is a two-element array, kind first and unseen count second: kind 3 with 2 unseen
    // is written [3,2].
    for (const HintsState::Wait& w : R.Hints.Waits) {
        j.Open('[');
        j.Int(w.Kind), j.Int(w.Unseen);
        j.Close(']');
    }
    j.Close(']');
    j.Key("PanelShown"), j.Bool(R.Hints.PanelShown);
    j.Key("Unseen");
    j.Open('[');
    for (int8_t v : R.Hints.Unseen) j.Int(v);
    j.Close(']');
    j.Key("FaceUp");
    j.Open('[');
    for (int16_t v : R.Hand.FaceUpTiles) j.Int(v);
    j.Close(']');
    j.Key("IndicatorTile"), j.Int(R.Table.IndicatorTile);
    j.Close('}');
    j.Key("HandsPlayed"), j.Int(R.Hand.HandsPlayed);
    j.Key("IndicatorWallPos"), j.Int(R.Table.IndicatorWallPos);
    j.Key("WallFront"), j.Int(R.Table.WallFront);
    j.Key("WallBack"), j.Int(R.Table.WallBack);
    // The low byte comes first: a key of 0x1234 is written [52,18].
    j.Key("SessionKey");
    j.Open('[');
    j.Int(Net.SessionKey & 0xFF), j.Int(Net.SessionKey >> 8);  // as the bytes go on the wire
    j.Close(']');
    j.Key("ReconnectKey"), j.Int(Net.ReconnectKey);
    // The props plug-in: whether it runs, the chest round and prize count, the label, and the
    // chest and prize pictures on the table.
    j.Key("Props");
    j.Open('{');
    j.Key("State"), j.Int(R.Props.State);
    j.Key("ServiceOn"), j.Bool(R.Props.ServiceOn);
    j.Key("EndShowDue"), j.Bool(R.Hand.PropsEndShowDue);
    j.Key("EndShowOpen"), j.Int(R.Hand.PropsEndShowOpen);
    j.Key("ChestRoundOn"), j.Bool(R.Props.ChestRoundOn);
    j.Key("ChestCountdown"), j.Int(R.Props.ChestCountdown);
    j.Key("ChestPicked"), j.Bool(R.Props.ChestPicked);
    j.Key("PrizeAnimOn"), j.Bool(R.Props.PrizeAnimOn);
    j.Key("PrizeStep"), j.Int(R.Props.PrizeStep);
    // Caption and visibility are taken from the label control itself, so they show what is
    // displayed rather than what the props state holds.
    j.Key("LabelCaption"), j.Text(F.Main.LbProp->Caption);
    j.Key("LabelVisible"), j.Bool(F.Main.LbProp->Visible);
    j.Key("Pictures");
    j.Open('[');
    // Hidden pictures are skipped, so a picture's place in this array says nothing about its slot;
    // the slot member carries the control's index for that.
    for (const Control* c : F.Main.ImgProp) {
        if (!c->Visible) continue;
        j.Open('{');
        j.Key("slot"), j.Int(c->Index);
        j.Key("left"), j.Num(c->Left);
        j.Key("top"), j.Num(c->Top);
        j.Key("width"), j.Num(c->Width);
        j.Key("height"), j.Num(c->Height);
        j.Key("clickable"), j.Bool(c->Enabled);
        j.Key("picture");
        if (c->Picture) j.Int(*c->Picture); else j.Null();
        j.Close('}');
    }
    j.Close(']');
    j.Close('}');
    // SeatsJson returns finished JSON, so it goes in through Raw; Text would turn it into one
    // quoted string.
    j.Key("Seats"), j.Raw(SeatsJson(R.Table));
    // An empty string would leave the key without a value and spoil the whole document, hence the
    // literal null.
    j.Key("LastRestore"), j.Raw(RestoredSeatsJson.empty() ? "null" : RestoredSeatsJson);
    // Closes state; the next call closes the outermost object.
    j.Close('}');
    j.Close('}');
    return j.out;
}

}  // namespace tg
