#include "src/sound.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>

namespace quorvanel::app {

namespace {

// One sound being played: its samples in the output's format and how far the output has got.
struct Voice {
    std::vector<Uint8> samples;
    std::size_t position = 0;
    SoundDone done;
    bool mixed = true;   // still in the output's mix
    bool ended = false;  // played to its end
};

struct Job {
    std::filesystem::path folder;
    std::string name;
    SoundDone done;
};

// The one thread that plays sounds. Several drivers (the dummy one among them) allow only one open
// output, yet overlapping calls must each be heard, so the worker holds one output and mixes every
// sound playing into it.
class AudioWorker {
  public:
    static AudioWorker& instance() {
        static AudioWorker worker;
        return worker;
    }

    AudioWorker() : thread_([this] { run(); }) {}
    // At exit: the sounds still waiting or playing are answered, the output is closed, the worker
    // joined.
    ~AudioWorker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void post(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                jobs_.push_back(std::move(job));
                job.done = nullptr;
            }
        }
        if (job.done) job.done(std::unexpected(AppError::stream("the program is ending")));
        wake_.notify_one();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty() || finished_ > 0; });
            auto jobs = std::move(jobs_);
            jobs_.clear();
            finished_ = 0;
            const bool stopping = stopping_;
            lock.unlock();
            for (auto& job : jobs) start(std::move(job));
            answer_finished(stopping);
            if (playing_.empty()) close_output();
            lock.lock();
            if (stopping && jobs_.empty()) {
                // SDL keeps per-thread data (its error text) that only this call frees.
                SDL_TLSCleanup();
                return;
            }
        }
    }

    void start(Job job) {
        // The name comes from a page; anything but a plain name could reach files outside the folder.
        if (!is_plain_file_name(job.name))
            return job.done(std::unexpected(AppError::io("invalid sound file name")));
        if (auto opened = open_output(); !opened) return job.done(std::unexpected(std::move(opened).error()));
        auto samples = decode(job.folder / std::filesystem::path(job.name));
        if (!samples) return job.done(std::unexpected(std::move(samples).error()));
        if (samples->empty()) return job.done({});  // nothing to hear: played already
        auto& voice = playing_.emplace_back(Voice{std::move(*samples), 0, std::move(job.done)});
        SDL_LockAudioDevice(device_);
        mixing_.push_back(&voice);
        SDL_UnlockAudioDevice(device_);
    }

    // Answers the sounds mixed out to their end; when stopping, every sound still playing too.
    void answer_finished(bool stopping) {
        // The callback writes the positions under the device's lock; a voice taken out of the mix
        // under it is the worker's alone.
        SDL_LockAudioDevice(device_);
        std::erase_if(mixing_, [&](Voice* v) {
            v->ended = v->position == v->samples.size();
            v->mixed = !v->ended && !stopping;
            return !v->mixed;
        });
        SDL_UnlockAudioDevice(device_);
        bool delayed = false;
        for (auto it = playing_.begin(); it != playing_.end();) {
            if (it->mixed) {
                ++it;
                continue;
            }
            if (it->ended && !delayed) {
                // The last samples have been handed to the device; let that buffer be heard.
                SDL_Delay(static_cast<Uint32>(1000 * audio_format_.samples / std::max(audio_format_.freq, 1)) + 1);
                delayed = true;
            }
            auto done = std::move(it->done);
            const bool ended = it->ended;
            it = playing_.erase(it);
            if (ended)
                done({});
            else
                done(std::unexpected(AppError::stream("the program is ending")));
        }
    }

    [[nodiscard]] std::expected<void, AppError> open_output() {
        if (device_ != 0) return {};
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(AppError::stream(SDL_GetError()));
        SDL_AudioSpec wanted{};
        wanted.freq = 44100;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = 1024;
        wanted.callback = &AudioWorker::mix;
        wanted.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &audio_format_, 0);
        if (device_ == 0) {
            AppError error = AppError::stream(SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return std::unexpected(std::move(error));
        }
        SDL_PauseAudioDevice(device_, 0);
        return {};
    }

    void close_output() {
        if (device_ == 0) return;
        SDL_CloseAudioDevice(device_);  // waits for the callback, which takes no lock of ours but mutex_
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    [[nodiscard]] std::expected<std::vector<Uint8>, AppError> decode(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::unexpected(AppError::io(std::strerror(errno)));
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        if (in.bad()) return std::unexpected(AppError::io(std::strerror(errno)));
        SDL_AudioSpec sound{};
        Uint8* samples = nullptr;
        Uint32 length = 0;
        SDL_RWops* reader = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        if (reader == nullptr || SDL_LoadWAV_RW(reader, 1, &sound, &samples, &length) == nullptr)
            return std::unexpected(AppError::decoder(SDL_GetError()));
        auto converted = convert_samples(sound, std::span<const Uint8>(samples, length), audio_format_);
        SDL_FreeWAV(samples);
        return converted;
    }

    static void SDLCALL mix(void* self_raw, Uint8* stream, int length) {
        auto* self = static_cast<AudioWorker*>(self_raw);
        std::memset(stream, self->audio_format_.silence, static_cast<std::size_t>(length));
        bool any_ended = false;
        for (auto* voice : self->mixing_) {
            std::size_t n = std::min(static_cast<std::size_t>(length), voice->samples.size() - voice->position);
            if (n == 0) continue;
            SDL_MixAudioFormat(stream, voice->samples.data() + voice->position, self->audio_format_.format,
                               static_cast<Uint32>(n), SDL_MIX_MAXVOLUME);
            voice->position += n;
            any_ended = any_ended || voice->position == voice->samples.size();
        }
        if (!any_ended) return;
        {
            std::lock_guard lock(self->mutex_);
            ++self->finished_;
        }
        self->wake_.notify_one();
    }

    std::mutex mutex_;  // guards jobs_, finished_ and stopping_
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::size_t finished_ = 0;
    bool stopping_ = false;
    // The worker's own, but for mixing_, which the output's callback reads under the device's lock.
    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec audio_format_{};
    std::list<Voice> playing_;  // a list: the callback holds pointers to its voices
    std::vector<Voice*> mixing_;
    std::thread thread_;
};

}  // namespace

std::expected<std::vector<Uint8>, AppError> convert_samples(const SDL_AudioSpec& sound,
                                                            std::span<const Uint8> samples,
                                                            const SDL_AudioSpec& out) {
    SDL_AudioStream* stream =
        SDL_NewAudioStream(sound.format, sound.channels, sound.freq, out.format, out.channels, out.freq);
    if (stream == nullptr) return std::unexpected(AppError::decoder(SDL_GetError()));
    std::expected<std::vector<Uint8>, AppError> converted{};
    if (SDL_AudioStreamPut(stream, samples.data(), static_cast<int>(samples.size())) != 0 ||
        SDL_AudioStreamFlush(stream) != 0) {
        converted = std::unexpected(AppError::decoder(SDL_GetError()));
    } else {
        converted->resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
        int got = SDL_AudioStreamGet(stream, converted->data(), static_cast<int>(converted->size()));
        if (got < 0)
            converted = std::unexpected(AppError::decoder(SDL_GetError()));
        else
            converted->resize(static_cast<std::size_t>(got));
    }
    SDL_FreeAudioStream(stream);
    return converted;
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void play_sound_then(const std::filesystem::path& folder, std::string_view name, SoundDone done) {
    AudioWorker::instance().post(Job{folder, std::string(name), std::move(done)});
}

std::expected<void, AppError> play_sound(const std::filesystem::path& folder, std::string_view name) {
    std::promise<std::expected<void, AppError>> ended;
    auto result = ended.get_future();
    play_sound_then(folder, name, [&ended](std::expected<void, AppError> r) { ended.set_value(std::move(r)); });
    return result.get();
}

void play_audio(const std::filesystem::path& folder, SoundDone done, const std::string& filename) {
    play_sound_then(folder, filename, std::move(done));
}

}  // namespace quorvanel::app
