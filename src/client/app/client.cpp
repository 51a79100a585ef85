/*
 * Joins the table client's rooms on one set of shared records, windows and network transport, and
 * steers what comes from outside to the room that answers it. The constructor builds the rooms
 * over the records in R and then hangs callbacks on the ports, timers and rooms. After that, Load
 * starts the client, and input, lobby messages and window changes enter through the methods below,
 * which run their work inside Rt.Guard. OnInput serves the main window and hands other windows to
 * OnDialogInput. Rt.BeforeEvent and Rt.AfterEvent keep the hints, accessible names and sleep plan
 * in step with the events.
 */
#include "app/client.h"

#include <cstdio>

#include "table/general.h"
#include "wire/lobby_bus.h"

namespace tg {

// Members are built in the order the class declares them, so R exists before Rt and the rooms that
// take its records. Some rooms receive others declared after them: props gets tableChat,
// settlementText and records, and seating gets readyMarks. Those references may be bound at this
// point but not used, so such a constructor must not call into them. Keep the declarations in step
// when a room is added or moved.
Client::Client(Ports& p)
    : ports(p),
      Rt(p, R.Settings),
      F(p.pump),
      Net(Rt, p.socket, R.Loop),
      web(Rt, F),
      layout(R.Settings, R.Table, R.Buttons, R.Pictures, F.Main),
      hover(R.Seating, R.Hand, R.Pictures, R.Hover, F),
      general(R.Loop, R.Table, R.Seating, R.Pictures, F.Main, Rt),
      clearUp(R.Settings, R.Loop, R.Table, R.Seating, F, Net, layout),
      audio(Rt, R.Seating),
      soundSettings(R.Seating, F.VosSet, audio),
      props(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Buttons, R.Auto, R.Props, F, Rt, Net,
            tableChat, settlementText, records),
      autoPlay(R.Settings, R.Loop, R.Table, R.Auto, R.Props, R.Pictures, F, Rt, Net, props,
               general),
      proxy(R.Settings, R.Loop, R.Rejoin, F.Main, Rt, Net),
      reconnect(R.Settings, R.Rejoin, F, Rt, Net, proxy),
      wall(R.Settings, R.Table, F.Main, general),
      draws(R.Settings, R.Loop, R.Table, R.Hand, R.Pictures, F.Main, Rt, general, wall, audio),
      claims(R.Settings, R.Loop, R.Table, R.Pictures, R.Settle, F, general, wall, audio),
      spectator(R.Settings, R.Table, R.Hand, R.Pictures, F, Rt, general, draws, audio),
      tileHints(R.Settings, R.Table, R.Hand, R.Hints, R.Pictures, F),
      senders(R.Table, Net),
      claimOptions(R.Settings, R.Loop, R.Table, R.Pictures, F.Main, general, senders, audio),
      actionButtons(R.Settings, R.Loop, R.Table, R.Hand, R.Auto, R.Pictures, F, Net, senders,
                    claimOptions, general, audio),
      ownTurn(R.Settings, R.Loop, R.Table, R.Buttons, R.Auto, F, general, senders, actionButtons),
      tableKeys(R.Table, F.Main, ownTurn, actionButtons, claimOptions),
      accessibleNames(R.Settings, R.Table, F),
      phrases(R.Settings, R.Table, R.Seating, R.Hand, F, Rt, audio),
      tableChat(R.Settings, R.Loop, R.Table, R.Seating, R.Chat, F, Rt, Net, phrases),
      seatNames(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Buttons, R.Props, R.Pictures,
                F.Main, Net, props),
      seating(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Buttons, R.Props, R.Pictures, F,
              Rt, props, readyMarks),
      leaving(R.Settings, R.Loop, R.Table, R.Seating, R.Props, F, Rt, Net, props, seating,
              continuePrompt),
      outOfCoins(R.Settings, R.Loop, R.Table, R.Seating, R.Rejoin, F, Rt, props, leaving),
      gameEntry(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Auto, R.Rejoin, F.Main, Rt, Net,
                web, props),
      newHand(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Buttons, R.Rejoin, F, Net, clearUp,
              general),
      opening(R.Settings, R.Table, R.Seating, R.Hand, R.Settle, R.Pictures, F.Main, Rt, clearUp,
              general, wall, audio),
      handPlay(R.Settings, R.Loop, R.Table, R.Hand, R.Auto, R.Pictures, R.Hover, F.Main, draws,
               claims, spectator, audio),
      restore(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Buttons, R.Pictures, F.Main, general,
              clearUp, draws),
      settlementText(R.Table, R.Hand, R.Settle, F),
      records(R.Seating, R.Pictures, F, Rt),
      endOfHand(R.Loop, R.Table, R.Hand, R.Settle, F, wall),
      settlementBoard(R.Loop, R.Table, R.Seating, R.Hand, R.Props, R.Pictures, R.Settle, F,
                      settlementText, records, props),
      continuePrompt(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Buttons, R.Auto, F.Main,
                     web, seating),
      readyMarks(R.Loop, R.Table, R.Seating, R.Buttons, R.Pictures, F.Main, clearUp, general),
      lineClose(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Rejoin, F.Main, Rt, Net, proxy,
                reconnect),
      seatsClearUp(R.Table, R.Seating, F, records),
      leaveClearUp(R.Loop, R.Seating, R.Hand, R.Buttons, R.Auto, R.Props, R.Pictures, F, props, hover,
                   lineClose, seatsClearUp),
      session(R.Loop, R.Seating, R.Props, F, Rt, lineClose, leaveClearUp, props, audio, clearUp,
              general),
      lobbyMessages(R.Settings, R.Loop, R.Buttons, R.Rejoin, R.Pictures, F.Main, Rt, Net, proxy,
                    session, clearUp, general),
      continuing(R.Loop, R.Table, R.Seating, R.Buttons, R.Pictures, F.Main, Net, web, session,
                 clearUp, general),
      buttons(R.Settings, R.Loop, R.Seating, R.Hand, F, Rt, web, records, autoPlay, props,
              continuing),
      buttonHover(R.Hand, R.Buttons, R.Pictures, F.Main),
      handEvents(gameEntry, newHand, opening, handPlay, restore),
      tableEvents(seatNames, seating, leaving, outOfCoins, endOfHand, settlementBoard,
                  continuePrompt, readyMarks),
      dispatcher(R.Table, R.Props, Net, handEvents, tableEvents, props),
      keptSettings(Rt, soundSettings, tileHints),
      sleepPlanner(R.Loop, R.Table, R.Buttons, R.Props, F.Main, Rt, Net),
      transferSteps(R.Loop, R.Table, F.Main, Rt, Net, dispatcher, session),
      connectionSteps(R.Settings, R.Loop, R.Table, R.Rejoin, Rt, Net, reconnect, props),
      countdownSteps(R.Loop, R.Table, R.Buttons, R.Pictures, F.Main, Net, audio, autoPlay,
                     continuing),
      timerLoop(R.Loop, R.Table, R.Buttons, R.Props, R.Pictures, F.Main, Net, props, sleepPlanner,
                transferSteps, connectionSteps, countdownSteps),
      windowSetup(R.Settings, F.Main, Rt),
      startState(R.Settings, R.Loop, R.Table, R.Seating, R.Hand, R.Buttons, R.Rejoin, R.Hover),
      startup(R.Settings, R.Pictures, F.Main, Rt, Net, proxy, audio, layout, general, windowSetup,
              startState) {
    // The callbacks set from here on capture this, so the Client has to stay at one address for as
    // long as they can run; its deleted copy operations help to keep it there.
    F.Main.TimerBong.OnTick = Rt.Guarded([this] { timerLoop.TimerBong(); });
    // The hints follow whatever an event changed (a tile drawn or thrown, a meld, a tile raised
    // under the pointer), and are brought up to date before each event too: an event that
    // arrives while a discard flies (a wait inside a handler) finds them counting it already.
    Rt.BeforeEvent = [this] {
        // The planner catches up ahead of the hints, so that the refresh below sees whatever the
        // catching up changed.
        sleepPlanner.CatchUp();
        tileHints.Refresh();
    };
    // Planning comes last, so it works from the state left by the event and by both refreshes. A
    // step added here that changes the records belongs above Plan.
    Rt.AfterEvent = [this] {
        tileHints.Refresh();
        accessibleNames.Refresh();
        sleepPlanner.Plan();
    };
    // Each tick sends seat 0's mask as it stands at that moment, through
    // ConnectionSteps::KeepAlive.
    F.Main.TimerKeepAlive.OnTick = Rt.Guarded([this] { connectionSteps.KeepAlive(); });
    // What the countdown plate shows, for the sleep planner, whichever room shows it.
    F.Main.OnCountdownShown = [this](int seconds) { R.Loop.CountdownShown = static_cast<int16_t>(seconds); };
    // The seat shuffle's text runs through its four steps.
    F.Main.TimerShuffle.OnTick = Rt.Guarded([this] {
        // The counter goes 0, 1, 2, 3 and back to 0. Continuing::StartShuffleDisplay shows text 0
        // and sets the counter to 0, so the first tick shows text 1. The remainder by 4 also keeps
        // the index within the four texts.
        SeatingState& s = R.Seating;
        s.ShuffleTextCounter = static_cast<int16_t>((s.ShuffleTextCounter + 1) % 4);
        F.Main.LblShuffle->Caption = s.ShuffleTexts[static_cast<std::size_t>(s.ShuffleTextCounter)];
        F.Main.form.Touch();
    });
    p.socket.OnDataArrival = Rt.Guarded([this] { Net.OnDataArrival(); });
    // The close event shuts this end and starts no reconnect itself.
    // ConnectionSteps::ConnectionWatchStep later finds the socket not connected and starts the run
    // if ReconnectAllowed is set.
    p.socket.OnClose = Rt.Guarded([this] { ports.socket.Close(); });
    p.socket.OnConnect = Rt.Guarded([this] { proxy.OnSocketConnected(); });
    p.sound.OnFailed = Rt.Guarded([this] { audio.DeviceFailed(); });
    Net.OnProxyBytes = [this] { proxy.OnProxyReply(); };
    restore.OnRestoreDone = [this] { RestoredSeatsJson = SeatsJson(R.Table); };
    soundSettings.OnSoundSwitched = [this] { props.TellSoundSwitch(audio.SoundOn); };
    // The props component hears of a working line from here and from the login step, once that has
    // sent its packet; the connection watch tells it when the line is down.
    proxy.OnTunnelOpen = [this] { props.TellConnection(true); };
    // A table that cannot get through its proxy goes back to the lobby, which can send it
    // again; the log says why, for whoever watches it rather than the screen.
    proxy.OnGaveUp = [this](const std::string& reason) {
        std::fprintf(stderr, "TableGame: back to the lobby: %s\n", reason.c_str());
        session.BackToLobby();
        // The emptied table keeps the reason on its message line, for when it is looked at.
        F.Main.Sysmsg[0]->AddItem(reason);
        F.Main.form.Touch();
    };
    // OnLobbyMessage guards itself, so this callback needs no Rt.Guarded round it.
    p.lobby.OnMessage = [this](int message, int64_t w, int64_t l) { OnLobbyMessage(message, w, l); };
    p.lobby.OnInspect = [this](const std::string& path) {
        // InspectionEnabled starts out false, so a request writes nothing until something switches
        // it on.
        if (!InspectionEnabled) return;
        const std::string json = InspectionJson();
        // The snapshot goes to a second name first, for example state.json.tmp for state.json, and
        // is renamed once complete. Whoever reads the real name thus does not meet a half-written
        // file.
        const std::string tmp = path + ".tmp";
        if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
            const bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
            // The result of fclose counts too, because buffered bytes may fail to reach the disk
            // only then. After a short write or a failed close there is no rename, and an earlier
            // snapshot stays as it was.
            if (std::fclose(f) == 0 && ok) std::rename(tmp.c_str(), path.c_str());
        }
    };
    web.Attach();
    Net.PropsLoaded = [this] { return R.Props.Loaded(); };
    // Runs when the table is complete. A spectator gets the compass without the seat wind, which
    // is worked out from seat 0's mask.
    seating.OnTableComplete = [this] {
        if (!R.Settings.SpectatorMode) opening.DrawSeatWind(Log2OfByte(R.Table.Seats[0].SeatMask));
        opening.ShowCompass();
    };
    Net.OnPropsRecord = [this](wire::PacketBytes& raw) { props.Forward(raw); };
    // The props plug-in's share of the hand, and its requests acting as the user would.
    F.Main.TimerProp.OnTick = Rt.Guarded([this] { props.TimerPropTick(); });
    // The hand start is passed on only while the props state is above 0; at 0 or below the deal
    // goes on without it.
    handPlay.OnDealBegins = [this] {
        if (R.Props.State > 0) props.PropsHandStart();
    };
    clearUp.OnPropsClearUp = [this] { props.ClearUpFlags(); };
    // settlementBoard is built after props and takes it as a reference. This callback gives props
    // the way back, without a further constructor argument.
    props.ShowSettlementPanel = [this] { settlementBoard.ShowSettlementPanel(); };
    // What the component does on the table goes through the table's own input, as the user's.
    const auto onTable = [this](InputEvent::Type kind, Control* target, int key) {
        // The made-up event names the main form, since OnInput would otherwise send it to
        // OnDialogInput. Fields not set here, such as the mouse buttons and the shift mask, keep
        // their defaults.
        InputEvent e;
        e.Kind = kind;
        e.OnForm = &F.Main.form;
        e.Target = target;
        e.KeyCode = key;
        OnInput(e);
    };
    // onTable is a local of this constructor, so these callbacks capture it by value; a reference
    // to it would dangle once the constructor returned. A click on a Tou control chooses the
    // chat's addressee, and a mouse move over one shows the information card.
    props.ClickSeatPicture = [this, onTable](int pos) {
        onTable(InputEvent::Type::Click, F.Main.Tou[static_cast<std::size_t>(pos)], 0);
    };
    // With Pic1 as the target, key 112 enters automatic play as Source::Pic1 and is not sent back
    // to props.SetKeyDown. The keys of tableKeys are not tried, because they need an event without
    // a target.
    props.PressTableKey = [this, onTable](int key) { onTable(InputEvent::Type::KeyDown, F.Main.Pic1, key); };
    props.HoverSeatPicture = [this, onTable](int pos) {
        onTable(InputEvent::Type::MouseMove, F.Main.Tou[static_cast<std::size_t>(pos)], 0);
    };
    Net.OnChatLine = [this](const wire::ev::ChatLine& line) { tableChat.ShowChatLine(line); };
    tableKeys.ShowKeys();
}

void Client::Load(const std::string& processCommandLine) {
    Rt.Guard([&] {
        startup.Load(processCommandLine);
        // The switches as the user left them, over the ones the start put on.
        keptSettings.Load();
    });
}

void Client::OnLobbyMessage(int message, int64_t wParam, int64_t) {
    Rt.Guard([&] {
        // A true result means the message is dealt with. The room gets only the number, so wParam
        // matters just for the two system commands below, and lParam is not used at all.
        if (lobbyMessages.OnLobbyMessage(message)) return;
        // What the window's default handling does with the system commands others send it.
        if (message == wire::wm::SysCommand && wParam == wire::wm::ScRestore)
            F.Main.form.State = WindowState::Normal, F.Main.form.Touch();
        else if (message == wire::wm::SysCommand && wParam == wire::wm::ScMinimize)
            F.Main.form.State = WindowState::Minimised, F.Main.form.Touch();
    });
}

void Client::OnInput(const InputEvent& e) {
    Rt.Guard([&] {
        // Input for another window is handled inside this same guard, as OnDialogInput sets up
        // none of its own.
        if (e.OnForm != &F.Main.form) {
            OnDialogInput(e);
            return;
        }
        Control* c = e.Target;
        // The const reference keeps the temporary string alive for the whole call. Without a
        // target none of the names below match, so c->Index is read only where there is a control.
        // Members of a control array are told apart by name and Index, single controls by pointer.
        const std::string& name = c ? c->Name : std::string();
        // An event without a control counts as one on the table, the same as Pic1. Pic2 is not
        // included, so a move over it resets nothing.
        const bool surface = !c || c == F.Main.Pic1;
        using Type = InputEvent::Type;
        switch (e.Kind) {
            case Type::MouseMove:
                // A move on the bare table undoes the hover effects together. The pointer can also
                // pass from one control straight to another, and then only what that control's own
                // branch restores is put back.
                if (surface) {
                    // Everything that changed while the mouse was over it changes back.
                    buttonHover.Unhover();
                    ownTurn.LowerRaisedTile();
                    hover.HideInformationCard();
                    hover.RestorePullOption();
                    hover.RestoreTitleButtons();
                    hover.RestoreBank();
                } else if (name == "MJ_Image") {
                    ownTurn.Hover(c->Index);
                    // The pointer may come from a pull option directly onto a tile, with no move
                    // on the bare table between them.
                    hover.RestorePullOption();
                } else if (name == "AnNiu") {
                    buttonHover.Hover(c->Index);
                } else if (name == "operZ") {
                    hover.OverPullOption(c->Index);
                } else if (name == "Bank") {
                    hover.OverBank();
                } else if (c == F.Main.imgword1 || c == F.Main.imgword2) {
                    hover.OverWord(c == F.Main.imgword1 ? 1 : 2);
                } else if (c == F.Main.imgLocation) {
                    hover.OverLocationStrip();
                } else if (name == "Tou" || name == "Nid" || name == "Cash" || name == "Level") {
                    seating.ShowInformationCard(c->Index);
                } else if (c == F.Main.ImgClose[0] || c == F.Main.ImgMin[0]) {
                    // Close is 0 and minimise is 1; the press and release branches further down
                    // use the same two codes.
                    hover.OverTitleButton(c == F.Main.ImgClose[0] ? 0 : 1);
                } else if (c == F.Main.LbMove) {
                    // The move strip needs its own restore, for a pointer that leaves a title
                    // button directly onto it.
                    hover.RestoreTitleButtons();
                } else if (c == F.Main.imgBeishu || c == F.Main.Imgwealth) {
                    hover.RefreshStakeTips();
                }
                break;
            case Type::MouseDown:
                if (name == "MJ_Image") {
                    // A tile answers to the press. The Click case has no branch for MJ_Image, so
                    // the click that follows does not act on the tile a second time.
                    ownTurn.Discard(c->Index);
                } else if (c == F.Main.ImgClose[0] || c == F.Main.ImgMin[0]) {
                    hover.PressTitleButton(c == F.Main.ImgClose[0] ? 0 : 1);
                } else if (c == F.Main.LbMove) {
                    if (e.Buttons & InputEvent::Left) hover.StartWindowDrag();
                } else if (surface) {
                    // The flag is true for the right button and false for any other. Controls
                    // named in no branch here do not count as the table, so a press on them does
                    // nothing.
                    ownTurn.TableMouseDown((e.Buttons & InputEvent::Right) != 0);
                }
                break;
            case Type::MouseUp:
                if (c == F.Main.ImgClose[0] || c == F.Main.ImgMin[0])
                    hover.ReleaseTitleButton(c == F.Main.ImgClose[0] ? 0 : 1);
                break;
            case Type::Click:
                // The order of the AnNiu tests matters: 0 and 1 belong to the chat and are taken
                // first, and the remaining indexes go to buttons.Click. AnNiu 5, for instance,
                // arrives there as 5. The close picture uses the same method with 8.
                if (name == "Operation") actionButtons.Click(c->Index);
                else if (name == "operZ") actionButtons.PullChoice(c->Index);
                else if (name == "Chi") claimOptions.PickChow(c->Index);
                else if (name == "Gang") claimOptions.PickKong(c->Index);
                else if (name == "AnNiu" && c->Index == 0) tableChat.SendButton();
                else if (name == "AnNiu" && c->Index == 1) tableChat.ToggleHistory();
                else if (name == "AnNiu") buttons.Click(c->Index);
                else if (c == F.Main.Lbchat) tableChat.ToggleHistory();
                else if (name == "Tou") tableChat.ChooseAddressee(c->Index);
                else if (name == "Bank") props.BankClick();
                else if (name == "ImgProp") props.ChestClick(c->Index);
                else if (c == F.Main.imgword1 || c == F.Main.imgword2) phrases.OpenPhraseWindow(c == F.Main.imgword1 ? 1 : 2);
                else if (c == F.Main.ImgClose[0]) buttons.Click(8);
                else if (c == F.Main.ImgMin[0]) {
                    // The minimise picture first does what a click on AnNiu 4 does, and then the
                    // form's state is set.
                    buttons.Click(4);
                    F.Main.form.State = WindowState::Minimised;
                }
                break;
            case Type::KeyDown: {
                // An example with the chat line unfocused and the props loaded: F2 (113) on Pic1
                // goes to the props component. F1 (112) on Pic1 is held back from it by the test
                // on c, while F1 with no target is passed on and then enters automatic play as
                // well.
                const int key = e.KeyCode;
                const bool functionKey = key >= 112 && key <= 117;  // F1 .. F6
                // This branch ends in a break for every key, so typing in the chat line neither
                // works the table's keys nor arms or uses up AltArmed, and Escape there does not
                // open the exit dialog.
                if (c == F.Main.Chat) {
                    // The chat line's own keys: F1 .. F6 go to the props component; F1 also
                    // hands the table to automatic play, answering at once.
                    if (functionKey && R.Props.Loaded()) props.SetKeyDown(key);
                    if (key == 112) autoPlay.EnterAutoPlay(AutoPlay::KeySource::Chat);
                    break;
                }
                // The window passes F1 .. F6 on to the props component (F2 .. F6 only while the
                // chat line does not have the keyboard); the table's surfaces tell it of F1
                // themselves, once they have handed the table to automatic play.
                if (functionKey && R.Props.Loaded() && !R.Chat.ChatHasFocus && (key != 112 || !c))
                    props.SetKeyDown(key);
                // Arming lasts for one key. Alt and then C (67) opens the history and stops there,
                // before tableKeys.Press could take the C. Any other key disarms and is then
                // handled as usual, so Alt followed by Escape still reaches the exit dialog, and a
                // second Alt arms again.
                if (AltArmed) {
                    AltArmed = false;
                    if (key == 67) {
                        tableChat.ShowHistory();
                        break;
                    }
                }
                // The table's own keys, on the window itself (no text box has the keyboard):
                // each does what a click on its control does, while that control is offered.
                if (!c && !R.Chat.ChatHasFocus && tableKeys.Press(key, e.ShiftMask)) break;
                // Escape gets here when tableKeys.Press has not claimed it, or was not asked
                // because the event has a target or the chat line has the keyboard.
                if (key == 27) {
                    props.SetBankState(2);
                    buttons.ToggleExitDialog();
                } else if (key == 112) {
                    // F1 on the window itself leaves the decision times as they are; on the
                    // table's surfaces automatic play answers at once.
                    using Source = AutoPlay::KeySource;
                    // The source follows the target: none is the main window, Pic2 and the Sysmsg
                    // lines have their own, and anything else, a tile for example, counts as Pic1.
                    // The null test has to stay first, since a later one reads c->Name.
                    autoPlay.EnterAutoPlay(!c                      ? Source::MainWindow
                                           : c == F.Main.Pic2      ? Source::Pic2
                                           : c->Name == "Sysmsg"   ? Source::Sysmsg
                                                                   : Source::Pic1);
                } else if (key == 18) {
                    AltArmed = true;
                }
                break;
            }
            case Type::KeyPress:
                if (c == F.Main.Chat) tableChat.OnChatKeyPress(e.Text);
                break;
            case Type::Change:
                if (c == F.Main.Chat) tableChat.OnChatChange();
                break;
            case Type::GotFocus:
            case Type::LostFocus:
                // Both focus events share this line; the argument is true when the chat line gains
                // the keyboard and false when it loses it.
                if (c == F.Main.Chat) tableChat.OnChatFocus(e.Kind == Type::GotFocus);
                break;
            default:
                break;
        }
    });
}

// The tests run from the special cases to the plain clicks: keys, list rows and double clicks are
// settled first, and what is left must be a click on a control. The caller provides the guard.
void Client::OnDialogInput(const InputEvent& e) {
    const Control* c = e.Target;
    if (e.OnForm == &F.Talk.form && e.Kind == InputEvent::Type::KeyDown) {
        tableChat.OnHistoryKey(e.KeyCode);
        return;
    }
    // One click or two on a row opens that hand. A negative ListRow means no row was hit; the
    // event still ends here. Clicks on the form's other controls fall through to the chain at the
    // end.
    if (e.OnForm == &F.Hero.form && (c == F.Hero.Num || (c && c->Name == "Grade")) &&
        (e.Kind == InputEvent::Type::Click || e.Kind == InputEvent::Type::DblClick)) {
        if (e.ListRow >= 0) records.ShowHandOfRow(*c, e.ListRow);
        return;
    }
    if (e.OnForm == &F.Score.form && e.Kind == InputEvent::Type::KeyDown && e.KeyCode == 112) {
        records.ScoreF1();
        return;
    }
    // Only a double click on a real row sends a phrase, with 1 or 2 for the list. A single click
    // goes on to the chain below and matches nothing there.
    if (e.Kind == InputEvent::Type::DblClick && e.ListRow >= 0 &&
        (c == F.huifu.List1 || c == F.huifu.List2)) {
        tableChat.SendPhrase(c == F.huifu.List1 ? 1 : 2, e.ListRow);
        return;
    }
    if (e.Kind != InputEvent::Type::Click || !c) return;
    // The Command2 switches are split at index 4: 3 toggles sound switch 3, while 5 toggles hint
    // 1, from 5 - 4. The form is tested as well, because a name alone need not be unique among
    // windows. OK confirms both rooms before keptSettings.Save runs; Cancel calls no save.
    if (c->Name == "Command2" && e.OnForm == &F.VosSet.form && c->Index >= 4) tileHints.Toggle(c->Index - 4);
    else if (c->Name == "Command2" && e.OnForm == &F.VosSet.form) soundSettings.Toggle(c->Index);
    else if (c == F.VosSet.Command1[0]) soundSettings.Ok(), tileHints.Ok(), keptSettings.Save();
    else if (c == F.VosSet.Command1[1]) soundSettings.Cancel(), tileHints.Cancel();
    else if (c == F.Talk.Label1) tableChat.HideHistory();
    else if (c == F.huifu.Label1) phrases.HidePhraseWindow();
    else if (c == F.Exit.pbCloseMe) session.LeaveDialogLeave();
    else if (c == F.Exit.pbCancel) session.LeaveDialogCancel();
    else if (c == F.OtherExit.imgOK) session.ClosedNoticeBackToLobby();
    else if (c == F.OtherExit.imgCancel) session.ClosedNoticeStay();
    else if (c == F.Score.Image1) F.Score.form.Visible = false, F.Score.form.Touch();
    else if (c == F.Hero.Image1) F.Hero.form.Visible = false, F.Hero.form.Touch();
}

void Client::OnWindowStateChanged(WindowState state) {
    Rt.Guard([&] {
        // The state is recorded and the phrase window told for every change, minimising included,
        // before the return below.
        F.Main.form.State = state;
        phrases.OnMainWindowState(state);
        if (state == WindowState::Minimised) return;
        // Back from the task bar: the table takes over from automatic play and the lobby.
        if (R.Auto.AutoPlayMode) {
            // The eight seconds are set only when automatic play was on; otherwise TurnSeconds
            // keeps its value.
            R.Table.TurnSeconds = 8;
            R.Auto.AutoPlayMode = false;
        }
        Rt.MinimiseLobby();
        // The count starts afresh on every return from the task bar, whether or not automatic play
        // was on.
        R.Auto.TimeoutCount = 0;
        if (R.Props.Loaded()) props.FixBuffPos();
        F.Main.form.Touch();
    });
}

void Client::Close() {
    // Closing the window goes straight to Unload, unlike the table's own close picture, which goes
    // through buttons.Click(8).
    Rt.Guard([&] { session.Unload(); });
}

}  // namespace tg
