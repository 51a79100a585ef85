#include "protocol/hand_flow.h"

#include "app/records.h"
#include "net/transport.h"
#include "table/general.h"
#include "ui/forms.h"
#include "ui/runtime.h"
#include "wire/cp936.h"
#include "wire/lobby_bus.h"

namespace tg {

namespace {
constexpr const char* kOperatorAddress = "http://www.kexi.example/";
}

void HandFlow::LoginReply(const ServerMessage& m) {
    ClientRecords& r = core_.R;
    MainFormView& f = core_.F.Main;
    Runtime& rt = core_.Rt;

    f.TimerKeepAlive.SetEnabled(true);
    r.Loop.HoldArmedA = false;
    r.Loop.HoldArmedB = false;
    r.Seating.PropsReinitDue = false;
    r.Loop.HeldPacketA.fill(0);
    r.Loop.HeldPacketB.fill(0);
    r.Loop.DeferIncoming = false;
    r.Seating.HandBegun = 0;
    r.Hand.SessionTotals.fill(0);
    r.Hand.HandsPlayed = 0;
    r.Hand.ContinueDue = true;
    r.Settings.LoginInFlight = false;

    if (m.Values[3] == 1) {
        r.Loop.LoggedIn = true;
        rt.NotifyLobby(wire::wm::Clear);
        r.Auto.TimeoutLimit = m.Values[0];
        f.Sysmsg[0]->Clear();
        f.Sysmsg[1]->Clear();
        f.Sysmsg[0]->AddItem("连接服务器成功！");
        f.Sysmsg[1]->AddItem(std::string("欢迎进入可喜游戏中心 ") + kOperatorAddress);
        r.Table.TurnSeconds = static_cast<int16_t>((m.Values[1] & 15) * 2);
        r.Rejoin.ReconnectAllowed = true;
        r.Seating.AdUrl = wire::Cp936ToUtf8(wire::ReadOneByteText(m.Raw, 16, 100));
        if (!r.Seating.AdUrl.empty()) {
            f.WebBrowser1->Caption = r.Seating.AdUrl;  // the panel navigates to its caption
            f.WebBrowser1->Visible = true;
            r.Seating.ShuffleAdUrl = r.Seating.AdUrl + ".gamead";
        }
        f.form.Touch();
        return;
    }

    rt.NotifyLobby(wire::wm::EndSession);
    f.Sysmsg[0]->Clear();
    const char* text = m.Values[3] == 2 ? "启动游戏失败，请重新在大厅就座后进入游戏！"
                                        : "验证错误，请重新登陆游戏！";
    f.Sysmsg[1]->Clear();
    f.Sysmsg[0]->AddItem(text);
    f.form.Touch();
    rt.RestoreLobby();
    rt.EndProgram(0);
}

void HandFlow::DrawSeatWind(int ownSeatIndex) {
    ClientRecords& r = core_.R;
    MainFormView& f = core_.F.Main;
    General general(core_);
    const float w = r.Table.TileWidth[0], h = r.Table.TileHeight[0];
    for (int i = 0; i < 4; ++i) {
        Control& tile = *f.MJ_Image[static_cast<std::size_t>(i)];
        tile.Move(f.Pic1->Width / 2 - 2 * w + i * w, f.Pic1->Height / 2 - h, w, h);
        general.ShowTilePicture(i, 7);
    }
    core_.Rt.SleepMs(500);
    const int turned = static_cast<int>(core_.Rt.ports().pump.NowMs() % 4);
    general.ShowTilePicture(turned, 147 - (ownSeatIndex & 3));
    core_.Rt.SleepMs(500);
    for (int i = 0; i < 4; ++i) f.MJ_Image[static_cast<std::size_t>(i)]->Visible = false;
    f.form.Touch();
}

void HandFlow::ShowCompass() {
    ClientRecords& r = core_.R;
    MainFormView& f = core_.F.Main;
    if (r.Table.Seats[0].SeatMask == 0) r.Table.Seats[0].SeatMask = 1;
    f.ZhiNan->Picture = r.Pictures.CompassPictureIds[Log2OfByte(r.Table.Seats[0].SeatMask) & 3];
    f.ZhiNan->Visible = true;
    f.form.Touch();
}

void HandFlow::GameStarted(const ServerMessage& m) {
    ClientRecords& r = core_.R;
    MainFormView& f = core_.F.Main;
    static const char* const kBankerWinds[] = {"南", "西", "北", "东"};
    f.Zhuang->Caption = kBankerWinds[Log2OfByte(m.Seat) & 3];
    for (SeatHand& seat : r.Table.Seats) {
        if (seat.SeatMask == m.Seat) {
            seat.IsBanker = -1;
            break;
        }
    }
    if (f.form.State != WindowState::Normal && !r.Auto.AutoPlayMode) {
        f.form.State = WindowState::Normal;
        core_.Rt.MinimiseLobby();
    }
    core_.Net.ReconnectKey = wire::GetU32LE(m.Raw, wire::kReconnectKeyAt);
    f.ImgShuffle->Visible = false;
    f.LblShuffle->Visible = false;
    f.WebBrowser2->Visible = false;
    r.Hand.ContinueDue = true;
    f.form.Touch();
}

}  // namespace tg
