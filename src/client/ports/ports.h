#pragma once
// The few interfaces through which the table core reaches the outside world. The Qt shell
// implements them (platform/); tests give the core fakes (tests/support). Nothing here
// includes Qt.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tg {

// A TCP client connection with the states the table code tests for.
class Socket {
public:
    enum State : int { Closed = 0, Connecting = 6, Connected = 7, Error = 9 };

    virtual ~Socket() = default;
    virtual void Connect(const std::string& host, uint16_t port) = 0;
    virtual void Close() = 0;
    // Queues the bytes for sending; false when the socket is not connected.
    virtual bool Send(const uint8_t* data, std::size_t size) = 0;
    // Takes every byte that has arrived and not been taken yet.
    virtual std::vector<uint8_t> GetData() = 0;
    virtual int GetState() const = 0;

    // Events, delivered on the event pump's thread (never inside Send/Connect/Close).
    std::function<void()> OnDataArrival;
    std::function<void()> OnClose;    // the peer closed the connection
    std::function<void()> OnConnect;  // the connection is up
};

// The window functions between the client and the lobby: find a window by its exact title,
// post it a message, and receive the messages posted to our own window.
class LobbyLink {
public:
    virtual ~LobbyLink() = default;
    virtual bool WindowExists(const std::string& title) = 0;
    // Posts (message, wParam, lParam) to the window with that title; false if none is found.
    virtual bool PostMessage(const std::string& title, int message, int64_t wParam,
                             int64_t lParam) = 0;
    // Starts listening under our own window caption (again with a new caption).
    virtual void Listen(const std::string& caption) = 0;

    std::function<void(int message, int64_t wParam, int64_t lParam)> OnMessage;
    // "inspect <path>" arrived (only honoured when inspection is switched on).
    std::function<void(const std::string& path)> OnInspect;
};

// The clock and the event loop. Callbacks run on the one user-interface thread.
class EventPump {
public:
    using TimerId = int;

    virtual ~EventPump() = default;
    virtual int64_t NowMs() const = 0;
    // A repeating timer; the first tick comes intervalMs after the call.
    virtual TimerId StartTimer(int intervalMs, std::function<void()> onTick) = 0;
    virtual void StopTimer(TimerId id) = 0;
    // Lets other events (timers, arrivals, input) run for ms milliseconds, then returns.
    virtual void WaitMs(int ms) = 0;
    // Blocks for ms milliseconds; nothing else runs. What is drawn is flushed first.
    virtual void SleepMs(int ms) = 0;
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Plays a WAV file; false when the file or the device fails.
    virtual bool Play(const std::string& path, bool looped, int channel) = 0;
    virtual void Stop(int channel) = 0;
    virtual void SetVolume(int channel, int volume) = 0;

    // A device may finish opening after Open has returned true. When it then finds no output
    // after all, this is told once, on the event pump's thread; every later call is a no-op.
    std::function<void()> OnFailed;
};

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Modal text with an OK button; returns once the user has answered.
    virtual void Show(const std::string& text, const std::string& title) = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    virtual void OpenUrl(const std::string& url) = 0;
};

// A web page shown in a rectangle of the table window.
class WebPanel {
public:
    virtual ~WebPanel() = default;
    // Starts loading the page; one of the two events follows later, never inside the call.
    virtual void Navigate(const std::string& url) = 0;

    std::function<void(const std::string& title)> OnDocumentComplete;
    std::function<void()> OnNavigateError;
};

// Where the table finds its own files and keeps the user's. Every path is absolute, or empty
// where the shell has none.
struct TableFolders {
    // The folder of the sounds: music/ (the effects) and tianjin/ (the voices), each read as
    // Sounds + name + "/".
    std::string Sounds;
    // The rules page shipped with the table.
    std::string RulesPage;
    // The quick phrases shipped with the table, read when the user has no chat.txt of their own;
    // empty: none.
    std::string ShippedPhrases;
    // The folder tree the props component is loaded from (its plugin/tools/PropDll.so).
    std::string PluginTree;
    // The user's own folder: the records file info.kx and their phrases chat.txt. Empty: the
    // table has nowhere to keep them (no records are written, only the shipped phrases show).
    std::string User;
    // The user's configuration folder: the settings file table.ini (the switches of the
    // settings window). Empty: the settings are not kept, each start begins with the defaults.
    std::string Config;
};

// What the process knows about itself and its screen.
class Host {
public:
    virtual ~Host() = default;
    virtual int ScreenWidthPx() const = 0;
    virtual int ScreenHeightPx() const = 0;
    // Single instance: true when no other instance of the program runs (and keeps it so).
    virtual bool AcquireInstanceLock() = 0;
    // The program's own folder (in a build, the records file and the quick phrases are kept
    // there, and the sounds are found from it).
    virtual std::string ProgramDir() const = 0;
    // The program's own folder tree: the folder above ProgramDir(), which holds the sounds
    // (common/), the rules page (common/rules.html) and the props component (plugin/tools/),
    // in a build (<build>/bin/TableGame) as in an installed tree of the same shape. Never the
    // working folder: what the table loads or shows of its own comes from where it was
    // installed, not from wherever it was started.
    std::string ProgramTree() const {
        std::string dir = ProgramDir();
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        const std::size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos) return dir.empty() ? ".." : ".";
        return slash == 0 ? "/" : dir.substr(0, slash);
    }
    // Where the table's files are. By default the program's own tree: the sounds in common/
    // above the program's folder, the rules page common/rules.html, the props component's tree
    // the program's tree, the user's files in the program's folder, no shipped phrases; the
    // shell says otherwise for an installed copy (platform/table_folders.h).
    virtual TableFolders Folders() const {
        TableFolders f;
        const std::string tree = ProgramTree();
        f.Sounds = ProgramDir() + "/../common/";
        f.RulesPage = (tree.ends_with('/') ? tree : tree + "/") + "common/rules.html";
        f.PluginTree = tree;
        f.User = ProgramDir();
        return f;
    }
    // The program ends: the shell leaves its event loop with this exit code.
    virtual void EndProcess(int code) = 0;
    // The local wall-clock time, for the times shown in table messages.
    virtual std::tm LocalTime() const {
        const std::time_t now = std::time(nullptr);
        std::tm out{};
        localtime_r(&now, &out);
        return out;
    }
};

class PropsComponent;  // props/props_component.h

// Why the props component could not be opened.
struct PropsOpenFailure {
    std::string Why;  // one line
    // The file was turned down before anything of it was loaded (a folder on its way or the
    // file open to other users, not a regular file, not a whole library, no props entry).
    bool FileRefused = false;
};

// Opens the props component: a shared library found in a folder tree the table trusts.
class PropsLoader {
public:
    virtual ~PropsLoader() = default;
    // Whether anything but a folder is there under that name.
    virtual bool Exists(const std::string& path) = 0;
    // The component at tree/relative, or null when it cannot be used (refused, another
    // interface version, the library refuses to create it); failure then says why. The tree's
    // folder and every folder on the way down to the file are checked with the file.
    virtual std::unique_ptr<PropsComponent> Open(const std::string& tree, const std::string& relative,
                                                 PropsOpenFailure& failure) = 0;
};

// Everything the core is handed by its shell.
struct Ports {
    Socket& socket;
    LobbyLink& lobby;
    EventPump& pump;
    SoundDevice& sound;
    MessageBox& messageBox;
    Shell& shell;
    Host& host;
    // The advertisement panel and the panel of the seat shuffle; none: no web pages.
    WebPanel* web1 = nullptr;
    WebPanel* web2 = nullptr;
    // The panel of the rules page shipped with the table (a local page); none: no rules page.
    WebPanel* rules = nullptr;
    // The props component's loader; none: the table plays without props.
    PropsLoader* props = nullptr;
};

}  // namespace tg
