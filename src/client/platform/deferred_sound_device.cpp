/*
 * Answers the table's sound calls at once and hands them to a real device made later. Open arms a
 * single-shot timer; when it fires, OpenReal makes and opens the device through make_ and replays
 * the kept request, or ends in Fail. The calls branch on state_, and Failed is final: neither Open
 * nor Close leaves it. The timer needs a running event loop.
 */
#include "platform/deferred_sound_device.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "platform/sound_module.h"
#include "platform/table_folders.h"

namespace tg {

// make_ is declared before modulePath_ and so is initialised first: the lambda copies the path
// before the move empties it.
DeferredSoundDevice::DeferredSoundDevice(QString modulePath, int openDelayMs)
    : make_([modulePath] { return FromModule(modulePath); }),
      modulePath_(std::move(modulePath)),
      openDelayMs_(openDelayMs) {}

DeferredSoundDevice::DeferredSoundDevice(Factory make, int openDelayMs)
    : make_(std::move(make)), openDelayMs_(openDelayMs) {}

QString DeferredSoundDevice::DefaultModulePath() {
    // Beside the program in a build, in the installed library folder otherwise (table_folders.h).
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    const FolderPlan plan = PlanTableFolders(dir, [](const char*) -> const char* { return nullptr; });
    return plan.OwnTree ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kModuleName)
                        : QString::fromStdString(plan.SoundModule);
}

DeferredSoundDevice::~DeferredSoundDevice() = default;

std::unique_ptr<SoundDevice> DeferredSoundDevice::FromModule(const QString& path) {
    // The module stays loaded for the rest of the program: the device and what Qt Multimedia
    // set up for it live in it.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "TableGame: cannot load the sound module (%s); the table plays silently\n", dlerror());
        return nullptr;
    }
    using Entry = SoundDevice* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, TG_SOUND_MODULE_ENTRY));
    if (!entry) {
        std::fprintf(stderr, "TableGame: %s is not a sound module; the table plays silently\n",
                     QFile::encodeName(path).constData());
        dlclose(module);
        return nullptr;
    }
    return std::unique_ptr<SoundDevice>(entry());
}

bool DeferredSoundDevice::Open() {
    switch (state_) {
        case State::Failed:
            return false;
        case State::Opening:
        case State::Open:
            return true;
        case State::Closed:
            break;
    }
    // A missing file is told by the return value alone; OnFailed is not called here.
    if (!modulePath_.isEmpty() && !QFileInfo(modulePath_).isFile()) {
        std::fprintf(stderr, "TableGame: no sound module at %s; the table plays silently\n",
                     QFile::encodeName(modulePath_).constData());
        state_ = State::Failed;
        return false;
    }
    state_ = State::Opening;
    const uint64_t generation = generation_;
    // Example: Open arms a timer with generation 0, Close raises it to 1, and a second Open arms
    // one with 1. The first timer then finds 0 against 1 and does nothing, though the state is
    // Opening again. With this as its context, the timer dies with the object.
    QTimer::singleShot(openDelayMs_, this, [this, generation] {
        if (generation == generation_ && state_ == State::Opening) OpenReal();
    });
    return true;
}

void DeferredSoundDevice::OpenReal() {
    // Close keeps real_, so a later opening reuses the device instead of making another.
    if (!real_) real_ = make_();
    if (!real_ || !real_->Open()) {
        Fail();
        return;
    }
    real_->OnFailed = [this] { Fail(); };
    state_ = State::Open;
    if (!pending_) return;
    // Taken out before Play, so a Fail raised during Play cannot clear the request in use.
    const Request request = std::move(*pending_);
    pending_.reset();
    if (real_->Play(request.Path, request.Looped, 0) && request.Volume) real_->SetVolume(0, *request.Volume);
}

// The state changes first and the listener is told last, so a call made from OnFailed already
// meets Failed.
void DeferredSoundDevice::Fail() {
    state_ = State::Failed;
    pending_.reset();
    if (real_) {
        real_->OnFailed = nullptr;
        real_->Close();
    }
    if (OnFailed) OnFailed();
}

void DeferredSoundDevice::Close() {
    ++generation_;
    pending_.reset();
    if (state_ == State::Failed) return;  // closed when it failed
    if (real_) real_->Close();
    state_ = State::Closed;
}

bool DeferredSoundDevice::Play(const std::string& path, bool looped, int channel) {
    switch (state_) {
        case State::Open:
            return real_->Play(path, looped, channel);
        case State::Opening:
            // True here means kept, not playing. A new request replaces the older one together
            // with its volume.
            pending_ = Request{path, looped, std::nullopt};
            return true;
        case State::Closed:
        case State::Failed:
            break;
    }
    return false;
}

void DeferredSoundDevice::Stop(int channel) {
    if (state_ == State::Open) real_->Stop(channel);
    pending_.reset();
}

void DeferredSoundDevice::SetVolume(int channel, int volume) {
    if (state_ == State::Open) real_->SetVolume(channel, volume);
    else if (pending_) pending_->Volume = volume;
}

}  // namespace tg
